// Content kit: the fighter effect's two palette maps, 256 x 256 in 16 bands
// of 16 rows, made by fixed formulas.
//   "paletteanime.dds": band b swells once along a row from an ember of its
//   tint to the tint washed towards white and back, so a moving lookup runs
//   a wave of light over the body in one colour family (band 0, the heat-up
//   layer's, a warm gold; the others the b-th of 16 hues).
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
// The tint of palette-animation band b (ARGB, alpha 0xFF).
uint32_t PaletteAnimeTint(uint32_t band);

DistortionImage PaletteAnimeImage();
DistortionImage AfterImagePaletteImage();
Bytes PaletteAnimeDds();
Bytes AfterImagePaletteDds();

}  // namespace kit
