// Pictures of the common effects' sample entries, drawn by the kit: spark
// looks, the streak and flash of the hand-made sparks, the ring with its
// palette, the caption frame atlas, floor cracks and a caption line.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/kit/Kit.h"
#include "tools/kit/TypeFace.h"

namespace kit {

// A star of n rays in a colour (ARGB), white at the heart.
Picture SparkStarPicture(uint32_t size, int rays, uint32_t argb);
// A short line, bright in the middle, fading along and across.
Picture SparkStreakPicture(uint32_t w, uint32_t h);
// A soft round glow: white at the heart, the colour (ARGB) further out,
// alpha falling smoothly to 0 before the picture's edge.
Picture SparkGlowPicture(uint32_t size, uint32_t argb);
// A soft four-pointed flash.
Picture SparkFlashPicture(uint32_t size);
// The ring's shape: red runs with u (the palette look-up), alpha is a band
// near the rim (v 1).
Picture SparkRingPicture(uint32_t size);
// 256 x 256, sixteen rows of 16 pixels, each a colour ramp along x.
Picture SparkPalettePicture();
// The caption frame: a 48 x 48 atlas of 16-pixel cells (corners, edges,
// centre).
Picture CaptionFramePicture();
// Cracks radiating from the centre; variant 1 is the wider pattern.
Picture FloorCrackPicture(uint32_t size, int variant);
// A line of text on a dark band, w x h.
Picture CaptionPicture(uint32_t w, uint32_t h, std::string_view text, uint32_t argb);

}  // namespace kit
