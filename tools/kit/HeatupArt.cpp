#include "tools/kit/HeatupArt.h"

#include <algorithm>

namespace kit {

namespace {

// One pixel of cell c: an ellipse whose centre rises and whose radius and
// strength fall with the cell; x, y in -1..1 with y upwards.
uint32_t FlamePixel(int c, float x, float y) {
    const float t = static_cast<float>(c) / 15.0f;
    const float cy = -0.3f + 0.5f * t;
    const float rx = 0.55f - 0.25f * t, ry = 0.75f - 0.3f * t;
    // Narrower towards the tip, like a tongue of flame.
    const float taper = 1.0f + std::max(y - cy, 0.0f) * 1.2f;
    const float dx = x * taper / rx, dy = (y - cy) / ry;
    const float k = std::clamp(1.0f - (dx * dx + dy * dy), 0.0f, 1.0f);
    const float strength = k * (1.0f - 0.6f * t);
    const auto a = static_cast<uint32_t>(strength * 255.0f);
    const auto g = static_cast<uint32_t>(96.0f + 159.0f * k);
    const auto b = static_cast<uint32_t>(48.0f * k * k);
    return a << 24 | 0xFFu << 16 | g << 8 | b;
}

}  // namespace

DistortionImage HeatupAuraImage() {
    DistortionImage img;
    img.width = img.height = kHeatupCellSize * kHeatupCellsPerRow;
    img.argb.resize(static_cast<size_t>(img.width) * img.height);
    for (uint32_t py = 0; py < img.height; ++py) {
        for (uint32_t px = 0; px < img.width; ++px) {
            const int cell = static_cast<int>((py / kHeatupCellSize) * kHeatupCellsPerRow + px / kHeatupCellSize);
            const float x = (static_cast<float>(px % kHeatupCellSize) + 0.5f) / kHeatupCellSize * 2.0f - 1.0f;
            const float y = 1.0f - (static_cast<float>(py % kHeatupCellSize) + 0.5f) / kHeatupCellSize * 2.0f;
            img.argb[static_cast<size_t>(py) * img.width + px] = FlamePixel(cell, x, y);
        }
    }
    return img;
}

Bytes HeatupAuraDds() { return DistortionDds(HeatupAuraImage()); }

}  // namespace kit
