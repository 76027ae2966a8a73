/*
 * Plays menu sounds, opens or closes the window sprite batch during the draw walk, and cuts button
 * icons and key caps for widgets. The sprite helpers set the shared window batch, a texture and a
 * source rectangle, then leave the sprite disabled for the caller to place and enable.
 * SetKeyCapSprite handles the wide caps itself and hands everything else to SetIconSprite.
 */
#include "frontend/widgets/WidgetKit.h"

#include "app/Application.h"
#include "records/ModeInfo.h"
#include "battle/ButtonIcons.h"
#include "engine/NextSoundBank.h"
#include "frontend/widgets/KeyCaps.h"
#include "frontend/widgets/Window.h"

namespace kdcs {
namespace scn {

namespace {
MenuSoundListener g_listener = nullptr;
}

void PlayMenuSound(int32_t entry) {
    if (CNextSoundBank* bank = GetSEBank()) bank->Play(entry, false);
    if (g_listener) g_listener(entry);
}

void SetMenuSoundListener(MenuSoundListener listener) { g_listener = listener; }

void SpriteBatchMark::Draw(CNextGraphic*) {
    INextSpriteManager* batch = GetWindowSpriteManager();
    if (!batch) return;
    if (end_)
        batch->End();
    else
        batch->Begin(false, false);
}

bool SetIconSprite(CNextSprite& sprite, int32_t icon, int32_t device) {
    IconRect cell;
    INextTex* texture = GetButtonIconRect(icon, &cell);
    // Only the texture is swapped for the key caps; the rectangle from the button sheet is kept.
    // An icon past the cap cells stays on the button texture.
    if (icon >= 0 && icon < kKeyCapCells) {
        if (INextTex* caps = GetKeyCapTexture(device >= 0 && device < 4 ? device : GetKDCSInfo().menuDevice))
            texture = caps;
    }
    sprite.SetManager(GetWindowSpriteManager());
    sprite.SetTexture(texture);
    sprite.SetSrcRect(cell.left, cell.top, cell.width, cell.height);
    sprite.SetEnabled(false);
    return texture != nullptr;
}

int32_t SetKeyCapSprite(CNextSprite& sprite, int32_t bit, int32_t device) {
    const int32_t d = device >= 0 && device < 4 ? device : GetKDCSInfo().menuDevice;
    const int32_t width = bit >= 0 && bit < kKeyCapCells ? KeyCapWidth(KeyCapLabel(d, bit)) : kIconCell;
    INextTex* wide = width > kIconCell ? GetWideKeyCapTexture(d) : nullptr;
    if (!wide) return SetIconSprite(sprite, bit, device) ? kIconCell : 0;
    sprite.SetManager(GetWindowSpriteManager());
    sprite.SetTexture(wide);
    // The cap is centred in its wide cell, so half the spare width is skipped on the left. A width
    // above kIconCell implies that bit passed the range check, so the remainder and quotient are
    // not negative.
    const int32_t left = bit % kWideCapColumns * kWideCapCell + (kWideCapCell - width) / 2;
    sprite.SetSrcRect(left, bit / kWideCapColumns * kKeyCapCell, width, kKeyCapCell);
    sprite.SetEnabled(false);
    return width;
}

}  // namespace scn
}  // namespace kdcs
