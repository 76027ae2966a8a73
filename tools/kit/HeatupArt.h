// Content kit: "heatupaura.dds", the heat-up aura's flame sprite: a 4 x 4
// strip of animation cells (left to right, top to bottom), each a soft flame
// that rises and thins out as the cells go on. Made by a fixed formula.
#pragma once

#include <cstdint>

#include "tools/kit/DistortionTextures.h"
#include "tools/kit/Kit.h"

namespace kit {

constexpr uint32_t kHeatupCellSize = 32;
constexpr uint32_t kHeatupCellsPerRow = 4;

// Pixels as ARGB words, top row first; kHeatupCellSize x 4 square.
DistortionImage HeatupAuraImage();
// The image as an A8R8G8B8 DDS file of one level.
Bytes HeatupAuraDds();

}  // namespace kit
