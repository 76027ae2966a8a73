// Content kit: the fighter effect's two palette maps, 256 x 256 in 16 bands
// of 16 rows, made by fixed formulas.
//   "paletteanime.dds": band b cycles through the hues once along a row,
//   starting at hue b / 16, so a moving lookup makes the colours flow.
//   "afterimage.dds": band b ramps from a third of the b-th of 16 tints up
//   to the full tint along a row, opaque.
#pragma once

#include <cstdint>

#include "tools/kit/DistortionTextures.h"
#include "tools/kit/Kit.h"

namespace kit {

constexpr uint32_t kPaletteMapSize = 256;
constexpr uint32_t kPaletteBands = 16;

// The tint of after-image band b (ARGB, alpha 0xFF).
uint32_t AfterImageTint(uint32_t band);

DistortionImage PaletteAnimeImage();
DistortionImage AfterImagePaletteImage();
Bytes PaletteAnimeDds();
Bytes AfterImagePaletteDds();

}  // namespace kit
