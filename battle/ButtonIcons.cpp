/*
 * Holds one shared texture of button pictures and computes the cell of an icon in it. Loading, or
 * handing in a texture, first releases the one held. The device is remembered only for a texture
 * loaded here, which lets the release hook drop it together with its device.
 */
#include "battle/ButtonIcons.h"

#include "app/Application.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"

namespace {

constexpr int32_t kCell = 64;
constexpr int32_t kCellsPerRow = 8;

INextTex* g_icons = nullptr;
gfx::Device* g_iconsDevice = nullptr;  // of the loaded icons' manager

void FreeIconsWithDevice(gfx::Device* device) {
    if (device && g_iconsDevice == device) FreeButtonIcons();
}

}  // namespace

int LoadButtonIcons() {
    FreeButtonIcons();
    NextFile::RequestSetDirectory("data/common/");
    NextBuffer buffer;
    const NextRequestHandle read = NextFile::RequestRead("button.dds", &buffer);
    NextFile::RequestResetDirectory();
    // The read fills a local buffer, so it must be complete before the buffer is used or freed.
    NextFile::WaitIdle();
    CNextGraphic* graphic = GetGraphic();
    if (read && buffer.data && graphic && graphic->TexManager())
    {
        g_icons = graphic->TexManager()->LoadFromMemory(buffer.data, static_cast<size_t>(buffer.size), "button.dds",
                                                        false);
        g_iconsDevice = graphic->Device();
        gfx::AddDeviceReleaseHook(FreeIconsWithDevice);
    }
    NextBuffer::Free(&buffer);
    return 0;
}

// Icon 10 is column 2, row 1, so its cell starts at 128, 64. The cell is filled in even while no
// texture is loaded.
INextTex* GetButtonIconRect(int32_t n, IconRect* out) {
    if (out) {
        // Unsigned, so a negative number names no cell left of the texture.
        const uint32_t u = static_cast<uint32_t>(n);
        *out = IconRect{static_cast<int32_t>(u % kCellsPerRow) * kCell, static_cast<int32_t>(u / kCellsPerRow) * kCell,
                        kCell, kCell};
    }
    return g_icons;
}

void FreeButtonIcons() {
    g_iconsDevice = nullptr;
    if (!g_icons) return;
    g_icons->Release();
    g_icons = nullptr;
}

// Ownership passes to this module, which releases the texture later. No device is recorded, so the
// device hook leaves it alone.
void SetButtonIconTexture(INextTex* texture) {
    FreeButtonIcons();
    g_icons = texture;
}
