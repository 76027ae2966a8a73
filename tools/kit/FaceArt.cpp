#include "tools/kit/FaceArt.h"

#include <algorithm>
#include <cmath>

#include "tools/kit/FighterLooks.h"
#include "tools/kit/MebWriter.h"

namespace kit {

namespace {

constexpr uint32_t kCell = 64;

uint32_t Lerp(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const float x = static_cast<float>((a >> s) & 255u), y = static_cast<float>((b >> s) & 255u);
        out |= static_cast<uint32_t>(std::lround(x + (y - x) * t)) << s;
    }
    return out;
}

// An ellipse's soft coverage at (x, y).
float Ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float d = std::hypot((x - cx) / rx, (y - cy) / ry);
    return std::clamp((1.0f - d) * std::min(rx, ry) + 0.5f, 0.0f, 1.0f);
}

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
float Segment(float x, float y, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(x - ax - vx * t, y - ay - vy * t);
}

void PaintCell(Picture& p, uint32_t ox, uint32_t oy, int expression, uint32_t skin, uint32_t hair, uint32_t eyes) {
    // The heat-up faces: bright (normal's features, gold eyes and flushed
    // cheeks) and hot (angry's features on a reddened face, mouth open).
    const bool bright = expression == 4, hot = expression == 5;
    if (bright) eyes = 0xFFFFC020u;
    if (hot) skin = Lerp(skin, 0xFFE03020u, 0.45f);
    if (bright) expression = 0;
    if (hot) expression = 1;
    const uint32_t shade = Lerp(skin, 0xFF000000u, 0.25f), ink = 0xFF201810u, lips = Lerp(skin, 0xFFC03030u, 0.45f);
    for (uint32_t y = 0; y < kCell; ++y)
        for (uint32_t x = 0; x < kCell; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            // Plain skin (the head's own colour, so that the face sits on it
            // without a seam) and the hair line above.
            uint32_t c = skin;
            c = Lerp(c, hair, std::clamp((14.0f - fy) / 4.0f + 0.5f, 0.0f, 1.0f));
            // Brows: level, frowning (angry) or raised at the middle (pain).
            const float tilt = expression == 1 ? 3.0f : expression == 2 ? -3.0f : 0.0f;
            for (float side : {-1.0f, 1.0f}) {
                const float inner = 32.0f + side * 5.0f, outer = 32.0f + side * 18.0f;
                const float d = Segment(fx, fy, inner, 21.0f + tilt, outer, 20.0f - tilt * 0.3f);
                c = Lerp(c, hair, std::clamp(2.0f - d, 0.0f, 1.0f));
                // Eyes: white, iris, pupil; shut as lines for pain, narrowed for a smile.
                const float ex = 32.0f + side * 11.5f;
                if (expression == 2) {
                    c = Lerp(c, ink, std::clamp(1.6f - Segment(fx, fy, ex - 5.0f, 28.0f, ex + 5.0f, 28.0f), 0.0f, 1.0f));
                    continue;
                }
                const float ry = expression == 3 ? 2.5f : expression == 1 ? 3.5f : 4.5f;
                c = Lerp(c, 0xFFF8F8F4u, Ellipse(fx, fy, ex, 28.0f, 6.0f, ry));
                c = Lerp(c, eyes, Ellipse(fx, fy, ex, 28.0f, 3.2f, std::min(ry, 3.2f)));
                c = Lerp(c, ink, Ellipse(fx, fy, ex, 28.0f, 1.5f, std::min(ry, 1.5f)));
            }
            // The nose's shadow and the mouth: a line, a grimace, an open frown or a smile.
            c = Lerp(c, shade, std::clamp(1.5f - Segment(fx, fy, 32.0f, 31.0f, 30.0f, 39.0f), 0.0f, 1.0f) * 0.6f);
            const float mx = fx - 32.0f;
            float mouth = 0;
            if (expression == 0) mouth = 1.4f - Segment(fx, fy, 26.0f, 47.0f, 38.0f, 47.0f);
            if (expression == 1 && !hot)
                mouth = 1.6f - Segment(fx, fy, 25.0f, 48.0f + 0.0f, 39.0f, 48.0f) - std::fabs(mx) * 0.02f;
            if (hot) mouth = Ellipse(fx, fy, 32.0f, 48.0f, 7.0f, 3.0f) * 2.0f - 1.0f;
            if (bright)
                for (float side : {-1.0f, 1.0f})
                    c = Lerp(c, 0xFFFF7088u, Ellipse(fx, fy, 32.0f + side * 14.0f, 38.0f, 5.0f, 3.0f) * 0.6f);
            if (expression == 2) mouth = Ellipse(fx, fy, 32.0f, 48.0f, 6.0f, 4.0f) * 2.0f - 1.0f;
            if (expression == 3) mouth = 1.6f - std::fabs(fy - (45.0f + 3.0f * std::cos(mx / 9.0f * 1.5708f))) -
                                         (std::fabs(mx) > 9.0f ? 9.0f : 0.0f);
            c = Lerp(c, expression == 2 ? ink : lips, std::clamp(mouth, 0.0f, 1.0f));
            p.argb[static_cast<size_t>(oy + y) * p.width + ox + x] = c;
        }
}

}  // namespace

const char* FaceExpressionName(int expression) {
    static const char* const kNames[kFaceExpressions] = {"normal", "angry", "pain", "smile", "normal07", "hot4"};
    return kNames[std::clamp(expression, 0, kFaceExpressions - 1)];
}

Picture FacePicture(int character, int variant) {
    // Skin and hair as the figure's own (a variant's clothes change, its
    // face keeps the class's skin); the eyes vary by class and variant.
    static const uint32_t kEyes[4] = {0xFF305890u, 0xFF406030u, 0xFF603820u, 0xFF505058u};
    const unsigned c = static_cast<unsigned>(std::abs(character)), v = static_cast<unsigned>(std::abs(variant));
    const Look look = VariantLook(LookOf(static_cast<int>(c % kLooks)), static_cast<int>(v % 7));
    const uint32_t skin = 0xFF000000u | look.skin, hair = 0xFF000000u | look.hair, eyes = kEyes[(c + v) % 4];
    Picture p(kFaceColumns * kCell, kFaceRows * kCell, 0xFF000000u);
    for (int e = 0; e < kFaceExpressions; ++e)
        PaintCell(p, static_cast<uint32_t>(e % kFaceColumns) * kCell, static_cast<uint32_t>(e / kFaceColumns) * kCell, e,
                  skin, hair, eyes);
    return p;
}

Bytes FaceTextureDds(int character, int variant) { return FacePicture(character, variant).ToDds(); }

Bytes FaceUvDds() {
    Picture p(64, 64, 0);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) p.argb[y * 64 + x] = 0xFF000000u | (x * 255 / 63) << 16 | (y * 255 / 63) << 8;
    return p.ToDds();
}

Bytes FaceTable() {
    Bytes out;
    PutTag(out, "FCT ");
    PutU32(out, kFaceExpressions);
    PutU32(out, kFaceColumns);
    PutU32(out, kFaceRows);
    for (int e = 0; e < kFaceExpressions; ++e) {
        const uint64_t key = static_cast<uint64_t>(PackName8(FaceExpressionName(e)));
        PutU32(out, static_cast<uint32_t>(key));
        PutU32(out, static_cast<uint32_t>(key >> 32));
        PutU32(out, static_cast<uint32_t>(e));
        PutU32(out, 0);
    }
    return out;
}

}  // namespace kit
