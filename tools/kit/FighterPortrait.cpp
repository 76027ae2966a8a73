/*
 * Builds a fighter's bust from flat ellipses, rectangles and spikes laid down strictly from back
 * to front. Put overwrites the pixel without blending, so a later shape hides whatever it covers
 * and the order of the calls is what gives depth. Shapes are given as fractions of the box and
 * turned into pixels inside Bust, which lets one set of numbers serve a box of another size.
 * PaintFighterPortrait fixes a head centre and two radii first; face, hair and headgear are
 * multiples of these and follow the head when its size changes.
 */
#include "tools/kit/FighterPortrait.h"

#include <algorithm>
#include <cmath>

#include "tools/kit/FighterLooks.h"

namespace kit {

namespace {

// Scales the three colour channels separately, caps each at 255 and forces alpha to 0xFF. For
// example 0x804020 at 1.3 gives 166, 83 and 41, that is 0xFFA65329. The factor must not be
// negative, as the result is cast to an unsigned type.
uint32_t PortraitShade(uint32_t rgb, float f) {
    const auto c = [&](int shift) {
        return static_cast<uint32_t>(std::min(255.0f, static_cast<float>((rgb >> shift) & 0xFF) * f)) << shift;
    };
    return 0xFF000000u | c(16) | c(8) | c(0);
}

// The painter of one box: shapes in units of the box (0..1 across and down).
struct Bust {
    Picture& p;
    int x, y, w, h;

    void Put(int px, int py, uint32_t c) const {
        // Many shapes overhang the box on purpose, such as shoulders centred below its lower edge,
        // and this test trims them. The right and bottom edges are exclusive.
        if (px < x || py < y || px >= x + w || py >= y + h) return;
        // The box itself may reach past the picture; without this second test the index below
        // would leave the pixel array.
        if (px < 0 || py < 0 || px >= static_cast<int>(p.width) || py >= static_cast<int>(p.height)) return;
        p.argb[static_cast<size_t>(py) * p.width + static_cast<size_t>(px)] = c;
    }
    // An ellipse centred on (cx, cy) with radii (rx, ry); rows from top to
    // bottom only (fractions of the ellipse's height, 0 its top).
    void Ellipse(float cx, float cy, float rx, float ry, uint32_t c, float from = 0.0f, float to = 1.0f) const {
        // Horizontal radii scale with the box's width and vertical ones with its height, so equal
        // fractions give a circle only in a square box.
        const float ex = static_cast<float>(x) + cx * static_cast<float>(w), ey = static_cast<float>(y) + cy * static_cast<float>(h);
        const float ax = rx * static_cast<float>(w), ay = ry * static_cast<float>(h);
        for (int py = static_cast<int>(ey - ay); py <= static_cast<int>(ey + ay); ++py) {
            // Measured at the row's centre. With the top at pixel 10 and a height of 40, row 23
            // gives 0.3375 and row 24 gives 0.3625, so a limit of 0.35 ends the shape after row
            // 23.
            const float t = (static_cast<float>(py) + 0.5f - (ey - ay)) / (2.0f * ay);
            if (t < from || t > to) continue;
            const float dy = (static_cast<float>(py) + 0.5f - ey) / ay;
            // Keeps the square root below from getting a negative argument through rounding at the
            // rim.
            if (dy * dy > 1.0f) continue;
            const float half = ax * std::sqrt(1.0f - dy * dy);
            for (int px = static_cast<int>(ex - half); px <= static_cast<int>(ex + half); ++px) Put(px, py, c);
        }
    }
    void Rect(float x0, float y0, float x1, float y1, uint32_t c) const {
        // Both edges are truncated the same way and the end is exclusive, so rectangles sharing an
        // edge meet with neither gap nor overlap. The backdrop's one-row strips depend on this.
        for (int py = y + static_cast<int>(y0 * static_cast<float>(h)); py < y + static_cast<int>(y1 * static_cast<float>(h)); ++py)
            for (int px = x + static_cast<int>(x0 * static_cast<float>(w)); px < x + static_cast<int>(x1 * static_cast<float>(w)); ++px)
                Put(px, py, c);
    }
    // A triangle with its base from (x0, base) to (x1, base) and its tip at
    // (tx, tip).
    void Spike(float x0, float x1, float base, float tx, float tip, uint32_t c) const {
        // At least one step, so that the division by rows is never by zero for a very flat spike.
        const int rows = std::max(1, static_cast<int>(std::fabs(base - tip) * static_cast<float>(h)));
        for (int r = 0; r <= rows; ++r) {
            const float t = static_cast<float>(r) / static_cast<float>(rows);
            const float yy = base + (tip - base) * t, l = x0 + (tx - x0) * t, rr = x1 + (tx - x1) * t;
            // Steps can be slightly over a pixel apart: a height of 10.9 pixels makes 10 steps of
            // 1.09. Slices 1.5 pixels tall bridge that, and the minimum width of one pixel keeps
            // the tip from vanishing.
            Rect(l, yy, std::max(rr, l + 1.0f / static_cast<float>(w)), yy + 1.5f / static_cast<float>(h), c);
        }
    }
};

}  // namespace

void PaintFighterPortrait(Picture& p, int x, int y, int w, int h, int chara, int variant, bool backdrop, bool smile) {
    const Look l = VariantLook(LookOf(chara), variant);
    const Bust b{p, x, y, w, h};
    // A factor of 1 leaves the colour as it is and only makes it opaque.
    const uint32_t top = PortraitShade(l.top, 1.0f), trim = PortraitShade(l.trim, 1.0f), skin = PortraitShade(l.skin, 1.0f),
                   hair = PortraitShade(l.hair, 1.0f), metal = 0xFFC8D0DCu, dark = 0xFF383838u;
    // Backdrop: the clothing colour, darker down the box.
    for (int row = 0; backdrop && row < h; ++row)
        b.Rect(0, static_cast<float>(row) / static_cast<float>(h), 1, static_cast<float>(row + 1) / static_cast<float>(h),
               PortraitShade(l.top, 0.55f - 0.35f * static_cast<float>(row) / static_cast<float>(h)));
    // The clamps bound the layout whatever the look holds: the head's half width stays within
    // 0.136 to 0.2125 of the box and its half height within 0.168 to 0.2625.
    const float hs = std::clamp(l.head, 0.8f, 1.25f), g = std::clamp(l.girth, 0.7f, 1.5f);
    const float hx = 0.5f, hy = 0.42f, rx = 0.17f * hs, ry = 0.21f * hs;
    // Behind the head: cloak, long hair, hood.
    if (l.cloak) b.Ellipse(0.5f, 1.05f, 0.5f, 0.42f, PortraitShade(l.bottom, 0.9f));
    // The hood is larger than the head and painted before it, so the face leaves only a rim of it
    // showing.
    if (l.gear == Gear::Hood) b.Ellipse(hx, hy + 0.02f, rx * 1.45f, ry * 1.35f, top);
    if (l.hairStyle == Hair::Long && l.gear != Gear::Hood) b.Rect(hx - rx * 1.15f, hy - ry * 0.5f, hx + rx * 1.15f, hy + ry * 2.2f, hair);
    if (l.hairStyle == Hair::Ponytail) b.Ellipse(hx + rx * 1.2f, hy - ry * 0.6f, rx * 0.45f, ry * 0.8f, hair);
    if (l.hairStyle == Hair::Bun) b.Ellipse(hx, hy - ry * 1.15f, rx * 0.6f, ry * 0.45f, hair);
    if (l.wings) {
        // The two wings mirror each other about the middle: 0.02 pairs with 0.98, 0.3 with 0.7,
        // and the tips 0.05 with 0.95.
        b.Spike(0.02f, 0.3f, 0.95f, 0.05f, 0.25f, PortraitShade(l.bottom, 1.3f));
        b.Spike(0.7f, 0.98f, 0.95f, 0.95f, 0.25f, PortraitShade(l.bottom, 1.3f));
    }
    // Shoulders and collar, neck.
    b.Ellipse(0.5f, 1.02f, 0.3f * g, 0.3f, top);
    b.Ellipse(0.5f, 0.8f, 0.1f * g, 0.06f, trim);
    if (l.armour) {
        b.Ellipse(0.5f - 0.26f * g, 0.83f, 0.1f * g, 0.08f, trim);
        b.Ellipse(0.5f + 0.26f * g, 0.83f, 0.1f * g, 0.08f, trim);
        b.Rect(0.42f, 0.86f, 0.58f, 1.0f, metal);
    }
    // The neck goes over the collar but under the face, which hides its upper end; the darker skin
    // sets the chin off from it.
    b.Rect(hx - rx * 0.45f, hy + ry * 0.7f, hx + rx * 0.45f, hy + ry * 1.7f, PortraitShade(l.skin, 0.85f));
    // The face.
    b.Ellipse(hx, hy, rx, ry, skin);
    if (l.gear == Gear::Ears) {
        b.Spike(hx - rx, hx - rx * 0.3f, hy - ry * 0.6f, hx - rx * 0.8f, hy - ry * 1.8f, hair);
        b.Spike(hx + rx * 0.3f, hx + rx, hy - ry * 0.6f, hx + rx * 0.8f, hy - ry * 1.8f, hair);
        b.Ellipse(hx, hy + ry * 0.45f, rx * 0.55f, ry * 0.35f, PortraitShade(l.skin, 1.15f));
    }
    // Hair over the brow.
    switch (l.hairStyle) {
        case Hair::Bald: break;
        case Hair::Spiky:
            for (int i = 0; i < 5; ++i) {
                // Five tufts centred at -0.8, -0.4, 0, 0.4 and 0.8 of rx. Each is 0.6 rx wide, so
                // neighbours overlap and no scalp shows between their bases.
                const float sx = hx - rx + 2.0f * rx * (static_cast<float>(i) + 0.5f) / 5.0f;
                b.Spike(sx - rx * 0.3f, sx + rx * 0.3f, hy - ry * 0.6f, sx + rx * 0.1f, hy - ry * 1.45f, hair);
            }
            // This cap covers the bases of the tufts and joins them into one head of hair.
            b.Ellipse(hx, hy, rx * 1.04f, ry * 1.02f, hair, 0.0f, 0.32f);
            break;
        // Every other style shares this cap; it ends about 0.31 ry above the head's centre, just
        // clear of the brows at 0.22.
        default: b.Ellipse(hx, hy, rx * 1.05f, ry * 1.04f, hair, 0.0f, 0.35f); break;
    }
    // Eyes, brows and mouth.
    for (float side : {-1.0f, 1.0f}) {
        if (smile) {
            // Eyes shut in a smile: arcs bowed upwards.
            b.Ellipse(hx + side * rx * 0.4f, hy + ry * 0.06f, rx * 0.17f, ry * 0.1f, 0xFF101018u, 0.0f, 0.5f);
            // Skin painted slightly lower over the dark half ellipse leaves only a thin arc of it,
            // so this must follow the dark one.
            b.Ellipse(hx + side * rx * 0.4f, hy + ry * 0.1f, rx * 0.15f, ry * 0.09f, skin, 0.0f, 0.5f);
        } else {
            b.Ellipse(hx + side * rx * 0.4f, hy + ry * 0.02f, rx * 0.16f, ry * 0.09f, 0xFFFFFFFFu);
            b.Ellipse(hx + side * rx * 0.4f, hy + ry * 0.04f, rx * 0.08f, ry * 0.08f, 0xFF101018u);
        }
        b.Rect(hx + side * rx * 0.4f - rx * 0.2f, hy - ry * 0.22f, hx + side * rx * 0.4f + rx * 0.2f, hy - ry * 0.16f,
               PortraitShade(l.hair, 0.7f));
    }
    if (smile) {
        // Only lower halves are drawn, giving the open mouth a flat upper edge with the light
        // strip inside it.
        b.Ellipse(hx, hy + ry * 0.45f, rx * 0.32f, ry * 0.16f, PortraitShade(l.skin, 0.45f), 0.5f, 1.0f);
        b.Ellipse(hx, hy + ry * 0.5f, rx * 0.22f, ry * 0.07f, 0xFFF0F0F0u, 0.5f, 1.0f);
    } else {
        b.Rect(hx - rx * 0.25f, hy + ry * 0.5f, hx + rx * 0.25f, hy + ry * 0.56f, PortraitShade(l.skin, 0.6f));
    }
    // Skipping the top quarter starts the beard 0.45 ry below the head's centre, which keeps it
    // off the eyes.
    if (l.beard) b.Ellipse(hx, hy + ry * 0.75f, rx * 0.85f, ry * 0.6f, hair, 0.25f, 1.0f);
    // Headgear.
    switch (l.gear) {
        // Hood and ears were painted earlier, among the layers they belong to, so nothing is left
        // to add here.
        case Gear::None:
        case Gear::Hood:
        case Gear::Ears: break;
        case Gear::Tiara:
            b.Rect(hx - rx * 0.8f, hy - ry * 0.75f, hx + rx * 0.8f, hy - ry * 0.62f, trim);
            b.Spike(hx - rx * 0.25f, hx + rx * 0.25f, hy - ry * 0.7f, hx, hy - ry * 1.1f, trim);
            break;
        case Gear::PointHat:
            b.Ellipse(hx, hy - ry * 0.7f, rx * 1.9f, ry * 0.2f, top);
            // At head size 1 the tip lies at 0.42 - 2.4 x 0.21 = -0.084, above the box, and Put
            // cuts it off there.
            b.Spike(hx - rx * 1.0f, hx + rx * 1.0f, hy - ry * 0.72f, hx + rx * 0.8f, hy - ry * 2.4f, top);
            b.Rect(hx - rx * 0.95f, hy - ry * 0.95f, hx + rx * 0.95f, hy - ry * 0.8f, trim);
            break;
        case Gear::Bandana: b.Rect(hx - rx * 1.02f, hy - ry * 0.62f, hx + rx * 1.02f, hy - ry * 0.42f, trim); break;
        case Gear::PirateHat:
            b.Ellipse(hx, hy - ry * 0.75f, rx * 2.0f, ry * 0.22f, dark);
            b.Rect(hx - rx * 0.9f, hy - ry * 1.6f, hx + rx * 0.9f, hy - ry * 0.7f, dark);
            b.Rect(hx - rx * 0.9f, hy - ry * 0.95f, hx + rx * 0.9f, hy - ry * 0.8f, trim);
            break;
        case Gear::Helmet:
            b.Ellipse(hx, hy - ry * 0.2f, rx * 1.12f, ry * 0.95f, metal, 0.0f, 0.45f);
            b.Rect(hx - rx * 0.08f, hy - ry * 0.5f, hx + rx * 0.08f, hy + ry * 0.2f, metal);
            break;
        case Gear::HornHelmet:
            // The horns come before the helmet's dome so that it covers their roots.
            b.Spike(hx - rx * 1.0f, hx - rx * 0.5f, hy - ry * 0.5f, hx - rx * 1.6f, hy - ry * 1.7f, 0xFFE8E0C8u);
            b.Spike(hx + rx * 0.5f, hx + rx * 1.0f, hy - ry * 0.5f, hx + rx * 1.6f, hy - ry * 1.7f, 0xFFE8E0C8u);
            b.Ellipse(hx, hy, rx * 1.12f, ry * 1.08f, PortraitShade(l.top, 1.2f), 0.0f, 0.42f);
            b.Rect(hx - rx * 1.1f, hy - ry * 0.1f, hx - rx * 0.7f, hy + ry * 0.9f, PortraitShade(l.top, 1.2f));
            b.Rect(hx + rx * 0.7f, hy - ry * 0.1f, hx + rx * 1.1f, hy + ry * 0.9f, PortraitShade(l.top, 1.2f));
            break;
        case Gear::Mask:
            // Starts below the eyes, so they stay visible while the mouth is hidden.
            b.Rect(hx - rx * 1.0f, hy + ry * 0.2f, hx + rx * 1.0f, hy + ry * 1.0f, top);
            b.Rect(hx - rx * 1.02f, hy - ry * 0.62f, hx + rx * 1.02f, hy - ry * 0.42f, trim);
            break;
        case Gear::Crown:
            b.Rect(hx - rx * 0.8f, hy - ry * 1.05f, hx + rx * 0.8f, hy - ry * 0.7f, trim);
            for (int i = 0; i < 3; ++i) {
                // Prongs at -0.55, 0 and 0.55 of rx; their bases lie inside the band above, so
                // they join it.
                const float sx = hx - rx * 0.55f + rx * 0.55f * static_cast<float>(i);
                b.Spike(sx - rx * 0.22f, sx + rx * 0.22f, hy - ry * 1.0f, sx, hy - ry * 1.5f, trim);
            }
            break;
    }
}

}  // namespace kit
