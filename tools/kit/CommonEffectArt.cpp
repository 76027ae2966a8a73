/*
 * Computes effect and caption textures pixel by pixel from formulas, with no source images. Most
 * pictures turn a pixel into centred coordinates, derive an opacity from its distance, angle or
 * offsets, and pack the result through one helper that clamps and rounds. Colour is not multiplied
 * by alpha, so faint pixels keep their full tint. Each function returns a new picture and shares
 * no state with the others.
 */
#include "tools/kit/CommonEffectArt.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr float kPi = 3.14159265f;

// Clamping before the conversion keeps an out-of-range channel from spilling into the next byte,
// so callers may pass sums above 1. An input of 0.8 becomes 204.
uint32_t Argb(float a, float r, float g, float b) {
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Undoes Argb for one channel: shift 24 is alpha, 16 red, 8 green and 0 blue.
float Channel(uint32_t argb, int shift) { return float((argb >> shift) & 0xFFu) / 255.0f; }

// Centred coordinates in -1..1.
void Centred(uint32_t x, uint32_t y, uint32_t w, uint32_t h, float* dx, float* dy) {
    *dx = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f;
    *dy = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
}

}  // namespace

// Takes the tint's red, green and blue; its alpha byte is not read. The rays must be a whole
// number, which int ensures, so that the pattern meets itself where the angle jumps from pi to
// -pi.
Picture SparkStarPicture(uint32_t size, int rays, uint32_t argb) {
    Picture p(size, size, 0);
    const float r0 = Channel(argb, 16), g0 = Channel(argb, 8), b0 = Channel(argb, 0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float dx, dy;
            Centred(x, y, size, size, &dx, &dy);
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx);
            // The absolute cosine of half the scaled angle peaks once per ray: 4 rays peak at 0,
            // 90, 180 and 270 degrees. The power of 12 thins them, so midway between a peak and a
            // trough 0.707 drops to about 0.016.
            const float ray = std::pow(std::fabs(std::cos(a * float(rays) / 2.0f)), 12.0f);
            // The round glow ends at a radius of about 0.45 and the white heart below at a third,
            // while the spikes reach the full radius.
            const float glow = std::clamp(1.0f - r * 2.2f, 0.0f, 1.0f);
            const float spike = ray * std::clamp(1.0f - r, 0.0f, 1.0f);
            const float alpha = std::clamp(glow + spike, 0.0f, 1.0f);
            const float white = std::clamp(1.0f - r * 3.0f, 0.0f, 1.0f);
            p.argb[size_t(y) * size + x] =
                Argb(alpha, r0 + (1.0f - r0) * white, g0 + (1.0f - g0) * white, b0 + (1.0f - b0) * white);
        }
    return p;
}

Picture SparkStreakPicture(uint32_t w, uint32_t h) {
    Picture p(w, h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float dx, dy;
            Centred(x, y, w, h, &dx, &dy);
            // Fades to nothing towards the top and bottom, but not towards the sides: full
            // strength holds for |dx| up to 0.2 and about 0.2 is still left at the left and right
            // ends.
            const float a = std::clamp(1.0f - std::fabs(dy), 0.0f, 1.0f) * std::clamp(1.2f - std::fabs(dx), 0.0f, 1.0f);
            p.argb[size_t(y) * w + x] = Argb(a, 1.0f, 1.0f, 1.0f);
        }
    return p;
}

Picture SparkGlowPicture(uint32_t size, uint32_t argb) {
    Picture p(size, size, 0);
    const float r0 = Channel(argb, 16), g0 = Channel(argb, 8), b0 = Channel(argb, 0), a0 = Channel(argb, 24);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float dx, dy;
            Centred(x, y, size, size, &dx, &dy);
            // Reaching zero at 0.92 instead of 1 leaves a clear margin before the picture's edge.
            const float heart = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy) / 0.92f, 0.0f, 1.0f);
            // A smoothstep curve, flat at both ends so neither centre nor rim shows a crease,
            // scaled by the tint's own alpha. At radius 0.46 heart is 0.5, giving half of a0 and a
            // quarter of white.
            const float alpha = heart * heart * (3.0f - 2.0f * heart) * a0;
            const float white = heart * heart;
            p.argb[size_t(y) * size + x] =
                Argb(alpha, r0 + (1.0f - r0) * white, g0 + (1.0f - g0) * white, b0 + (1.0f - b0) * white);
        }
    return p;
}

Picture SparkFlashPicture(uint32_t size) {
    Picture p(size, size, 0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float dx, dy;
            Centred(x, y, size, size, &dx, &dy);
            // Two bars, each a sixth of the half-size to either side of its axis and fading along
            // its length. They add up to about 2 at the centre, so the sum with the core is
            // clamped when packed.
            const float cross = std::clamp(1.0f - std::fabs(dx) * 6.0f, 0.0f, 1.0f) * (1.0f - std::fabs(dy)) +
                                std::clamp(1.0f - std::fabs(dy) * 6.0f, 0.0f, 1.0f) * (1.0f - std::fabs(dx));
            const float core = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy) * 1.6f, 0.0f, 1.0f);
            p.argb[size_t(y) * size + x] = Argb(std::clamp(cross + core, 0.0f, 1.0f), 1.0f, 1.0f, 1.0f);
        }
    return p;
}

Picture SparkRingPicture(uint32_t size) {
    Picture p(size, size, 0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // Here the coordinates run 0..1 instead of -1..1. Rows decide the alpha and columns
            // the red value, so the band lies straight across the picture; at size 256 red equals
            // the column number.
            const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
            // A band peaking at three quarters of the radius.
            const float band = std::clamp(1.0f - std::fabs(v - 0.78f) * 5.0f, 0.0f, 1.0f);
            p.argb[size_t(y) * size + x] = Argb(band, u, 0.0f, 0.0f);
        }
    return p;
}

Picture SparkPalettePicture() {
    Picture p(256, 256, 0);
    // Sixteen palettes of 16 identical rows each, filling the 256 x 256 picture.
    for (uint32_t row = 0; row < 16; ++row) {
        const float hue = float(row) / 16.0f;
        for (uint32_t x = 0; x < 256; ++x) {
            // A bright stripe that runs round the ring as the palette scrolls.
            const float s = 0.5f + 0.5f * std::cos(float(x) / 256.0f * 2.0f * kPi * 3.0f);
            const float r = std::clamp(1.0f - hue * 0.5f, 0.0f, 1.0f);
            const float g = 0.55f + 0.45f * s;
            // Blue's base reaches its limit from row 13 on, where 0.2 + 0.8125 exceeds 1. Three
            // whole cosine periods fit the 256 columns, so the stripes join without a seam when
            // the picture wraps sideways.
            const float b = std::clamp(0.2f + hue, 0.0f, 1.0f) * s;
            for (uint32_t y = row * 16; y < row * 16 + 16; ++y) p.argb[size_t(y) * 256 + x] = Argb(1.0f, r, g, b);
        }
    }
    return p;
}

Picture CaptionFramePicture() {
    Picture p(48, 48, 0);
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 48; ++x) {
            // The distance from the atlas's edge: the cells together make one
            // rounded frame with a light rim round a dark inside.
            const float ex = std::min(float(x) + 0.5f, 48.0f - float(x) - 0.5f);
            const float ey = std::min(float(y) + 0.5f, 48.0f - float(y) - 0.5f);
            float edge = std::min(ex, ey);
            // Inside a corner square the distance is taken from a circle of radius 8 around (8,
            // 8). The corner pixel gives 8 - 10.6, a negative value, and stays transparent; at the
            // square's borders the result equals the straight distance, so the rim runs on
            // unbroken.
            if (ex < 8.0f && ey < 8.0f) edge = 8.0f - std::sqrt((8.0f - ex) * (8.0f - ex) + (8.0f - ey) * (8.0f - ey));
            uint32_t c = 0;
            if (edge >= 0.0f && edge < 3.0f) c = Argb(1.0f, 0.95f, 0.85f, 0.45f);
            else if (edge >= 3.0f) c = Argb(0.8f, 0.05f, 0.08f, 0.25f);
            p.argb[size_t(y) * 48 + x] = c;
        }
    return p;
}

Picture FloorCrackPicture(uint32_t size, int variant) {
    Picture p(size, size, 0);
    const int rays = variant ? 9 : 6;
    const float width = variant ? 0.06f : 0.04f;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float dx, dy;
            Centred(x, y, size, size, &dx, &dy);
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r > 1.0f) continue;
            // A ray wanders a little with the radius, as cracks do.
            const float a = std::atan2(dy, dx) + 0.25f * std::sin(r * 9.0f);
            // Measures the angle in rays, so whole numbers are ray centres. A full turn changes f
            // by a whole number, which hides the jump in atan2.
            const float f = a / (2.0f * kPi) * float(rays);
            // The angular offset times the radius is the arc length to the nearest ray, so a crack
            // keeps an even width instead of widening outwards. With variant 0 at r = 0.5, a
            // distance of 0.02 gives 0.5 * 0.5 = 0.25 alpha.
            const float d = std::fabs(f - std::round(f)) * (2.0f * kPi / float(rays)) * r;
            float alpha = std::clamp(1.0f - d / width, 0.0f, 1.0f) * (1.0f - r);
            // A solid spot joins the rays at the centre; taking the larger value keeps it from
            // dimming a crack.
            if (r < 0.12f) alpha = std::max(alpha, 1.0f - r / 0.12f);
            p.argb[size_t(y) * size + x] = Argb(alpha, 0.12f, 0.09f, 0.07f);
        }
    return p;
}

Picture CaptionPicture(uint32_t w, uint32_t h, std::string_view text, uint32_t argb) {
    Picture p(w, h, 0xC0101828u);
    // The type size is three fifths of the height, 24 for a height of 40. If the face cannot be
    // opened, the plain dark plate is returned without text.
    TypeFace face(FontStyle::Bold, int(h * 3 / 5));
    if (face.IsOpen()) p.DrawTextCentered(face, text, int(w / 2), int(h / 2), argb);
    return p;
}

}  // namespace kit
