/*
 * Builds the main menu's layout in memory: pictures, entries, animations and effects. The small
 * helpers each draw one picture or fill one entry or animation, and MakeMainMenuLayout puts their
 * results into numbered slots. From then on everything refers to everything else by number:
 * entries name pictures, effects name entries and animations. Moving a slot therefore means
 * changing each place that uses its number.
 */
#include "tools/kit/MainMenuArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/kit/TypeFace.h"

namespace kit {

namespace {

constexpr float kPi = 3.14159265f;

// Each channel is capped at 255 so that an overshoot cannot spill into the channel above it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    auto c = [](uint32_t v) { return std::min<uint32_t>(v, 255); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Smooth value noise from a fixed lattice, so the pictures are the same on
// every build.
float Lattice(int x, int y, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so the mix gives the same bits on every compiler.
    // The low 16 bits of the result are scaled to 0 to 1.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Blends the four lattice corners around the point. Corners are taken modulo period, so the noise
// repeats after period cells: with period 4, corner 4 reads corner 0 again. Adding period before
// the second modulo is needed because % keeps the sign of a negative coordinate.
float Noise(float x, float y, int period, uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [&](int i, int j) { return Lattice(((i % period) + period) % period, ((j % period) + period) % period, seed); };
    // The smoothstep weights have zero slope at 0 and 1, which keeps the cell edges from showing
    // as creases.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

Picture CloudPicture() {
    constexpr uint32_t kSize = 256;
    Picture p(kSize, kSize, 0);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            float v = 0, amp = 0.5f;
            // Sums four octaves of 4, 8, 16 and 32 cells, weighted 0.5, 0.25, 0.125 and 0.0625, so
            // v stays within 0 to 0.9375. cells is also passed as the period, which makes the
            // picture tile without a seam.
            for (int o = 0, cells = 4; o < 4; ++o, cells *= 2, amp *= 0.5f)
                v += amp * Noise(static_cast<float>(x) * cells / kSize, static_cast<float>(y) * cells / kSize, cells,
                                 17u + static_cast<uint32_t>(o));
            // Raises the contrast: noise up to 0.35 becomes 0, noise above about 0.906 becomes 1,
            // and 0.6 becomes 0.45.
            const float c = std::clamp((v - 0.35f) * 1.8f, 0.0f, 1.0f);
            const uint32_t l = static_cast<uint32_t>(c * 255.0f);
            p.argb[y * kSize + x] = Argb(255, l, l, std::min<uint32_t>(255, l + 20));
        }
    return p;
}

// A grey wave across (horizontal) or down (vertical) the picture.
Picture WavePicture(bool vertical) {
    constexpr uint32_t kSize = 64;
    Picture p(kSize, kSize, 0);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const float t = static_cast<float>(vertical ? y : x) / kSize;
            // One and three whole cycles fit across the picture, so the wave meets itself when
            // tiled. The clamp guards the conversion to an unsigned level.
            const float v = 0.5f + 0.35f * std::sin(2 * kPi * t) + 0.15f * std::sin(6 * kPi * t + 1.0f);
            const uint32_t l = static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
            p.argb[y * kSize + x] = Argb(255, l, l, l);
        }
    return p;
}

Picture TitlePlate() {
    Picture p(480, 72, Argb(200, 16, 28, 64));
    p.FillRect(0, 0, 480, 3, Argb(255, 200, 160, 60));
    p.FillRect(0, 69, 480, 3, Argb(255, 200, 160, 60));
    // The game's name: one pack serves every language, and the name reads
    // alike in all of them.
    const TypeFace face(FontStyle::Bold, 40);
    p.DrawTextCentered(face, "KARVELUND", 240, 36, 0xFFFFFFFFu);
    return p;
}

// A light band sweeping across the plate: frame k of n.
Picture Glint(int k, int n) {
    Picture p(256, 64, 0);
    // The centre runs from -40 to 296, which is 48 a frame for n = 8. Frame 0 is blank, as the
    // band reaches just 24 to each side. The max avoids a division by zero when n is 1.
    const float centre = -40.0f + (336.0f * static_cast<float>(k)) / static_cast<float>(std::max(1, n - 1));
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // Adding 0.4 of y slants the band: each row down shifts it 0.4 pixels to the left.
            const float d = std::fabs(static_cast<float>(x) + static_cast<float>(y) * 0.4f - centre);
            const float a = std::clamp(1.0f - d / 24.0f, 0.0f, 1.0f) * 0.7f;
            p.argb[y * 256 + x] = Argb(static_cast<uint32_t>(a * 255.0f), 255, 240, 200);
        }
    return p;
}

// A diamond emblem; the frames turn its inner lozenge.
Picture Emblem(int frame, uint32_t r, uint32_t g, uint32_t b) {
    Picture p(64, 64, 0);
    // Each frame step turns the lozenge by 30 degrees.
    const float angle = static_cast<float>(frame) * kPi / 6.0f;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = static_cast<float>(x) - 31.5f, dy = static_cast<float>(y) - 31.5f;
            const float outer = std::fabs(dx) + std::fabs(dy);
            const float rx = dx * std::cos(angle) - dy * std::sin(angle), ry = dx * std::sin(angle) + dy * std::cos(angle);
            // The unequal weights stretch the shape to about 7.8 by 23.3 from its centre; an even
            // diamond would look the same after a quarter turn. It is tested first because it lies
            // on top of the coloured body.
            const float inner = std::fabs(rx) * 1.8f + std::fabs(ry) * 0.6f;
            if (inner < 14.0f) p.argb[static_cast<size_t>(y * 64 + x)] = Argb(255, 255, 250, 220);
            else if (outer < 30.0f) p.argb[static_cast<size_t>(y * 64 + x)] = Argb(255, r, g, b);
            else if (outer < 32.0f) p.argb[static_cast<size_t>(y * 64 + x)] = Argb(255, 255, 255, 255);
        }
    return p;
}

Picture Arrow(bool right) {
    Picture p(32, 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Mirroring x lets one test draw both directions. The half-height shrinks from 13 at
            // ax = 6 to 1 at the tip, ax = 26.
            const int ax = right ? x : 31 - x;
            if (ax >= 6 && ax <= 26 && std::abs(y - 16) <= (26 - ax) * 0.6f + 1)
                p.argb[static_cast<size_t>(y * 32 + x)] = Argb(255, 240, 200, 90);
        }
    return p;
}

// The highlight bar: gold, fading out towards both ends.
Picture HighlightBar() {
    Picture p(64, 36, 0);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) {
            // Opacity ramps up over 5 pixels from the ends and 4 from the top and bottom; the
            // smaller ramp wins.
            const float ex = std::min(x, 63 - x) / 5.0f, ey = std::min(y, 35 - y) / 4.0f;
            const float a = std::clamp(std::min(ex, ey), 0.0f, 1.0f);
            p.argb[static_cast<size_t>(y * 64 + x)] = Argb(static_cast<uint32_t>(a * 230.0f), 210, 140, 30);
        }
    return p;
}

// The row plate; frames 1 to 5 carry a light band across it.
Picture Plate(int shine) {
    Picture p(320, 40, Argb(150, 10, 20, 60));
    p.FillRect(0, 0, 320, 2, Argb(255, 90, 130, 220));
    p.FillRect(0, 38, 320, 2, Argb(255, 90, 130, 220));
    if (shine > 0) {
        // Frames 1 to 5 centre the band at 32, 96, 160, 224 and 288. Its colour is added to the
        // plate's own, so it fades into the plate at both sides, and rows 2 to 37 leave the border
        // lines alone.
        const int centre = shine * 64 - 32;
        for (int y = 2; y < 38; ++y)
            for (int x = std::max(0, centre - 20); x < std::min(320, centre + 20); ++x) {
                const float a = 1.0f - std::fabs(static_cast<float>(x - centre)) / 20.0f;
                p.argb[static_cast<size_t>(y * 320 + x)] = Argb(150 + static_cast<uint32_t>(a * 80.0f),
                                                                10 + static_cast<uint32_t>(a * 120.0f),
                                                                20 + static_cast<uint32_t>(a * 140.0f),
                                                                60 + static_cast<uint32_t>(a * 180.0f));
            }
    }
    return p;
}

MenuSpriteItem At(float x, float y, int32_t picture, int32_t priority) {
    MenuSpriteItem item = DefaultMenuItem();
    item.x = x, item.y = y;
    item.picture = picture;
    item.priority = priority;
    return item;
}

// Keeps a slot occupied without showing it. A caller may still set its position, which the menu
// can use as a reference.
MenuSpriteItem Hidden() {
    MenuSpriteItem item = DefaultMenuItem();
    item.visible = 0;
    item.priority = 1000;
    return item;
}

MenuLayoutAnim Color(std::vector<MenuAnimKey4> keys) {
    MenuLayoutAnim a;
    a.color = std::move(keys);
    return a;
}

}  // namespace

MenuLayout MakeMainMenuLayout() {
    MenuLayout layout;
    // Slots not assigned below (6, 8 and 23 to 30) stay blank 8 by 8 pictures, so the later
    // numbers do not shift.
    std::vector<Picture> pictures(37, Picture(8, 8, 0));
    pictures[0] = CloudPicture();
    pictures[1] = WavePicture(false);
    pictures[2] = WavePicture(true);
    pictures[3] = TitlePlate();
    pictures[4] = Arrow(false);
    pictures[5] = Arrow(true);
    pictures[7] = HighlightBar();
    for (int k = 0; k < 8; ++k) pictures[static_cast<size_t>(9 + k)] = Glint(k, 8);
    for (int k = 0; k < 3; ++k) {
        pictures[static_cast<size_t>(17 + k)] = Emblem(k, 40, 90, 200);
        // Frames 0, 2 and 4 make this emblem turn 60 degrees a step, against 30 for the first one.
        pictures[static_cast<size_t>(20 + k)] = Emblem(k * 2, 180, 50, 60);
    }
    for (int k = 0; k < 6; ++k) pictures[static_cast<size_t>(31 + k)] = Plate(k);
    for (const Picture& p : pictures) layout.pictures.push_back(p.ToDds());

    // Entries 6 to 9 sit 37.6 below where they show: the game moves them up
    // by the whole part of entry 6's distance below entry 5.
    constexpr float kLift = 37.6f;
    std::vector<MenuSpriteItem>& items = layout.items;
    // All slots start hidden, and those not replaced below, such as 3, 7 and 59 to 88, remain so.
    items.assign(kMainMenuEntries, Hidden());
    items[0] = At(640, 110, 3, 1050);
    items[1] = At(330, 110, 17, 1060);
    items[2] = At(950, 110, 20, 1060);
    items[4] = At(200, 560, 4, 1070);
    items[5] = Hidden();
    // Hidden, but its height is what entry 6 is measured against: 597.6 - 560 gives 37.6, the
    // whole part 37 is taken off, and entry 6 shows at 560.6.
    items[5].y = 560.0f;
    items[6] = At(1080, 560 + kLift, 5, 1070);
    items[8] = Hidden();
    items[8].y = 560 + kLift;
    items[9] = At(640, 110 + kLift, 9, 1055);
    items[9].blend = 1;  // additive glint
    // Rows 0 to 5 fill the left column and 6 to 10 the right, where the row count starts over: k =
    // 7 lands at x 720, y 300. Each row owns four entries, in blocks starting at 15, 26, 37 and
    // 48. The blocks are exactly 11 long, so a twelfth row would overwrite the next block.
    for (int k = 0; k < 11; ++k) {
        const bool right = k >= 6;
        const float x = right ? kMainMenuRightColumn : kMainMenuLeftColumn;
        const float y = kMainMenuFirstRowY + kMainMenuRowStep * static_cast<float>(right ? k - 6 : k);
        // The label: no picture, only its text.
        MenuSpriteItem label = DefaultMenuItem();
        label.x = x, label.y = y;
        label.priority = 1300;
        label.label[0] = kMainMenuLabelScale;
        items[static_cast<size_t>(15 + k)] = label;
        // The plate behind the current row, and its highlight bar.
        // The label's letters hang below its line; the plate and the bar sit
        // on their middle.
        items[static_cast<size_t>(26 + k)] = At(x + 140.0f, y + kMainMenuGlyphMiddle, 31, 1100);
        items[static_cast<size_t>(37 + k)] = At(x + 32.0f, y + kMainMenuGlyphMiddle, 7, 1200);
        // Markers the language shift moves with the rows; not shown.
        MenuSpriteItem marker = Hidden();
        marker.x = x, marker.y = y;
        items[static_cast<size_t>(48 + k)] = marker;
    }

    // 0 fade in, 1 slide in from the left, 2 fade out, 3 plate opens, 4 hold,
    // 5 quick fade out, 6 one turn in 240 frames, 7 bar off, 8 bar pulse.
    layout.anims.resize(9);
    layout.anims[0] = Color({{0, 1, 1, 1, 0, 0}, {20, 1, 1, 1, 1, 0}});
    layout.anims[1].position = {{0, -160, 0, 0, 0}, {20, 0, 0, 0, 7}};
    layout.anims[1].color = {{0, 1, 1, 1, 0, 0}, {20, 1, 1, 1, 1, 0}};
    layout.anims[2] = Color({{0, 1, 1, 1, 1, 0}, {20, 1, 1, 1, 0, 0}});
    // pairs[0] is the scale track and pairs[1] the rotation track, so this grows the first scale
    // factor from 0.6 to 1 in 8 frames.
    layout.anims[3].pairs[0] = {{0, 0.6f, 1.0f, 0}, {8, 1.0f, 1.0f, 7}};
    layout.anims[4] = Color({{0, 1, 1, 1, 1, 0}});
    layout.anims[5] = Color({{0, 1, 1, 1, 1, 0}, {10, 1, 1, 1, 0, 0}});
    layout.anims[6].pairs[1] = {{0, 0, 0, 0}, {240, 360, 0, 0}};
    layout.anims[7] = Color({{0, 1, 1, 1, 1, 0}, {6, 1, 1, 1, 0, 0}});
    // Starts and ends at alpha 0.7, so a repeat has no jump.
    layout.anims[8] = Color({{0, 1, 1, 1, 0.7f, 0}, {30, 1, 1, 1, 1.0f, 2}, {60, 1, 1, 1, 0.7f, 2}});

    auto step = [](uint32_t anim, int32_t delay, uint32_t hide) { return MenuSpriteStep{anim, delay, hide, 1.0f, 0}; };
    // effects[1] is left empty, which keeps the numbers of the later effects in place.
    layout.effects.resize(5);
    for (uint32_t i : {0u, 1u, 2u, 9u}) layout.effects[0].push_back({i, {step(0, 0, 1)}});
    // k % 6 staggers the rows within a column: delays 0, 2, 4 up to 10 on the left and 0 to 8 on
    // the right, so both columns start together.
    for (uint32_t k = 0; k < 11; ++k) layout.effects[0].push_back({15 + k, {step(1, static_cast<int32_t>(2 * (k % 6)), 1)}});
    for (uint32_t i : {0u, 1u, 2u, 9u}) layout.effects[2].push_back({i, {step(2, 0, 0)}});
    for (uint32_t k = 0; k < 11; ++k) layout.effects[2].push_back({15 + k, {step(2, 0, 0)}});
    for (uint32_t i : {4u, 6u}) layout.effects[3].push_back({i, {step(0, 0, 1)}});
    layout.effects[4].push_back({0, {step(4, 0, 0)}});
    return layout;
}

}  // namespace kit
