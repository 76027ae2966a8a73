#include "tools/kit/FlameArt.h"

#include <cmath>

namespace kit {

namespace {

// A hue wheel of n steps at full saturation, with the value v.
uint32_t Hue(uint32_t i, uint32_t n, float v) {
    const float h = 6.0f * static_cast<float>(i % n) / static_cast<float>(n);
    const int sector = static_cast<int>(h);
    const float f = h - static_cast<float>(sector);
    float r = 0, g = 0, b = 0;
    switch (sector) {
        case 0: r = 1, g = f; break;
        case 1: r = 1 - f, g = 1; break;
        case 2: g = 1, b = f; break;
        case 3: g = 1 - f, b = 1; break;
        case 4: r = f, b = 1; break;
        default: r = 1, b = 1 - f; break;
    }
    auto c = [v](float x) { return static_cast<uint32_t>(std::lround(x * v * 255.0f)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

// A value noise of its own: the lattice values come from a fixed hash.
float Lattice(uint32_t x, uint32_t y) {
    uint32_t h = (x % 8u) * 374761393u + (y % 8u) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFu) / 255.0f;
}

}  // namespace

// Pale tints of two rings of eight hues (the second paler), so the cells
// differ while the gradation row gives the flame its colour.
uint32_t FlameCellColour(uint32_t cell) {
    const uint32_t hue = Hue(cell % 8u, 8, 1.0f);
    const float keep = cell < 8 ? 0.45f : 0.3f, base = cell < 8 ? 0.5f : 0.65f;
    auto mix = [&](int shift) {
        return static_cast<uint32_t>(std::lround((base + keep * static_cast<float>((hue >> shift) & 0xFFu) / 255.0f) *
                                                 255.0f * 0.8f));
    };
    return mix(16) << 16 | mix(8) << 8 | mix(0);
}

// Fire colours: each bank is a family of its own around the wheel, its four
// colour indexes a few steps apart inside it, so all 32 rows differ.
uint32_t FlameGradationColour(uint32_t row) {
    const uint32_t colour = row % 4u, bank = (row / 4u) % 8u;
    const uint32_t rgb = Hue((bank * 45u + colour * 11u) % 360u, 360, 1.0f);
    // A little white in, so the tints stay light.
    auto lift = [&](int shift) { return 40u + ((rgb >> shift) & 0xFFu) * 215u / 255u; };
    return lift(16) << 16 | lift(8) << 8 | lift(0);
}

void FlameCellMark(uint32_t cell, uint32_t* x, uint32_t* y) {
    *x = 11 + 2 * (cell % 4u);
    *y = 19 + (cell / 4u) % 4u;
}

DistortionImage FlameAtlasImage() {
    DistortionImage img;
    img.width = img.height = kFlameCellSize * kFlameCellsPerRow;
    img.argb.resize(static_cast<size_t>(img.width) * img.height);
    // A soft round flame in the cell's middle: an opaque core, then a fall-off.
    const float centre = kFlameCellSize / 2.0f, radius = 11.0f, core = 5.5f;
    for (uint32_t py = 0; py < img.height; ++py) {
        for (uint32_t px = 0; px < img.width; ++px) {
            const uint32_t cell = (py / kFlameCellSize) * kFlameCellsPerRow + px / kFlameCellSize;
            const uint32_t cx = px % kFlameCellSize, cy = py % kFlameCellSize;
            const float dx = static_cast<float>(cx) + 0.5f - centre, dy = static_cast<float>(cy) + 0.5f - centre;
            const float r = std::sqrt(dx * dx + dy * dy);
            uint32_t argb = 0;
            if (r < radius) {
                const float t = r <= core ? 1.0f : 1.0f - (r - core) / (radius - core);
                const auto a = static_cast<uint32_t>(std::lround(t * 255.0f));
                uint32_t mx = 0, my = 0;
                FlameCellMark(cell, &mx, &my);
                const bool mark = cx >= mx && cx < mx + 2 && cy >= my && cy < my + 2;
                argb = a << 24 | (mark ? 0x202020u : FlameCellColour(cell));
            }
            img.argb[static_cast<size_t>(py) * img.width + px] = argb;
        }
    }
    return img;
}

DistortionImage FlameGradationImage() {
    DistortionImage img;
    img.width = kFlameGradationWidth;
    img.height = kFlameGradationRows;
    img.argb.resize(static_cast<size_t>(img.width) * img.height);
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < img.width; ++x)
            img.argb[static_cast<size_t>(y) * img.width + x] = 0xFF000000u | FlameGradationColour(y);
    return img;
}

DistortionImage HeatNoiseImage() {
    DistortionImage img;
    img.width = img.height = kHeatNoiseSize;
    img.argb.resize(static_cast<size_t>(img.width) * img.height);
    const float cell = kHeatNoiseSize / 8.0f;
    for (uint32_t y = 0; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            const float fx = static_cast<float>(x) / cell, fy = static_cast<float>(y) / cell;
            const auto ix = static_cast<uint32_t>(fx), iy = static_cast<uint32_t>(fy);
            const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
            const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
            const float top = Lattice(ix, iy) + (Lattice(ix + 1, iy) - Lattice(ix, iy)) * sx;
            const float bottom = Lattice(ix, iy + 1) + (Lattice(ix + 1, iy + 1) - Lattice(ix, iy + 1)) * sx;
            const auto v = static_cast<uint32_t>(std::lround((top + (bottom - top) * sy) * 255.0f));
            img.argb[static_cast<size_t>(y) * img.width + x] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    }
    return img;
}

Bytes FlameAtlasDds() { return DistortionDds(FlameAtlasImage()); }
Bytes FlameGradationDds() { return DistortionDds(FlameGradationImage()); }
Bytes HeatNoiseDds() { return DistortionDds(HeatNoiseImage()); }

}  // namespace kit
