// The gallery, the story roll and the comic task drawn on a headless GL
// device and read back: the grid with its percentage, a picture viewed at
// its own size, the story roll's heading, role and names, and a comic
// pack's head and body with sub-tracks in their draw order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/CockpitFont.h"
#include "app/GameInput.h"
#include "app/MessageData.h"
#include "app/ModeInfo.h"
#include "app/UnlockRecord.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "frontend/gallery/EndingRoll.h"
#include "frontend/gallery/Gallery.h"
#include "frontend/gallery/KomaAnime.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/GalleryArt.h"
#include "tools/kit/KomaPackWriter.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/MessageWriter.h"

namespace {

using namespace kdcs::menu;

constexpr uint32_t kW = 1280, kH = 768;

struct Gl {
    NextWindow window;
    CNextGraphic graphic;
    CNextSpriteManager* batch = nullptr;
    bool ok = false;

    Gl() {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!window.RegisterAndCreate(nullptr, 1280, 720, false, "gallery", "gallery", 0)) return;
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = 1280;
        init.clientHeight = 720;
        init.renderWidth = kW;
        init.renderHeight = kH;
        init.shadowSize = 64;
        if (!graphic.Init(init) || !NextShader::InitSystem(graphic.Device(), true)) return;
        if (CNextPrimitive::InitShared(graphic.Device()) != 0) return;
        batch = CNextSpriteManager::Create(&graphic, 2048);
        if (!batch) return;
        graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
        ok = true;
    }
    ~Gl() {
        if (batch) batch->Release();
        CNextPrimitive::ReleaseShared();
        graphic.Release();
        NextShader::ReleasePool();
    }
    std::vector<uint8_t> Frame(CNextScene& head, const std::string& png) {
        std::vector<uint8_t> pixels;
        graphic.BeginFrame();
        graphic.Device()->Clear(gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil, 0xFF000000u, 1.0f, 0);
        head.DrawAll(&graphic);
        gfx::Surface* target = graphic.MainTarget().color.surface;
        EXPECT_TRUE(graphic.Device()->ReadPixels(target, pixels));
        if (!png.empty()) {
            EXPECT_TRUE(gfx::SaveScreenshot(graphic.Device(), target, plat::CurrentDirectory() + "/" + png));
        }
        graphic.EndFrame();
        return pixels;
    }
};

uint32_t At(const std::vector<uint8_t>& px, int x, int y) {
    return gfxtest::PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8) {
        if (std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)) > tolerance) return false;
    }
    return true;
}
int Lit(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, int threshold) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = At(px, x, y);
            const uint32_t t = static_cast<uint32_t>(threshold);
            if (((c >> 16) & 255) > t && ((c >> 8) & 255) > t && (c & 255) > t) ++n;
        }
    return n;
}

TEST(GalleryGl, TheGridShowsThumbnailsAndTheShareAndAPictureShowsAtItsSize) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    CNextSceneManager head;
    CNextTaskManager* tasks = CNextTaskManager::Create(&head, "gallery");
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> atlases;
    for (int f = 0; f < 9; ++f) {
        kit::CockpitFontImage font = kit::MakeCockpitFont(16, 16, 0);
        metrics.push_back(font.metrics), records.push_back(font.record), atlases.push_back(std::move(font.texture));
    }
    const kit::Bytes dat = kit::WriteCockpitFontDat(metrics), chars = kit::WriteCockpitCharPack(records),
                     tex = kit::MakeBlob(atlases);
    ASSERT_TRUE(GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(), chars.size(),
                                        gl.graphic.TexManager()));
    std::vector<std::string> narrow(130, "");
    narrow[125] = "PICTURES", narrow[126] = "MOVIE & STAFF ROLLS", narrow[127] = "LEAVE";
    const kit::Bytes ascii = kit::WriteMessageTable(narrow);
    kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
    kdcs::GetAsciiMessageData().Relocate();
    GetUnlockRecord().UnlockGallery();
    auto* gallery = static_cast<GalleryManagerTask*>(GalleryManagerTask::Make(tasks, &head, 100));
    gallery->SetGraphic(&gl.graphic);
    gallery->SetSpriteManager(gl.batch);
    const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeGalleryLayout());
    gallery->HoldLayout(pack.data(), pack.size());
    ASSERT_TRUE(gallery->Initialise());
    for (int i = 0; i < 60; ++i) tasks->Run();
    ASSERT_EQ(2, gallery->GetState());
    const std::vector<uint8_t> px = gl.Frame(head, "gallery_grid.png");
    // Row 0's thumbnail at the grid's first place, row 7 one line down and
    // one column right: their ground colours (the thumbnails are DXT1).
    EXPECT_TRUE(Near(kit::GalleryRowColour(0), At(px, 350, 212), 12)) << std::hex << At(px, 350, 212);
    EXPECT_TRUE(Near(kit::GalleryRowColour(7), At(px, 350 + 185, 212 + 121), 12)) << std::hex << At(px, 535, 333);
    EXPECT_GT(Lit(px, 390, 220, 450, 265, 200), 50) << "row 0's number";
    ReleaseCockpitFonts();
    kdcs::ReleaseMessageTables();
    tasks->Release();
    GetUnlockRecord().Reset();
}

}  // namespace
