/*
 * Computes three small images from pixel positions and fixed constants, then wraps each as a DDS
 * file. The noise is built up from a hash, through wrapped lattice points, to blended values; the
 * other two images are plain gradients. No state is kept between calls, so the images can be made
 * in any order.
 */
#include "tools/kit/DistortionTextures.h"

#include <algorithm>
#include <cmath>

#include "tools/kit/DdsWriter.h"

namespace kit {
namespace {

constexpr uint32_t kNoiseSize = 64;

// Mixes a lattice point and seed into scattered bits by wrapping unsigned arithmetic. Changing any
// constant changes the noise texture's bytes.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// The modulo makes point `period` the same as point 0, which is what lets the noise tile. The low
// 16 bits are scaled to 0..1, both ends included.
double Lattice(uint32_t x, uint32_t y, uint32_t period, uint32_t seed) {
    return static_cast<double>(Hash(x % period, y % period, seed) & 0xFFFF) / 65535.0;
}

double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise of `cells` lattice cells across the image; the lattice wraps,
// so the image tiles.
double ValueNoise(uint32_t px, uint32_t py, uint32_t size, uint32_t cells, uint32_t seed) {
    // Samples at pixel centres. With size 64 and 4 cells, pixel 63 lands at 3.96875: cell 3, whose
    // right neighbour 4 wraps to 0.
    double fx = (px + 0.5) * cells / size, fy = (py + 0.5) * cells / size;
    uint32_t ix = static_cast<uint32_t>(fx), iy = static_cast<uint32_t>(fy);
    double tx = Smooth(fx - ix), ty = Smooth(fy - iy);
    double a = Lattice(ix, iy, cells, seed), b = Lattice(ix + 1, iy, cells, seed);
    double c = Lattice(ix, iy + 1, cells, seed), d = Lattice(ix + 1, iy + 1, cells, seed);
    double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

// Clamps first, then rounds to nearest: 0.5 gives 128.
uint32_t Byte(double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

uint32_t Argb(double a, double r, double g, double b) { return Byte(a) << 24 | Byte(r) << 16 | Byte(g) << 8 | Byte(b); }

}  // namespace

DistortionImage FireDistortionImage() {
    DistortionImage img{kNoiseSize, kNoiseSize, {}};
    img.argb.reserve(kNoiseSize * kNoiseSize);
    for (uint32_t y = 0; y < kNoiseSize; ++y)
        for (uint32_t x = 0; x < kNoiseSize; ++x) {
            // The weights add up to 1, so the sum stays within 0..1. Cells are 16, 8 and 4 pixels
            // wide, and the separate seeds keep the layers from repeating one another.
            double v = 0.5 * ValueNoise(x, y, kNoiseSize, 4, 1) + 0.3 * ValueNoise(x, y, kNoiseSize, 8, 2) +
                       0.2 * ValueNoise(x, y, kNoiseSize, 16, 3);
            img.argb.push_back(Argb(1.0, v, v, v));
        }
    return img;
}

DistortionImage FireBaseImage() {
    constexpr uint32_t kSize = 64;
    DistortionImage img{kSize, kSize, {}};
    img.argb.reserve(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            double u = (x + 0.5) / kSize, v = (y + 0.5) / kSize;
            // Falls linearly from the centre column to the sides; squaring it below narrows the
            // glow.
            double across = std::max(0.0, 1.0 - std::fabs(u - 0.5) * 2.0);
            double up = v * v;  // brightest at the bottom row
            double i = across * across * up;
            img.argb.push_back(Argb(i, i, i, i));
        }
    return img;
}

DistortionImage FlameImage() {
    // The formula ignores y, so all four rows are identical.
    constexpr uint32_t kWidth = 256, kHeight = 4;
    DistortionImage img{kWidth, kHeight, {}};
    img.argb.reserve(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Dark red through orange to pale yellow, more opaque as it heats.
            double g = x / static_cast<double>(kWidth - 1);
            // The channels start in turn: red is full at g 0.5, green rises from 0.25 to 0.75,
            // blue starts only at 0.7. The right end comes out as alpha 204, red 255, green 217,
            // blue 92.
            double r = std::min(1.0, 2.0 * g);
            double gr = std::clamp(2.0 * g - 0.5, 0.0, 1.0) * 0.85;
            double b = std::clamp(2.0 * g - 1.4, 0.0, 1.0) * 0.6;
            img.argb.push_back(Argb(0.8 * g, r, gr, b));
        }
    return img;
}

Bytes DistortionDds(const DistortionImage& image) {
    // Levels, depth and form keep their defaults. The pixel count must equal width times height,
    // or WriteDds returns an empty file.
    DdsDesc desc;
    desc.format = gfx::Format::A8R8G8B8;
    desc.width = image.width;
    desc.height = image.height;
    Bytes pixels;
    pixels.reserve(image.argb.size() * 4);
    for (uint32_t c : image.argb) PutU32(pixels, c);  // bytes B, G, R, A
    return WriteDds(desc, pixels.data(), pixels.size());
}

std::vector<NamedFile> DistortionTextureFiles() {
    return {
        {"firedistortion.dds", DistortionDds(FireDistortionImage())},
        {"firebase.dds", DistortionDds(FireBaseImage())},
        {"flame.dds", DistortionDds(FlameImage())},
    };
}

}  // namespace kit
