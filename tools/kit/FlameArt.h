// Content kit: the flame aura's three textures. "dnfire.dds" is a 4 x 4
// atlas of animation cells (left to right, top to bottom): each cell a soft
// round flame of its own pale colour with a dark mark whose place names the
// cell, alpha 0 around it. "dnfiregrd.dds" is the gradation: 32 flat rows,
// each its own fire colour (row = colour index + 4 x colour bank; each bank
// a colour family). "heatnoise.dds" is a smooth grey noise. All made by
// fixed formulas.
#pragma once

#include <cstdint>

#include "tools/kit/DistortionTextures.h"
#include "tools/kit/Kit.h"

namespace kit {

constexpr uint32_t kFlameCellSize = 32;
constexpr uint32_t kFlameCellsPerRow = 4;
constexpr uint32_t kFlameCells = 16;
constexpr uint32_t kFlameGradationRows = 32;
constexpr uint32_t kFlameGradationWidth = 16;
constexpr uint32_t kHeatNoiseSize = 64;

// The colour of a cell (0..15) and of a gradation row (0..31) as 0xRRGGBB.
uint32_t FlameCellColour(uint32_t cell);
uint32_t FlameGradationColour(uint32_t row);
// Where the mark of a cell sits inside it: the top-left corner of a 2 x 2
// square, always below the flame's centre.
void FlameCellMark(uint32_t cell, uint32_t* x, uint32_t* y);

DistortionImage FlameAtlasImage();
DistortionImage FlameGradationImage();
DistortionImage HeatNoiseImage();
// The images as A8R8G8B8 DDS files of one level.
Bytes FlameAtlasDds();
Bytes FlameGradationDds();
Bytes HeatNoiseDds();

}  // namespace kit
