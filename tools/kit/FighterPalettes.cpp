#include "tools/kit/FighterPalettes.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

uint32_t Channel(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

uint32_t Argb(float r, float g, float b) { return 0xFF000000u | Channel(r) << 16 | Channel(g) << 8 | Channel(b); }

// Hue 0..1 at full saturation and value.
uint32_t Hue(float h) {
    h -= std::floor(h);
    const float x = h * 6.0f;
    const float r = std::clamp(std::fabs(x - 3.0f) - 1.0f, 0.0f, 1.0f);
    const float g = std::clamp(2.0f - std::fabs(x - 2.0f), 0.0f, 1.0f);
    const float b = std::clamp(2.0f - std::fabs(x - 4.0f), 0.0f, 1.0f);
    return Argb(r, g, b);
}

template <typename F>
DistortionImage Banded(F&& texel) {
    DistortionImage img;
    img.width = img.height = kPaletteMapSize;
    img.argb.resize(static_cast<size_t>(kPaletteMapSize) * kPaletteMapSize);
    const uint32_t rows = kPaletteMapSize / kPaletteBands;
    for (uint32_t y = 0; y < kPaletteMapSize; ++y)
        for (uint32_t x = 0; x < kPaletteMapSize; ++x)
            img.argb[static_cast<size_t>(y) * kPaletteMapSize + x] = texel(y / rows, x);
    return img;
}

}  // namespace

uint32_t AfterImageTint(uint32_t band) {
    // Band 0 is a pale blue, the usual after-image colour; the rest walk the hues.
    if (band % kPaletteBands == 0) return Argb(0.5f, 0.7f, 1.0f);
    return Hue(static_cast<float>(band % kPaletteBands) / static_cast<float>(kPaletteBands));
}

uint32_t PaletteAnimeTint(uint32_t band) {
    // Band 0 is the heat-up glow, a warm gold; the rest walk the hues.
    if (band % kPaletteBands == 0) return Argb(1.0f, 0.62f, 0.16f);
    return Hue(static_cast<float>(band % kPaletteBands) / static_cast<float>(kPaletteBands));
}

DistortionImage PaletteAnimeImage() {
    return Banded([](uint32_t band, uint32_t x) {
        const uint32_t tint = PaletteAnimeTint(band);
        const float r = static_cast<float>((tint >> 16) & 0xFF) / 255.0f;
        const float g = static_cast<float>((tint >> 8) & 0xFF) / 255.0f;
        const float b = static_cast<float>(tint & 0xFF) / 255.0f;
        // One smooth swell per row, so a lookup that moves with the time
        // runs a wave of light over the body and wraps without a seam: from
        // an ember of the tint up to the tint washed towards white. The
        // figure keeps its shading in one colour family.
        const float t = static_cast<float>(x) / static_cast<float>(kPaletteMapSize);
        const float swell = 0.5f - 0.5f * std::cos(6.2831853f * t);
        const float k = 0.3f + 0.7f * swell, white = 0.45f * swell * swell;
        return Argb(r * k + (1.0f - r * k) * white, g * k + (1.0f - g * k) * white, b * k + (1.0f - b * k) * white);
    });
}

DistortionImage AfterImagePaletteImage() {
    return Banded([](uint32_t band, uint32_t x) {
        const uint32_t tint = AfterImageTint(band);
        const float t = static_cast<float>(x) / static_cast<float>(kPaletteMapSize - 1);
        const float r = static_cast<float>((tint >> 16) & 0xFF) / 255.0f;
        const float g = static_cast<float>((tint >> 8) & 0xFF) / 255.0f;
        const float b = static_cast<float>(tint & 0xFF) / 255.0f;
        // Darker texels fade to a third of the tint rather than to black.
        const float k = 1.0f / 3.0f + t * 2.0f / 3.0f;
        return Argb(r * k, g * k, b * k);
    });
}

Bytes PaletteAnimeDds() { return DistortionDds(PaletteAnimeImage()); }
Bytes AfterImagePaletteDds() { return DistortionDds(AfterImagePaletteImage()); }

}  // namespace kit
