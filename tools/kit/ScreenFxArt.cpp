/*
 * Paints two square textures pixel by pixel, measuring from pixel centres (x + 0.5) to the
 * picture's middle, so the pattern is centred for even and odd sizes alike.
 */
#include "tools/kit/ScreenFxArt.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
uint32_t Byte(float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

Picture BlurFieldPicture(uint32_t size) {
    Picture p(size, size, 0);
    const float c = float(size) * 0.5f;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = c - (float(x) + 0.5f), dy = c - (float(y) + 0.5f);
            const float len = std::sqrt(dx * dx + dy * dy);
            // An odd size has one pixel exactly at the centre, where len is 0; the test avoids 0 /
            // 0 and leaves a neutral 0.5, stored as 128.
            const float ux = len > 0.0f ? dx / len : 0.0f, uy = len > 0.0f ? dy / len : 0.0f;
            // Clear about the centre, full from a third of the way out.
            const float mask = std::min(1.0f, len / (float(size) * 0.35f));
            p.argb[size_t(y) * size + x] =
                0xFF000000u | Byte(ux * 0.5f + 0.5f) << 16 | Byte(uy * 0.5f + 0.5f) << 8 | Byte(mask);
        }
    return p;
}

Bytes BlurFieldDds() { return BlurFieldPicture().ToDds(); }

Picture DefenceRipplePicture(uint32_t size) {
    Picture p(size, size, 0);
    const float c = float(size) * 0.5f;
    constexpr float kPi = 3.14159265f;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f) - c, dy = (float(y) + 0.5f) - c;
            const float r = std::sqrt(dx * dx + dy * dy) / c;
            const float ux = r > 0.0f ? dx / (r * c) : 0.0f, uy = r > 0.0f ? dy / (r * c) : 0.0f;
            // A ring between half the radius and the rim.
            const float ring = r < 0.45f || r > 1.0f ? 0.0f : std::sin(kPi * (r - 0.45f) / 0.55f);
            // The push peaks at 0.45 where r is 0.725, so the channels stay within 0.05 to 0.95.
            // Unlike in the blur field, red takes the y part and green the x part: straight right
            // of the centre at the peak, red is 128 and green 242.
            const float d = 0.45f * ring;
            p.argb[size_t(y) * size + x] =
                Byte(ring) << 24 | Byte(0.5f + d * uy) << 16 | Byte(0.5f + d * ux) << 8 | 0x80u;
        }
    return p;
}

}  // namespace kit
