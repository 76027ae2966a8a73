/*
 * Paints made-up sceneries from a kind, a size and a seed. PaintScene sets up a float Canvas and a
 * random generator and hands both to one painter. That painter lays its shapes from back to front,
 * so a later call hides or tints what lies under it. The painters and their helpers draw from one
 * shared generator, so adding, dropping or moving a draw changes what is painted after it. Once
 * the corners are darkened the floats become ARGB bytes. SceneKindOf and SceneSeed derive a kind
 * and a seed from a picture's name, and ShrinkPicture works apart from these on finished pictures.
 */
#include "tools/kit/ScenePainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kit {

namespace {

constexpr float kPi = 3.14159265f;

// Channels run from 0 (dark) to 1 (full), but added light may push them above 1. They are only cut
// back when PaintScene turns them into bytes.
struct Col {
    float r = 0, g = 0, b = 0;
};

// t is not clamped here: 0 gives a, 1 gives b, and a value outside that range overshoots the
// colours, so callers limit it first.
Col Mix(Col a, Col b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Col Scale(Col a, float k) { return {a.r * k, a.g * k, a.b * k}; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Rises from 0 at e0 to 1 at e1 with no slope at either end, so no edge shows where the change
// begins or stops. e0 and e1 must differ, as their distance is the divisor.
float Smooth(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// A small deterministic generator (xorshift32).
struct Rng {
    // The state must not be 0: shifts and XORs of 0 give 0 again, and the generator would return
    // nothing else.
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return s;
    }
    // In [a, b).
    float Range(float a, float b) { return a + (b - a) * static_cast<float>(Next() >> 8) / 16777216.0f; }
};

// The picture being painted: linear colour rows, top row first. Sizes and
// places are given in the picture's own pixels; U and V turn fractions of
// the width and height into them, L a fraction of the height into a length.
struct Canvas {
    int w, h;
    std::vector<Col> px;
    // The width is widened before the product, so the pixel count is computed as size_t and not as
    // int. The pixels start out black.
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
    float U(float u) const { return u * static_cast<float>(w); }
    float V(float v) const { return v * static_cast<float>(h); }
    float L(float k) const { return k * static_cast<float>(h); }
    // There is no bounds check, so callers must keep x and y inside the picture. Blend and Add
    // test the position before they come here.
    Col& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    // Mixes the pixel toward c by the share a. Points outside the picture are dropped, which lets
    // shapes hang over its edges, and a is capped at 1 because Mix would otherwise overshoot c.
    void Blend(int x, int y, Col c, float a) {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0.0f) return;
        Col& t = At(x, y);
        t = Mix(t, c, std::min(a, 1.0f));
    }
    // Light is summed and not mixed, so it only brightens for positive colours. The sum is left
    // uncapped here, and overlapping lights can pass 1.
    void Add(int x, int y, Col c, float a) {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0.0f) return;
        Col& t = At(x, y);
        t.r += c.r * a, t.g += c.g * a, t.b += c.b * a;
    }
    // Rows y0..y1 (fractions of the height) graded through the stops.
    void Gradient(float v0, float v1, Col top, Col bottom) {
        // Rounding outward fills a partly covered row completely, so two gradients that meet leave
        // no gap. With h = 100 and an edge at 0.625 (62.5 pixels), the upper one fills rows 0 to
        // 62 and the lower one starts at row 62, so the one painted later owns that row.
        const int y0 = std::max(0, static_cast<int>(std::floor(V(v0)))), y1 = std::min(h, static_cast<int>(std::ceil(V(v1))));
        for (int y = y0; y < y1; ++y) {
            // The colour is taken at the row's centre. v0 and v1 must differ, as their distance is
            // the divisor.
            const Col c = Mix(top, bottom, Clamp01((static_cast<float>(y) + 0.5f - V(v0)) / (V(v1) - V(v0))));
            for (int x = 0; x < w; ++x) At(x, y) = c;
        }
    }
    void Rect(float x0, float y0, float x1, float y1, Col c, float a = 1.0f) {
        // Rounded outward so that partly covered border pixels are visited too. The loops then
        // weight each pixel by the share of it that the rectangle covers: from x0 = 2.25 to x1 =
        // 4.5, columns 2, 3 and 4 get 0.75, 1 and 0.5. A line thinner than a pixel therefore turns
        // faint and does not vanish.
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0))), ix1 = std::min(w, static_cast<int>(std::ceil(x1)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0))), iy1 = std::min(h, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y < iy1; ++y) {
            const float cy = Clamp01(std::min(static_cast<float>(y) + 1.0f, y1) - std::max(static_cast<float>(y), y0));
            for (int x = ix0; x < ix1; ++x) {
                const float cx = Clamp01(std::min(static_cast<float>(x) + 1.0f, x1) - std::max(static_cast<float>(x), x0));
                Blend(x, y, c, a * cx * cy);
            }
        }
    }
    // A filled ellipse with a soft rim of `soft` pixels.
    void Ellipse(float cx, float cy, float rx, float ry, Col c, float a = 1.0f, float soft = 1.0f) {
        // The box is widened by the soft rim, which reaches outside the ellipse and would
        // otherwise be cut off straight.
        const int x0 = static_cast<int>(cx - rx - soft - 1), x1 = static_cast<int>(cx + rx + soft + 2);
        const int y0 = static_cast<int>(cy - ry - soft - 1), y1 = static_cast<int>(cy + ry + soft + 2);
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
                const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
                // The relative distance to the rim, scaled by the smaller radius to give roughly
                // pixels: positive inside, 0 on the rim. For a circle it is exact; along the
                // longer axis of a flat ellipse it comes out too small, which makes the rim there
                // wider.
                const float d = (1.0f - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry);
                // The rim itself gets half of a. With soft = 4 a circle is at full strength from 2
                // pixels inside and gone 2 pixels outside.
                Blend(x, y, c, a * Clamp01(d / soft + 0.5f));
            }
    }
    // Light added round a point, falling off smoothly to nothing at radius r.
    void Glow(float cx, float cy, float r, Col c, float strength) {
        for (int y = std::max(0, static_cast<int>(cy - r)); y < std::min(h, static_cast<int>(cy + r) + 1); ++y)
            for (int x = std::max(0, static_cast<int>(cx - r)); x < std::min(w, static_cast<int>(cx + r) + 1); ++x) {
                const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) / r;
                // The square makes the light fade quickly near the centre and end without a
                // visible rim: halfway out, a quarter of the strength is left.
                if (d < 1.0f) Add(x, y, c, strength * (1.0f - d) * (1.0f - d));
            }
    }
    // A triangle, its edges smoothed over a pixel.
    void Triangle(float ax, float ay, float bx, float by, float qx, float qy, Col c, float a = 1.0f) {
        // Twice the signed area; its sign tells which way round the corners run.
        const float area = (bx - ax) * (qy - ay) - (by - ay) * (qx - ax);
        // A triangle without area is dropped, which also rules out coinciding corners and thus a
        // zero edge length in the divisions below.
        if (std::fabs(area) < 1e-3f) return;
        // Swapping two corners brings either winding to the same one, so the edge normals computed
        // below point inward and callers may give the corners in either order.
        if (area < 0) std::swap(bx, qx), std::swap(by, qy);
        const float ex[3][3] = {{ax, ay, 0}, {bx, by, 0}, {qx, qy, 0}};
        float nx[3], ny[3], off[3];
        for (int i = 0; i < 3; ++i) {
            const float* p = ex[i];
            const float* q = ex[(i + 1) % 3];
            const float dx = q[0] - p[0], dy = q[1] - p[1], len = std::hypot(dx, dy);
            // The edge turned by a quarter and scaled to length 1. Together with off it gives a
            // point's signed distance to the edge in pixels, positive on the inner side.
            nx[i] = -dy / len, ny[i] = dx / len;
            off[i] = -(nx[i] * p[0] + ny[i] * p[1]);
        }
        const int x0 = std::max(0, static_cast<int>(std::min({ax, bx, qx})) - 1);
        const int x1 = std::min(w, static_cast<int>(std::max({ax, bx, qx})) + 2);
        const int y0 = std::max(0, static_cast<int>(std::min({ay, by, qy})) - 1);
        const int y1 = std::min(h, static_cast<int>(std::max({ay, by, qy})) + 2);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
                float d = 1e9f;
                // The smallest of the three distances decides: a point is inside only if it is on
                // the inner side of all edges. The half added below puts half coverage on the edge
                // itself.
                for (int i = 0; i < 3; ++i) d = std::min(d, nx[i] * fx + ny[i] * fy + off[i]);
                Blend(x, y, c, a * Clamp01(d + 0.5f));
            }
    }
    // Land below a ridge line: from the line's height at each column down to
    // the bottom, graded from `top` at the line's base to `bottom` at v1.
    template <typename Height>
    void Ridge(Height height, float v1, Col top, Col bottom) {
        // Only the grading and the last row depend on v1. Blend covers the rows below the line
        // fully, so whatever stood there is gone and things in front of the land must be painted
        // afterwards.
        const float yEnd = V(v1);
        for (int x = 0; x < w; ++x) {
            // The callback gets the x of the column's centre in pixels and returns the line's y in
            // pixels. y grows downward, so a smaller value means higher ground.
            const float yt = height(static_cast<float>(x) + 0.5f);
            for (int y = std::max(0, static_cast<int>(std::floor(yt))); y < std::min(h, static_cast<int>(std::ceil(yEnd))); ++y) {
                // Softens the line itself: with yt = 10.25, row 10 is covered by 0.75 and row 11
                // fully.
                const float cover = Clamp01(static_cast<float>(y) + 1.0f - yt);
                // The lower limit of 1 keeps the division finite where the line lies at or below
                // the end of the grading.
                const float t = Clamp01((static_cast<float>(y) - yt) / std::max(1.0f, yEnd - yt));
                Blend(x, y, Mix(top, bottom, t), cover);
            }
        }
    }
};

// A sum of sines across the width: a hill line's offset, in -1..1.
struct Wave {
    float f[3], p[3];
    Wave(Rng& r, float base) {
        // Each sine has about twice the frequency of the one before, and the random factor keeps
        // them from repeating in step. Making a Wave takes six values from the generator.
        for (int i = 0; i < 3; ++i) f[i] = base * static_cast<float>(1 << i) * r.Range(0.8f, 1.25f), p[i] = r.Range(0, 2 * kPi);
    }
    // The three weights add up to 1, which keeps the sum within -1..1. Callers pass an angle of 0
    // to 2 pi across the width, so base is about the number of broad humps in the picture.
    float operator()(float u) const {
        return 0.55f * std::sin(u * f[0] + p[0]) + 0.3f * std::sin(u * f[1] + p[1]) + 0.15f * std::sin(u * f[2] + p[2]);
    }
};

void Clouds(Canvas& c, Rng& r, int count, float vTop, float vBottom, Col colour, float alpha) {
    for (int i = 0; i < count; ++i) {
        const float cx = c.U(r.Range(-0.05f, 1.05f)), cy = c.V(r.Range(vTop, vBottom));
        const float size = c.L(r.Range(0.03f, 0.06f));
        for (int k = 0; k < 5; ++k) {
            const float ox = size * r.Range(-2.2f, 2.2f), oy = size * r.Range(-0.5f, 0.3f);
            const float rx = size * r.Range(1.0f, 1.8f), ry = size * r.Range(0.55f, 0.9f);
            // The rim is wide compared with the puff, so the five overlapping puffs melt into one
            // cloud.
            c.Ellipse(cx + ox, cy + oy, rx, ry, colour, alpha, size * 0.6f);
        }
        // A flatter, shaded base.
        c.Ellipse(cx, cy + size * 0.45f, size * 3.0f, size * 0.35f, Scale(colour, 0.86f), alpha * 0.8f, size * 0.4f);
    }
}

// A house: wall, roof, windows and a door; (x0, x1) its wall's sides, base
// its bottom, height the wall's.
void House(Canvas& c, Rng& r, float x0, float x1, float base, float height, Col wall, Col roof, Col glass, bool lit) {
    const float top = base - height, wide = x1 - x0;
    c.Rect(x0, top, x1, base, wall);
    // Shade on the right third, as the light comes from the left.
    c.Rect(x0 + wide * 0.72f, top, x1, base, Scale(wall, 0.8f), 0.5f);
    const float over = wide * 0.08f, peak = top - wide * r.Range(0.3f, 0.5f);
    // The roof reaches one pixel into the wall so that its smoothed lower edge shows no sky.
    c.Triangle(x0 - over, top + 1, x1 + over, top + 1, (x0 + x1) / 2, peak, roof);
    c.Rect(x0 - over, top - 1, x1 + over, top + c.L(0.006f), Scale(roof, 0.7f));
    // A house narrower than one window's spacing still gets one column. In a picture 720 high the
    // spacing is 39.6 pixels, so a wall 120 wide gets 3.
    const int cols = std::max(1, static_cast<int>(wide / c.L(0.055f)));
    // One row fewer than would fit, and at least one, as the ground floor is kept for the door. In
    // a picture 720 high a wall of 180 fits 2 rows of 61.2 and gets 1.
    const int rows = std::max(1, static_cast<int>(height / c.L(0.085f)) - 1);
    const float ww = wide / static_cast<float>(cols) * 0.45f, wh = height / static_cast<float>(rows + 1) * 0.42f;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const float cx = x0 + wide * (static_cast<float>(i) + 0.5f) / static_cast<float>(cols);
            const float cy = top + height * (static_cast<float>(j) + 0.45f) / static_cast<float>(rows + 1);
            c.Rect(cx - ww / 2 - 2, cy - wh / 2 - 2, cx + ww / 2 + 2, cy + wh / 2 + 2, Mix(wall, {1, 1, 1}, 0.5f));
            // About two windows in three are lit. If lit is false the generator is not asked at
            // all, so the flag also changes the values that later shapes get.
            const bool on = lit && (r.Next() % 3) != 0;
            c.Rect(cx - ww / 2, cy - wh / 2, cx + ww / 2, cy + wh / 2, on ? Col{1.0f, 0.82f, 0.45f} : glass);
            c.Rect(cx - 1, cy - wh / 2, cx + 1, cy + wh / 2, Scale(wall, 0.6f));
            if (on) c.Glow(cx, cy, ww * 1.6f, {1.0f, 0.7f, 0.3f}, 0.25f);
        }
    const float dw = std::min(ww * 1.2f, wide * 0.22f), dx = x0 + wide * r.Range(0.3f, 0.7f);
    c.Rect(dx - dw / 2, base - height * 0.3f, dx + dw / 2, base, Scale(roof, 0.55f));
}

// A conifer: stacked triangles over a trunk.
void Tree(Canvas& c, float x, float base, float height, Col leaves, Col trunk) {
    const float wide = height * 0.42f;
    c.Rect(x - wide * 0.08f, base - height * 0.25f, x + wide * 0.08f, base, trunk);
    for (int k = 0; k < 3; ++k) {
        // Each tier starts a quarter of the height above the last and is 0.45 high, so it overlaps
        // the one below. The tiers stand at 0.15 to 0.6, 0.4 to 0.85 and 0.65 to 1.1, which puts
        // the tip a tenth above the given height. Lower tiers are narrowed less and darkened more.
        const float b = base - height * (0.15f + 0.25f * static_cast<float>(k));
        const float t = b - height * 0.45f, s = wide * (1.0f - 0.22f * static_cast<float>(k));
        c.Triangle(x - s, b, x + s, b, x, t, Mix(leaves, {0, 0, 0}, 0.08f * static_cast<float>(2 - k)));
    }
}

void Vignette(Canvas& c, float strength) {
    for (int y = 0; y < c.h; ++y) {
        const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(c.h) * 2 - 1;
        for (int x = 0; x < c.w; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(c.w) * 2 - 1;
            // The squared distance from the middle is 0 there, 1 at the middle of a side and 2 in
            // a corner. Up to 0.5 nothing changes, and from 1.6 the full strength applies, so a
            // strength of 0.35 leaves 0.65 of a corner's light.
            const float k = 1.0f - strength * Smooth(0.5f, 1.6f, dx * dx + dy * dy);
            Col& p = c.At(x, y);
            p = Scale(p, k);
        }
    }
}

void PaintTown(Canvas& c, Rng& r) {
    const float horizon = r.Range(0.58f, 0.64f);
    c.Gradient(0, horizon, {0.26f, 0.48f, 0.84f}, {0.70f, 0.83f, 0.96f});
    const float sx = c.U(r.Range(0.62f, 0.9f)), sy = c.V(r.Range(0.12f, 0.22f));
    c.Glow(sx, sy, c.L(0.45f), {1.0f, 0.95f, 0.8f}, 0.45f);
    c.Ellipse(sx, sy, c.L(0.045f), c.L(0.045f), {1.0f, 0.98f, 0.9f});
    Clouds(c, r, 5, 0.08f, 0.36f, {0.98f, 0.98f, 1.0f}, 0.85f);
    const Wave far(r, 5.0f);
    // The hills are filled down to the bottom of the picture, and the street is then painted over
    // their lower part, so no gap can open between the two.
    c.Ridge([&](float x) { return c.V(horizon) - c.L(0.06f) * (0.6f + far(x / static_cast<float>(c.w) * 2 * kPi)); },
            1.0f, {0.50f, 0.66f, 0.58f}, {0.30f, 0.42f, 0.32f});
    const float street = r.Range(0.76f, 0.8f);
    c.Gradient(street, 1.0f, {0.60f, 0.55f, 0.48f}, {0.36f, 0.32f, 0.28f});
    // Cobbles: rows of stones, staggered.
    for (float y = c.V(street); y < static_cast<float>(c.h); y += c.L(0.024f)) {
        c.Rect(0, y, static_cast<float>(c.w), y + 1.5f, {0.25f, 0.22f, 0.2f}, 0.35f);
        // From row to row the shift grows by 0.024 * 0.7 = 0.0168 of the height, about a third of
        // a stone's 0.05, so joints do not line up. Starting at -shift leaves no bare strip at the
        // left.
        const float step = c.L(0.05f), shift = std::fmod(y * 0.7f, step);
        for (float x = -shift; x < static_cast<float>(c.w); x += step) c.Rect(x, y, x + 1.5f, y + c.L(0.024f), {0.25f, 0.22f, 0.2f}, 0.3f);
    }
    static const Col kWalls[5] = {{0.93f, 0.88f, 0.76f}, {0.85f, 0.68f, 0.42f}, {0.82f, 0.52f, 0.40f},
                                  {0.88f, 0.90f, 0.88f}, {0.70f, 0.74f, 0.80f}};
    static const Col kRoofs[4] = {{0.62f, 0.20f, 0.16f}, {0.40f, 0.26f, 0.20f}, {0.34f, 0.38f, 0.46f}, {0.70f, 0.36f, 0.18f}};
    // The row starts at or a little beyond the left edge and goes on until x passes the right one.
    // The first and last house may be cut off, which the canvas's clipping allows.
    float x = -c.U(r.Range(0.0f, 0.05f));
    while (x < static_cast<float>(c.w)) {
        const float wide = c.U(r.Range(0.09f, 0.15f)), height = c.L(r.Range(0.16f, 0.3f));
        House(c, r, x, x + wide, c.V(street), height, kWalls[r.Next() % 5], kRoofs[r.Next() % 4], {0.22f, 0.30f, 0.42f},
              false);
        x += wide + c.U(r.Range(0.01f, 0.04f));
    }
    // Morning light from the sun's side.
    for (int y = 0; y < c.h; ++y)
        for (int x2 = 0; x2 < c.w; ++x2) {
            // Measured in picture widths, so the light fades out one width away from the sun. It
            // comes last because it has to tint the houses and the street as well as the sky.
            const float d = std::hypot(static_cast<float>(x2) - sx, static_cast<float>(y) - sy) / static_cast<float>(c.w);
            c.Add(x2, y, {1.0f, 0.85f, 0.6f}, 0.08f * Clamp01(1.0f - d));
        }
}

void PaintCastle(Canvas& c, Rng& r) {
    const float horizon = r.Range(0.62f, 0.68f);
    c.Gradient(0, horizon * 0.55f, {0.18f, 0.14f, 0.38f}, {0.74f, 0.40f, 0.42f});
    // Starts with the colour and at the height where the first gradient ends, so the sky shows no
    // band at the join.
    c.Gradient(horizon * 0.55f, horizon, {0.74f, 0.40f, 0.42f}, {1.0f, 0.74f, 0.42f});
    const float sx = c.U(r.Range(0.12f, 0.3f)), sy = c.V(horizon - 0.06f);
    c.Glow(sx, sy, c.L(0.6f), {1.0f, 0.6f, 0.3f}, 0.5f);
    c.Ellipse(sx, sy, c.L(0.06f), c.L(0.06f), {1.0f, 0.88f, 0.6f});
    for (int i = 0; i < 6; ++i) {
        const float cy = c.V(r.Range(0.12f, horizon - 0.12f));
        c.Ellipse(c.U(r.Range(0, 1)), cy, c.L(r.Range(0.12f, 0.3f)), c.L(r.Range(0.008f, 0.018f)), {0.95f, 0.55f, 0.55f}, 0.55f,
                  c.L(0.01f));
    }
    const Wave far(r, 4.0f), hill(r, 1.2f);
    c.Ridge([&](float x) { return c.V(horizon) - c.L(0.07f) * (0.7f + far(x / static_cast<float>(c.w) * 2 * kPi)); },
            1.0f, {0.42f, 0.28f, 0.40f}, {0.24f, 0.16f, 0.22f});
    const float cu = r.Range(0.45f, 0.65f), hillTop = horizon + 0.02f;
    // The hill's line as a parabola with its crest at cu plus a small wave. Half a picture width
    // from the crest, u * u * 4 is 1 and the ground lies 0.25 of the height lower.
    auto hillY = [&](float x) {
        const float u = x / static_cast<float>(c.w) - cu;
        return c.V(hillTop) + c.L(0.25f) * u * u * 4.0f + c.L(0.015f) * hill(x / static_cast<float>(c.w) * 2 * kPi);
    };
    // The castle, standing on the hill: curtain wall, towers, the keep.
    const Col stone = {0.22f, 0.17f, 0.24f}, lit = {0.46f, 0.30f, 0.30f}, window = {1.0f, 0.80f, 0.40f};
    // The foot lies 0.02 of the height below the crest, more than the wave's 0.015, so at the
    // middle the hill painted later buries it. The curtain wall goes down another 0.02 because the
    // ground falls away toward its ends.
    const float base = c.V(hillTop) + c.L(0.02f), cx = c.U(cu);
    const float wallW = c.L(0.42f), wallH = c.L(0.12f);
    c.Rect(cx - wallW / 2, base - wallH, cx + wallW / 2, base + c.L(0.02f), stone);
    c.Rect(cx - wallW / 2, base - wallH, cx - wallW / 2 + c.L(0.03f), base, lit, 0.5f);
    const float merlon = c.L(0.014f);
    // Steps of two merlon widths leave a gap as wide as each merlon.
    for (float x = cx - wallW / 2; x < cx + wallW / 2; x += merlon * 2) c.Rect(x, base - wallH - merlon, x + merlon, base - wallH, stone);
    const float keepW = c.L(0.14f), keepH = c.L(0.3f);
    c.Rect(cx - keepW / 2, base - keepH, cx + keepW / 2, base, stone);
    c.Rect(cx - keepW / 2, base - keepH, cx - keepW / 2 + keepW * 0.2f, base, lit, 0.45f);
    for (float x = cx - keepW / 2; x < cx + keepW / 2; x += merlon * 2) c.Rect(x, base - keepH - merlon, x + merlon, base - keepH, stone);
    // Places along the wall as shares of its width, measured from its middle. The first and last
    // are the corner towers, which are made thicker and lower than the inner two.
    const float towers[4] = {-0.5f, -0.22f, 0.22f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        const float tx = cx + towers[i] * wallW, tw = c.L(i == 0 || i == 3 ? 0.05f : 0.04f);
        const float th = c.L(i == 0 || i == 3 ? 0.2f : 0.24f);
        c.Rect(tx - tw / 2, base - th, tx + tw / 2, base, stone);
        c.Rect(tx - tw / 2, base - th, tx - tw / 2 + tw * 0.3f, base, lit, 0.45f);
        c.Triangle(tx - tw * 0.7f, base - th + 1, tx + tw * 0.7f, base - th + 1, tx, base - th - tw * 1.6f, {0.36f, 0.16f, 0.22f});
        c.Rect(tx - tw * 0.12f, base - th * 0.7f, tx + tw * 0.12f, base - th * 0.6f, window);
        c.Glow(tx, base - th * 0.65f, tw, {1.0f, 0.6f, 0.2f}, 0.3f);
    }
    for (int k = 0; k < 3; ++k) {
        const float wy = base - keepH * (0.75f - 0.22f * static_cast<float>(k));
        for (float side : {-0.25f, 0.25f}) {
            c.Rect(cx + side * keepW - c.L(0.008f), wy, cx + side * keepW + c.L(0.008f), wy + c.L(0.022f), window);
            c.Glow(cx + side * keepW, wy + c.L(0.011f), c.L(0.03f), {1.0f, 0.6f, 0.2f}, 0.25f);
        }
    }
    c.Triangle(cx - keepW * 0.1f, base - keepH - merlon, cx + keepW * 0.1f, base - keepH - merlon, cx, base - keepH - c.L(0.08f),
               stone);
    // Painted after the castle on purpose: it covers the feet of the walls, so the castle appears
    // to stand in the ground. The road has to follow it, or the hill would hide it.
    c.Ridge(hillY, 1.0f, {0.20f, 0.26f, 0.18f}, {0.08f, 0.10f, 0.08f});
    // The road up the hill.
    c.Triangle(cx - c.L(0.02f), base + c.L(0.03f), cx + c.L(0.02f), base + c.L(0.03f), c.U(cu - 0.1f), static_cast<float>(c.h),
               {0.45f, 0.36f, 0.30f}, 0.6f);
    // The other half of the road. It shares the diagonal from the top right to the bottom left
    // corner with the triangle above, and together they form a strip that widens from 0.04 of the
    // height to 0.15 of the width.
    c.Triangle(cx + c.L(0.02f), base + c.L(0.03f), c.U(cu + 0.05f), static_cast<float>(c.h), c.U(cu - 0.1f), static_cast<float>(c.h),
               {0.45f, 0.36f, 0.30f}, 0.6f);
}

void PaintForest(Canvas& c, Rng& r) {
    const float horizon = r.Range(0.5f, 0.56f);
    c.Gradient(0, horizon, {0.50f, 0.72f, 0.86f}, {0.86f, 0.93f, 0.84f});
    c.Gradient(horizon, 1.0f, {0.34f, 0.52f, 0.24f}, {0.16f, 0.30f, 0.10f});
    const float sx = c.U(r.Range(0.15f, 0.35f));
    c.Glow(sx, c.V(0.05f), c.L(0.7f), {1.0f, 0.96f, 0.8f}, 0.5f);
    const Col haze = {0.58f, 0.70f, 0.64f}, deep = {0.07f, 0.20f, 0.10f}, trunk = {0.24f, 0.16f, 0.10f};
    for (int layer = 0; layer < 4; ++layer) {
        // 0 for the farthest layer and 1 for the nearest. It moves the trees down, makes them
        // taller and turns their colour from haze to full depth, which gives the wood its
        // distance.
        const float t = static_cast<float>(layer) / 3.0f;
        const float base = c.V(horizon + 0.04f + 0.13f * t);
        const float height = c.L(0.22f + 0.22f * t);
        const Col leaves = Mix(haze, deep, t), wood = Mix(haze, trunk, t);
        const int trees = 18 - 3 * layer;
        for (int i = 0; i < trees; ++i) {
            // One tree per equal slot, placed at random within it, so there are neither large
            // holes nor a regular row. The slots run from -0.05 to 1.05 of the width so that the
            // edges are wooded too.
            const float x = c.U((static_cast<float>(i) + r.Range(0.1f, 0.9f)) / static_cast<float>(trees) * 1.1f - 0.05f);
            // Leave a clearing round the path in the nearer layers.
            if (layer >= 2 && std::fabs(x - c.U(0.5f)) < c.U(0.12f)) continue;
            // A tree left out above takes no values for its base and size, so a change to the
            // clearing also alters the trees after it and the beams.
            Tree(c, x, base + c.L(r.Range(-0.01f, 0.02f)), height * r.Range(0.8f, 1.15f), leaves, wood);
        }
    }
    // A path winding to the clearing.
    c.Triangle(c.U(0.47f), c.V(horizon + 0.12f), c.U(0.53f), c.V(horizon + 0.12f), c.U(0.3f), static_cast<float>(c.h),
               {0.62f, 0.52f, 0.36f}, 0.8f);
    c.Triangle(c.U(0.53f), c.V(horizon + 0.12f), c.U(0.72f), static_cast<float>(c.h), c.U(0.3f), static_cast<float>(c.h),
               {0.62f, 0.52f, 0.36f}, 0.8f);
    // Light falling through in slanted beams.
    const float b0 = r.Range(0, 1);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Equal along lines that move 0.45 pixels to the left per row, which slants the beams.
            // One beam follows another every 0.16 of the height, and b0 shifts them at random.
            const float s = (static_cast<float>(x) - sx + static_cast<float>(y) * 0.45f) / c.L(0.16f) + b0;
            // The sixth power narrows the broad sine into thin beams: at the middle value 0.5 only
            // about 0.016 is left, while the peak stays 1.
            const float beam = std::pow(0.5f + 0.5f * std::sin(s * 2 * kPi), 6.0f);
            c.Add(x, y, {1.0f, 0.95f, 0.7f}, 0.12f * beam * (1.0f - static_cast<float>(y) / static_cast<float>(c.h)));
        }
}

void PaintNightSky(Canvas& c, Rng& r) {
    const float horizon = r.Range(0.66f, 0.72f);
    c.Gradient(0, horizon, {0.02f, 0.03f, 0.10f}, {0.12f, 0.16f, 0.34f});
    c.Gradient(horizon, 1.0f, {0.05f, 0.06f, 0.10f}, {0.02f, 0.02f, 0.04f});
    // A faint band of the milky way, and the stars.
    const float tilt = r.Range(-0.4f, 0.4f);
    for (int y = 0; y < static_cast<int>(c.V(horizon)); ++y)
        for (int x = 0; x < c.w; ++x) {
            // The distance above or below the tilted centre line of the band, in units of 0.08 of
            // the height. The light falls off as a bell curve, with about 0.37 of it left at a
            // distance of 1.
            const float d = (static_cast<float>(y) - c.V(0.3f) - (static_cast<float>(x) - c.U(0.5f)) * tilt) / c.L(0.08f);
            c.Add(x, y, {0.35f, 0.35f, 0.5f}, 0.15f * std::exp(-d * d));
        }
    // The count follows the area, so the sky is equally dense at any size: 1280 by 720 gives 354
    // stars.
    const int stars = static_cast<int>(static_cast<float>(c.w) * static_cast<float>(c.h) / 2600.0f);
    for (int i = 0; i < stars; ++i) {
        const float x = c.U(r.Range(0, 1)), y = c.V(r.Range(0, horizon));
        // The lower limit of 0.6 pixels keeps stars visible in small pictures, where 0.0012 of the
        // height would be far less.
        const float b = r.Range(0.3f, 1.0f), size = std::max(0.6f, c.L(0.0012f) * r.Range(0.8f, 2.2f));
        c.Ellipse(x, y, size, size, {0.9f, 0.92f, 1.0f}, b, 0.8f);
        // With brightness spread evenly over 0.3 to 1, about one star in ten passes this limit and
        // gets a halo.
        if (b > 0.93f) c.Glow(x, y, size * 6, {0.7f, 0.75f, 1.0f}, 0.4f);
    }
    const float mx = c.U(r.Range(0.6f, 0.85f)), my = c.V(r.Range(0.14f, 0.26f)), mr = c.L(0.06f);
    c.Glow(mx, my, mr * 6, {0.6f, 0.65f, 0.8f}, 0.35f);
    c.Ellipse(mx, my, mr, mr, {0.94f, 0.93f, 0.84f});
    for (int k = 0; k < 4; ++k)
        c.Ellipse(mx + mr * r.Range(-0.5f, 0.5f), my + mr * r.Range(-0.5f, 0.5f), mr * r.Range(0.1f, 0.22f),
                  mr * r.Range(0.1f, 0.22f), {0.78f, 0.77f, 0.70f}, 0.7f, 2.0f);
    const Wave far(r, 3.0f), near(r, 5.0f);
    c.Ridge([&](float x) { return c.V(horizon) - c.L(0.16f) * (0.7f + far(x / static_cast<float>(c.w) * 2 * kPi)); },
            1.0f, {0.08f, 0.09f, 0.18f}, {0.04f, 0.05f, 0.10f});
    c.Ridge([&](float x) { return c.V(horizon + 0.04f) - c.L(0.07f) * (0.6f + near(x / static_cast<float>(c.w) * 2 * kPi)); },
            1.0f, {0.04f, 0.05f, 0.09f}, {0.02f, 0.02f, 0.04f});
    // A village below, its windows lit.
    float x = c.U(r.Range(0.05f, 0.3f));
    // The village stands well below both ridge lines, on land already painted. The houses must
    // come after the ridges, which would otherwise cover them.
    const float end = x + c.U(r.Range(0.35f, 0.5f)), base = c.V(horizon + 0.16f);
    while (x < end) {
        const float wide = c.U(r.Range(0.04f, 0.07f));
        House(c, r, x, x + wide, base, c.L(r.Range(0.07f, 0.12f)), {0.07f, 0.07f, 0.11f}, {0.05f, 0.05f, 0.08f},
              {0.05f, 0.06f, 0.1f}, true);
        x += wide + c.U(r.Range(0.005f, 0.02f));
    }
}

void PaintSea(Canvas& c, Rng& r) {
    const float horizon = r.Range(0.48f, 0.54f), shore = r.Range(0.8f, 0.86f);
    c.Gradient(0, horizon, {0.30f, 0.56f, 0.88f}, {0.96f, 0.84f, 0.68f});
    const float sx = c.U(r.Range(0.35f, 0.6f)), sy = c.V(horizon - 0.1f);
    c.Glow(sx, sy, c.L(0.55f), {1.0f, 0.85f, 0.6f}, 0.5f);
    c.Ellipse(sx, sy, c.L(0.05f), c.L(0.05f), {1.0f, 0.96f, 0.82f});
    Clouds(c, r, 4, 0.06f, horizon - 0.2f, {1.0f, 0.96f, 0.94f}, 0.7f);
    // The water reaches 0.03 below the shore, more than the 0.012 by which the beach's line
    // swings, so the beach painted later leaves no unpainted gap.
    c.Gradient(horizon, shore + 0.03f, {0.16f, 0.36f, 0.56f}, {0.10f, 0.46f, 0.58f});
    // Waves: thin bright lines, closer together toward the horizon, and the
    // sun's glitter on the water below it.
    for (int y = static_cast<int>(c.V(horizon)); y < static_cast<int>(c.V(shore)); ++y) {
        const float depth = (static_cast<float>(y) - c.V(horizon)) / (c.V(shore) - c.V(horizon));
        // Falls from 0.8 at the horizon to about 0.038 at the shore, so the ripples are short in
        // the distance and long close by.
        const float freq = 0.04f / (0.05f + depth);
        for (int x = 0; x < c.w; ++x) {
            // The product of two sines with different steps in x and y breaks up the regular
            // pattern, and only its peaks above 0.55 become bright lines.
            const float s = std::sin(static_cast<float>(x) * freq * 0.3f + static_cast<float>(y) * 1.7f) *
                            std::sin(static_cast<float>(x) * freq * 0.11f - static_cast<float>(y) * 0.9f);
            c.Add(x, y, {0.6f, 0.75f, 0.8f}, 0.18f * std::max(0.0f, s - 0.55f) * 2.2f);
            // The glitter's half width grows from 0.04 of the height at the horizon to 0.24 at the
            // shore. It uses a lower threshold on s than the waves, so it sparkles more densely.
            const float off = std::fabs(static_cast<float>(x) - sx) / (c.L(0.04f) + c.L(0.2f) * depth);
            if (off < 1.0f) c.Add(x, y, {1.0f, 0.9f, 0.6f}, 0.5f * (1.0f - off) * std::max(0.0f, s + 0.2f));
        }
    }
    // The beach, with the wet line and the foam.
    const Wave edge(r, 6.0f);
    c.Ridge([&](float x) { return c.V(shore) + c.L(0.012f) * edge(x / static_cast<float>(c.w) * 2 * kPi); }, 1.0f,
            {0.80f, 0.72f, 0.56f}, {0.92f, 0.84f, 0.64f});
    // The foam uses the same Wave as the beach, 0.004 of the height further up, so it follows the
    // water's edge. It ends at a fixed height and thus varies in thickness, and it must come after
    // the beach to show on the sand.
    c.Ridge([&](float x) { return c.V(shore) - c.L(0.004f) + c.L(0.012f) * edge(x / static_cast<float>(c.w) * 2 * kPi); },
            shore + 0.006f, {0.95f, 0.97f, 1.0f}, {0.95f, 0.97f, 1.0f});
    // A cliff at one side with a lighthouse.
    const bool right = (r.Next() & 1) != 0;
    const float foot = right ? c.U(0.78f) : c.U(0.22f), top = c.V(horizon - 0.12f);
    // Two pixels beyond the picture's side, so that the cliff's smoothed outer edge falls outside
    // and no bright seam is seen.
    const float farSide = right ? static_cast<float>(c.w) + 2 : -2.0f;
    c.Triangle(foot, c.V(shore + 0.02f), farSide, c.V(shore + 0.02f), farSide, top, {0.36f, 0.30f, 0.28f});
    const float ledge = right ? c.U(0.86f) : c.U(0.14f);
    c.Triangle(ledge, top + c.L(0.01f), farSide, top, farSide, c.V(shore), {0.36f, 0.30f, 0.28f});
    // On the left side farSide is smaller than ledge, and Rect paints nothing if its sides are the
    // wrong way round.
    c.Rect(std::min(ledge, farSide), top, std::max(ledge, farSide), top + c.L(0.012f), {0.30f, 0.42f, 0.22f});
    const float lx = (ledge + farSide) / 2 + (right ? -1.0f : 1.0f) * c.U(0.02f), lw = c.L(0.035f), lh = c.L(0.22f);
    // The bands are stacked from the bottom up, even ones white and odd ones red, so the tower
    // begins and ends in white.
    for (int k = 0; k < 5; ++k)
        c.Rect(lx - lw / 2, top - lh * static_cast<float>(k + 1) / 5, lx + lw / 2, top - lh * static_cast<float>(k) / 5,
               k % 2 ? Col{0.78f, 0.18f, 0.16f} : Col{0.95f, 0.95f, 0.92f});
    c.Rect(lx - lw * 0.6f, top - lh - c.L(0.03f), lx + lw * 0.6f, top - lh, {0.95f, 0.9f, 0.6f});
    c.Triangle(lx - lw * 0.75f, top - lh - c.L(0.03f), lx + lw * 0.75f, top - lh - c.L(0.03f), lx, top - lh - c.L(0.07f),
               {0.2f, 0.2f, 0.24f});
    c.Glow(lx, top - lh - c.L(0.015f), c.L(0.12f), {1.0f, 0.9f, 0.5f}, 0.45f);
}

void PaintInterior(Canvas& c, Rng& r) {
    const float floorTop = r.Range(0.64f, 0.68f);
    const Col wall = {0.66f, 0.50f, 0.36f};
    c.Gradient(0, floorTop, Scale(wall, 0.7f), wall);
    // The ceiling's beams and the panelling.
    c.Rect(0, 0, static_cast<float>(c.w), c.V(0.05f), {0.26f, 0.17f, 0.11f});
    const float panel = c.V(floorTop - 0.2f);
    c.Rect(0, panel, static_cast<float>(c.w), c.V(floorTop), {0.40f, 0.26f, 0.16f});
    c.Rect(0, panel, static_cast<float>(c.w), panel + c.L(0.012f), {0.30f, 0.19f, 0.11f});
    for (float x = c.U(0.03f); x < static_cast<float>(c.w); x += c.U(0.08f))
        c.Rect(x, panel + c.L(0.03f), x + c.U(0.06f), c.V(floorTop) - c.L(0.03f), {0.46f, 0.31f, 0.19f});
    // The floor: boards running toward the far wall.
    const float vx = c.U(0.5f), vy = c.V(floorTop - 0.45f);
    for (int y = static_cast<int>(c.V(floorTop)); y < c.h; ++y) {
        const float t = (static_cast<float>(y) - c.V(floorTop)) / (static_cast<float>(c.h) - c.V(floorTop));
        const Col wood = Mix({0.44f, 0.30f, 0.18f}, {0.56f, 0.38f, 0.22f}, t);
        for (int x = 0; x < c.w; ++x) {
            // s is constant along lines through that point, and a new board starts at each whole
            // number. In a picture 720 high a board is about 46 pixels wide at the far wall, and
            // with the floor at 0.66 about 81 at the bottom.
            const float s = (static_cast<float>(x) - vx) / (static_cast<float>(y) - vy) * 7.0f;
            // The distance to the nearest whole number, hence to the nearest seam; the boards are
            // darkened where it is below 0.04.
            const float seam = std::fabs(s - std::round(s));
            c.At(x, y) = Scale(wood, seam < 0.04f ? 0.7f : 1.0f - 0.05f * std::fabs(std::sin(s * 9.1f)));
        }
    }
    // The window, its light and the pool it throws on the floor.
    const bool left = (r.Next() & 1) != 0;
    // The side is chosen once: the tapestry below takes the other one, and the light on the floor
    // is shifted from the window toward the middle of the room.
    const float wx0 = c.U(left ? 0.12f : 0.62f), wx1 = wx0 + c.U(0.24f), wy0 = c.V(0.12f), wy1 = c.V(0.46f);
    c.Rect(wx0 - c.L(0.02f), wy0 - c.L(0.02f), wx1 + c.L(0.02f), wy1 + c.L(0.025f), {0.30f, 0.20f, 0.12f});
    // The panes are written with At, without clipping, which works because the window's fractions
    // lie within the picture on either side.
    for (int y = static_cast<int>(wy0); y < static_cast<int>(wy1); ++y)
        for (int x = static_cast<int>(wx0); x < static_cast<int>(wx1); ++x)
            c.At(x, y) = Mix({0.50f, 0.72f, 0.95f}, {0.92f, 0.95f, 0.98f}, (static_cast<float>(y) - wy0) / (wy1 - wy0));
    c.Rect((wx0 + wx1) / 2 - c.L(0.006f), wy0, (wx0 + wx1) / 2 + c.L(0.006f), wy1, {0.30f, 0.20f, 0.12f});
    c.Rect(wx0, (wy0 + wy1) / 2 - c.L(0.006f), wx1, (wy0 + wy1) / 2 + c.L(0.006f), {0.30f, 0.20f, 0.12f});
    c.Glow((wx0 + wx1) / 2, (wy0 + wy1) / 2, c.L(0.5f), {1.0f, 0.95f, 0.8f}, 0.3f);
    const float shift = left ? c.U(0.12f) : -c.U(0.12f);
    const float py0 = c.V(floorTop + 0.08f), py1 = c.V(0.95f);
    // Two triangles sharing a diagonal form the pool of light. Its upper edge is moved by half the
    // shift and its lower edge by all of it, which gives the slant.
    c.Triangle(wx0 + shift * 0.5f, py0, wx1 + shift * 0.5f, py0, wx1 + shift, py1, {1.0f, 0.93f, 0.75f}, 0.22f);
    c.Triangle(wx0 + shift * 0.5f, py0, wx1 + shift, py1, wx0 + shift, py1, {1.0f, 0.93f, 0.75f}, 0.22f);
    // A tapestry on the other side, a table with a candle.
    const float tx0 = c.U(left ? 0.66f : 0.14f), tx1 = tx0 + c.U(0.16f);
    c.Rect(tx0 - c.L(0.01f), c.V(0.1f) - c.L(0.01f), tx1 + c.L(0.01f), c.V(0.4f) + c.L(0.01f), {0.80f, 0.62f, 0.22f});
    c.Rect(tx0, c.V(0.1f), tx1, c.V(0.4f), {0.55f, 0.10f, 0.12f});
    c.Triangle(tx0 + c.U(0.03f), c.V(0.3f), tx1 - c.U(0.03f), c.V(0.3f), (tx0 + tx1) / 2, c.V(0.15f), {0.85f, 0.68f, 0.25f});
    const float bx = c.U(r.Range(0.4f, 0.6f)), bw = c.U(0.16f), by = c.V(floorTop + 0.06f);
    c.Rect(bx - bw / 2, by, bx + bw / 2, by + c.L(0.025f), {0.30f, 0.18f, 0.10f});
    c.Rect(bx - bw / 2 + c.L(0.01f), by, bx - bw / 2 + c.L(0.025f), by + c.L(0.14f), {0.24f, 0.14f, 0.08f});
    c.Rect(bx + bw / 2 - c.L(0.025f), by, bx + bw / 2 - c.L(0.01f), by + c.L(0.14f), {0.24f, 0.14f, 0.08f});
    c.Rect(bx - c.L(0.006f), by - c.L(0.05f), bx + c.L(0.006f), by, {0.95f, 0.92f, 0.85f});
    c.Ellipse(bx, by - c.L(0.06f), c.L(0.006f), c.L(0.013f), {1.0f, 0.85f, 0.4f});
    c.Glow(bx, by - c.L(0.06f), c.L(0.18f), {1.0f, 0.7f, 0.3f}, 0.35f);
}

}  // namespace

const char* SceneKindName(SceneKind kind) {
    // The kind's value is the index, so the names must stay in the order of the enumeration. The
    // remainder keeps a value past the end inside the table.
    static const char* const kNames[kSceneKinds] = {"town", "castle", "forest", "night sky", "sea", "interior"};
    return kNames[static_cast<int>(kind) % kSceneKinds];
}

// The 32-bit FNV-1a hash: XOR with the byte, then multiply, wrapping at 2^32. Any change to it
// gives pictures a new seed and thus a new look. An empty name returns the starting value.
uint32_t SceneSeed(std::string_view pictureName) {
    uint32_t h = 2166136261u;
    // The cast keeps a char above 127 from being extended with sign bits, so the hash does not
    // depend on whether char is signed.
    for (char ch : pictureName) h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
    return h;
}

SceneKind SceneKindOf(std::string_view pictureName) {
    // Only the part after the last slash counts, so a folder's name cannot decide the kind.
    const size_t slash = pictureName.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? pictureName : pictureName.substr(slash + 1);
    // Words that say what a picture shows, then the classes' own places.
    static const struct {
        const char* word;
        SceneKind kind;
    } kWords[] = {
        {"town", SceneKind::Town},         {"castle", SceneKind::Castle},    {"forest", SceneKind::Forest},
        {"night", SceneKind::NightSky},    {"sea", SceneKind::Sea},          {"room", SceneKind::Interior},
        {"yusya", SceneKind::Castle},      {"hero", SceneKind::Town},        {"hime", SceneKind::Interior},
        {"assassin", SceneKind::NightSky}, {"souryo", SceneKind::Forest},    {"wizard", SceneKind::NightSky},
        {"dancer", SceneKind::Interior},   {"captain", SceneKind::Sea},      {"gunner", SceneKind::Town},
        {"dwarf", SceneKind::Forest},      {"dnight", SceneKind::Castle},    {"odile", SceneKind::Sea},
    };
    // The words are tried in the table's order and the first one found anywhere in the name wins,
    // so a name with both "sea" and "town" becomes a town. Capital letters do not match.
    for (const auto& w : kWords)
        if (name.find(w.word) != std::string_view::npos) return w.kind;
    // A numbered picture takes the kinds in turn.
    int number = -1;
    // All digits are joined into one number, wherever they stand: "a2_14" gives 214. The -1 marks
    // a name without digits, as 0 is a proper number.
    for (char ch : name)
        if (ch >= '0' && ch <= '9') number = (number < 0 ? 0 : number * 10) + (ch - '0');
    if (number >= 0) return static_cast<SceneKind>(number % kSceneKinds);
    // With neither a word nor a digit the hash picks the kind, so the same name keeps its kind
    // from run to run.
    return static_cast<SceneKind>(SceneSeed(name) % kSceneKinds);
}

Picture PaintScene(SceneKind kind, uint32_t width, uint32_t height, uint32_t seed) {
    // A size of 0 becomes 1 here so that the painters have a pixel to work on and do not divide by
    // zero. The picture returned still has the size asked for.
    Canvas c(static_cast<int>(std::max(width, 1u)), static_cast<int>(std::max(height, 1u)));
    Rng r(seed);
    switch (kind) {
        case SceneKind::Town: PaintTown(c, r); break;
        case SceneKind::Castle: PaintCastle(c, r); break;
        case SceneKind::Forest: PaintForest(c, r); break;
        case SceneKind::NightSky: PaintNightSky(c, r); break;
        case SceneKind::Sea: PaintSea(c, r); break;
        case SceneKind::Interior: PaintInterior(c, r); break;
    }
    // Runs after the painter so that it darkens the finished scene. The corners keep 0.8 of their
    // light at night and 0.65 otherwise.
    Vignette(c, kind == SceneKind::NightSky ? 0.2f : 0.35f);
    Picture p(width, height, 0xFF000000u);
    // Clamping comes first because added light may exceed 1 and would spill into the neighbouring
    // channel's bits. Rounding makes 0.5 become 128.
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0f)); };
    // Canvas and picture both store the top row first, so one index serves both.
    for (size_t i = 0; i < p.argb.size(); ++i) {
        const Col& k = c.px[i];
        p.argb[i] = 0xFF000000u | byte(k.r) << 16 | byte(k.g) << 8 | byte(k.b);
    }
    return p;
}

// Each target pixel is the mean of the block of source pixels it stands for. An empty source gives
// a plain opaque black picture.
Picture ShrinkPicture(const Picture& source, uint32_t width, uint32_t height) {
    Picture p(width, height, 0xFF000000u);
    if (source.width == 0 || source.height == 0) return p;
    for (uint32_t y = 0; y < height; ++y) {
        // Each block ends where the next one begins: 10 rows shrunk to 4 give 0-1, 2-4, 5-6 and
        // 7-9. When enlarging, both ends can be equal, and the max then takes one row, which keeps
        // n below from being 0.
        const uint32_t y0 = y * source.height / height, y1 = std::max(y0 + 1, (y + 1) * source.height / height);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t x0 = x * source.width / width, x1 = std::max(x0 + 1, (x + 1) * source.width / width);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy)
                for (uint32_t sx = x0; sx < x1; ++sx) {
                    const uint32_t c = source.At(sx, sy);
                    // The four bytes are summed apart, alpha included, in 64 bits so that large
                    // blocks do not overflow.
                    for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 255u;
                }
            const uint64_t n = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
            uint32_t out = 0;
            // Adding half of n rounds to the nearest value: a sum of 10 over 4 pixels gives 12 / 4
            // = 3, where plain division would give 2.
            for (int k = 0; k < 4; ++k) out |= static_cast<uint32_t>((sum[k] + n / 2) / n) << (8 * k);
            p.argb[static_cast<size_t>(y) * width + x] = out;
        }
    }
    return p;
}

}  // namespace kit
