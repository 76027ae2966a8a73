#include "tools/kit/TrailPackWriter.h"

#include <algorithm>
#include <cmath>

#include "tools/kit/BlobWriter.h"

namespace kit {

namespace {

uint32_t Pack(float a, float r, float g, float b) {
    const auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

DistortionImage Blank(uint32_t w, uint32_t h) {
    DistortionImage img;
    img.width = w;
    img.height = h;
    img.argb.assign(static_cast<size_t>(w) * h, 0u);
    return img;
}

}  // namespace

// Each quarter of u ramps from a faint blue at its start to white at its
// end, so the ribbon is brightest along the weapon's tip.
DistortionImage TrailRibbonImage() {
    DistortionImage img = Blank(64, 16);
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < img.width; ++x) {
            const float t = (static_cast<float>(x % 16) + 0.5f) / 16.0f;
            img.argb[y * img.width + x] = Pack(0.35f + 0.65f * t, 0.45f + 0.55f * t, 0.7f + 0.3f * t, 1.0f);
        }
    return img;
}

// A round flame: white-yellow in the middle, orange to the edge, clear
// outside.
DistortionImage TrailFlameImage() {
    DistortionImage img = Blank(32, 32);
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < img.width; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / 16.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / 16.0f - 1.0f;
            const float k = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            img.argb[y * img.width + x] = Pack(k, 1.0f, 0.55f + 0.45f * k, 0.2f + 0.8f * k * k);
        }
    return img;
}

DistortionImage TrailLightningImage() {
    DistortionImage img = Blank(64, 16 * kTrailLightningRows);
    for (uint32_t y = 0; y < img.height; ++y) {
        const float row = static_cast<float>(y / 16);
        const float glow = 0.5f - 0.02f * row;  // half width of the glow in u
        for (uint32_t x = 0; x < img.width; ++x) {
            const float d = std::fabs((static_cast<float>(x) + 0.5f) / 64.0f - 0.5f) / glow;
            const float k = std::clamp(1.0f - d, 0.0f, 1.0f);
            const float core = k > 0.75f ? 1.0f : k / 0.75f * 0.6f;
            img.argb[y * img.width + x] = Pack(k, core, core, 0.6f + 0.4f * k);
        }
    }
    return img;
}

Bytes TrailPack(uint32_t count) {
    const DistortionImage images[kTrailMembers] = {TrailRibbonImage(), Blank(4, 4), TrailFlameImage(),
                                                   TrailLightningImage()};
    BlobWriter blob;
    for (uint32_t i = 0; i < std::min(count, kTrailMembers); ++i) blob.Add(DistortionDds(images[i]));
    return blob.Build();
}

}  // namespace kit
