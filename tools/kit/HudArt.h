// Content kit: the battle HUD's two texture packs in "data/cockpit":
//  - "res_gauge.bin": 12 DDS (bars, frames, digit sheets, win marks, light);
//  - "res_gauge_nameplate_eng.bin": 12 portraits of 128 x 128 (a face on its
//    own colour with as many pips as its number + 1), then 12 name plates,
//    each spelling its fighter's name; then the own rows of the three fighters
//    that share an earlier one's row (8, 11, 14): their portraits 12..14, then
//    their plates 12..14.
// Digits and letters are drawn with the kit's Latin face (tools/kit/TypeFace.h),
// white with a dark rim so the game's vertex colours tint them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kit/Kit.h"
#include "tools/kit/TypeFace.h"

namespace kit {

namespace hud {
// Sub-files of "res_gauge.bin".
enum GaugeTexture : int {
    kLifeBar = 0,
    kMagicBar = 1,
    kMagicOverlay = 2,
    kUnused = 3,
    kCautionFrame = 4,
    kDangerFrame = 5,
    kFrameAtlas = 6,
    kLifeDigits = 7,
    kMagicDigits = 8,
    kTimerDigits = 9,
    kWinLight = 10,
    kWinMarks = 11,
    kGaugeTextures = 12,
};
constexpr int kPortraits = 12;
// With the own rows of the fighters that share one.
constexpr int kOwnPortraits = 15;
constexpr uint32_t kPortraitSize = 128;
constexpr uint32_t kPlateWidth = 160, kPlateHeight = 32;

// Sizes of each sub-file of "res_gauge.bin".
struct Size {
    uint32_t width, height;
};
Size GaugeTextureSize(int index);

// The face colour of each kind of win mark (0 full life, 1 plain, 2 special
// finish, 3 time over), ARGB.
uint32_t WinMarkColor(int kind);
}  // namespace hud

// One sub-file as a picture; an index outside 0..11 gives an empty picture.
Picture HudGaugePicture(int index);
// Portrait 0..14, or plate 0..14.
Picture HudPortraitPicture(int index);
// The plate spells the name of the fighter it belongs to (HudPlateFighter).
Picture HudPlatePicture(int index);
// The fighter whose name plate index (0..14) is: the battle's nameplate
// table gives each fighter a portrait and plate 0..11, the fighters that
// share one there (8, 11, 14) wearing the first one's; 12..14 are those
// three's own; -1 outside.
int HudPlateFighter(int index);

// The two packs.
Bytes HudGaugePack();
Bytes HudNameplatePack();

}  // namespace kit
