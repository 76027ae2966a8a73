// Pieces the widget kit shares: a draw-list mark that opens or closes the
// window sprite batch where the draw walk reaches it, the menu sounds, the
// button icon cells and the screen size the widgets place themselves in.
#pragma once

#include <cstdint>

#include "engine/NextScene.h"
#include "engine/NextSprite.h"

class CNextGraphic;
class INextTex;

namespace kdcs {
namespace scn {

// Menu sounds of the sound-effect bank.
enum MenuSound : int32_t { kSoundBack = 1, kSoundConfirm = 3, kSoundCursor = 5, kSoundFound = 9 };
// Plays a bank entry on the application's sound-effect bank (nothing
// without one) and hands it to the listener when one is set.
void PlayMenuSound(int32_t entry);
using MenuSoundListener = void (*)(int32_t entry);
void SetMenuSoundListener(MenuSoundListener listener);

class SpriteBatchMark final : public CNextScene {
public:
    explicit SpriteBatchMark(bool end = false) : CNextScene(0), end_(end) {}
    void Draw(CNextGraphic*) override;

private:
    bool end_;
};

// A sprite of the window batch showing button icon n (its 64 x 64 cell of
// the button texture), disabled; false while no icon texture is loaded. The
// cell is the key cap of what the device (by default the active menu
// device) presses for input bit n, where caps can be made.
bool SetIconSprite(CNextSprite& sprite, int32_t icon, int32_t device = -1);
// The icon cell size (64 x 64 whether or not the texture is loaded).
constexpr int32_t kIconCell = 64;
// The key cap of what the device presses for input bit n, as SetIconSprite,
// but a cap as wide as a longer label needs (up to twice the cell) where
// the letters would be squeezed into a square one. Answers the sprite's
// width in texels (kIconCell for a square cap), 0 without a texture.
int32_t SetKeyCapSprite(CNextSprite& sprite, int32_t bit, int32_t device = -1);

}  // namespace scn
}  // namespace kdcs
