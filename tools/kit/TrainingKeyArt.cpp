/*
 * Paints a sheet of icons in code, cell by cell, onto one transparent picture. The disc and arrow
 * painters work out how much of each pixel a shape covers and blend it in through Mix, so later
 * shapes lie over earlier ones and the order of calls matters. TrainingKeyButton holds the button
 * places used for both the base and the lit overlays, which keeps them aligned when one cell is
 * drawn over the other.
 */
#include "tools/kit/TrainingKeyArt.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kit {

namespace {

// Lays one colour over another, with a scaling the upper one's own alpha. Colours are stored
// without alpha multiplied in, so each channel is weighted by alpha and divided by the result's
// alpha. An opaque colour at a = 0.5 over a clear pixel gives alpha 128 and keeps its own hue,
// with no darkening from the empty black.
uint32_t Mix(uint32_t under, uint32_t over, float a) {
    a = std::clamp(a, 0.0f, 1.0f) * static_cast<float>(over >> 24) / 255.0f;
    const float ua = static_cast<float>(under >> 24) / 255.0f;
    const float oa = a + ua * (1.0f - a);
    // Nothing visible in either layer; leaving here also avoids dividing by zero below.
    if (oa <= 0.0f) return 0;
    uint32_t out = static_cast<uint32_t>(std::lround(oa * 255.0f)) << 24;
    for (int s = 0; s < 24; s += 8) {
        const float u = static_cast<float>((under >> s) & 255u), o = static_cast<float>((over >> s) & 255u);
        const float c = (o * a + u * ua * (1.0f - a)) / oa;
        out |= static_cast<uint32_t>(std::lround(std::clamp(c, 0.0f, 255.0f))) << s;
    }
    return out;
}

// Coverage of a disc of radius r at pixel centre distance d (a one-pixel
// soft rim).
float Disc(float d, float r) { return std::clamp(r - d + 0.5f, 0.0f, 1.0f); }

// The centre (x, y) is measured inside the cell, while (cx0, cy0) is the cell's corner on the
// sheet.
void PaintDisc(Picture& p, int cx0, int cy0, float x, float y, float r, uint32_t argb) {
    for (int py = static_cast<int>(y - r - 2); py <= static_cast<int>(y + r + 2); ++py)
        for (int px = static_cast<int>(x - r - 2); px <= static_cast<int>(x + r + 2); ++px) {
            // Clipping to the cell keeps a large disc from spilling into its neighbours or past
            // the picture.
            if (px < 0 || py < 0 || px >= static_cast<int>(kTrainingKeyCell) || py >= static_cast<int>(kTrainingKeyCell))
                continue;
            const float d = std::hypot(static_cast<float>(px) + 0.5f - x, static_cast<float>(py) + 0.5f - y);
            uint32_t& t = p.argb[static_cast<size_t>(cy0 + py) * p.width + static_cast<size_t>(cx0 + px)];
            t = Mix(t, argb, Disc(d, r));
        }
}

// An arrow from the cell's centre toward (dx, dy): a shaft and a head, white
// over a dark outline.
void PaintArrow(Picture& p, int cx0, int cy0, float dx, float dy) {
    // The direction must not be (0, 0), as its length is a divisor. Scaling to length 1 makes
    // diagonal arrows as long as straight ones.
    const float len = std::hypot(dx, dy);
    dx /= len, dy /= len;
    auto inside = [&](float x, float y, float grow) {
        // Along and across the arrow, from the cell's centre.
        const float u = (x - 32.0f) * dx + (y - 32.0f) * dy, v = -(x - 32.0f) * dy + (y - 32.0f) * dx;
        // The shaft runs to 4 and the head starts at 2, so the two overlap and leave no gap. The
        // head narrows from a half width of 16.5 at its base to a point at 24.
        const bool shaft = u > -22.0f - grow && u < 4.0f && std::fabs(v) < 5.0f + grow;
        const bool head = u >= 2.0f - grow && u < 24.0f + grow && std::fabs(v) < (24.0f + grow - u) * 0.75f + grow * 0.5f;
        return shaft || head;
    };
    for (int py = 0; py < static_cast<int>(kTrainingKeyCell); ++py)
        for (int px = 0; px < static_cast<int>(kTrainingKeyCell); ++px) {
            // Four samples a pixel for smooth edges.
            float ink = 0, rim = 0;
            for (int s = 0; s < 4; ++s) {
                const float x = static_cast<float>(px) + 0.25f + 0.5f * static_cast<float>(s & 1);
                const float y = static_cast<float>(py) + 0.25f + 0.5f * static_cast<float>(s >> 1);
                ink += inside(x, y, 0.0f) ? 0.25f : 0.0f;
                rim += inside(x, y, 2.5f) ? 0.25f : 0.0f;
            }
            uint32_t& t = p.argb[static_cast<size_t>(cy0 + py) * p.width + static_cast<size_t>(cx0 + px)];
            // The rim shape contains the ink shape, so it goes down first and shows only as a
            // border around the white.
            t = Mix(t, 0xE0101828u, rim);
            t = Mix(t, 0xFFF4F6FFu, ink);
        }
}

void PaintLetter(Picture& p, const TypeFace& face, int cx0, int cy0, int x, int y, char letter) {
    const std::string text(1, letter);
    // The dark copy, one pixel right and down, must come first to lie behind the letter as a
    // shadow.
    p.DrawTextCentered(face, text, cx0 + x + 1, cy0 + y + 1, 0xC0000000u);
    p.DrawTextCentered(face, text, cx0 + x, cy0 + y, 0xFFFFFFFFu);
}

}  // namespace

// An overlay outside 0 to 4 is clamped, so 7 gives the centre button. That one has radius 8
// because the others, of radius 11, stand 19 away and just touch it.
TrainingKeySpot TrainingKeyButton(int overlay) {
    static const TrainingKeySpot kSpots[5] = {
        {13, 32, 11, 'A', 0xFFE04848u}, {32, 13, 11, 'B', 0xFFF0C030u}, {51, 32, 11, 'C', 0xFF40B0F0u},
        {32, 51, 11, 'D', 0xFF50D060u}, {32, 32, 8, 'G', 0xFFD060F0u},
    };
    return kSpots[std::clamp(overlay, 0, 4)];
}

Picture TrainingKeyPicture() {
    Picture p(kTrainingKeyWidth, kTrainingKeyHeight, 0);
    // Eight cells a row: cell 9 starts at (64, 64).
    auto origin = [](int cell, int* x, int* y) {
        *x = (cell % 8) * static_cast<int>(kTrainingKeyCell);
        *y = (cell / 8) * static_cast<int>(kTrainingKeyCell);
    };
    // Rows run downward, so up is -1 in y.
    static const float kDirections[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int cell = 0; cell < 8; ++cell) {
        int x, y;
        origin(cell, &x, &y);
        PaintArrow(p, x, y, kDirections[cell][0], kDirections[cell][1]);
    }
    int x, y;
    // The base: a dark pad, four dim buttons and the centre one.
    origin(8, &x, &y);
    PaintDisc(p, x, y, 32, 32, 30, 0xB0101420u);
    for (int k = 0; k < 5; ++k) {
        const TrainingKeySpot s = TrainingKeyButton(k);
        const float r = static_cast<float>(s.radius);
        PaintDisc(p, x, y, static_cast<float>(s.x), static_cast<float>(s.y), r, 0xFF505868u);
        // A disc two pixels smaller over the first leaves a lighter rim round each dim button.
        PaintDisc(p, x, y, static_cast<float>(s.x), static_cast<float>(s.y), r - 2.0f, 0xFF2A303Cu);
    }
    // The overlays: the lit button with its letter.
    const TypeFace face(FontStyle::Bold, 15), small(FontStyle::Bold, 11);
    for (int k = 0; k < 5; ++k) {
        origin(9 + k, &x, &y);
        const TrainingKeySpot s = TrainingKeyButton(k);
        const float r = static_cast<float>(s.radius);
        // The white disc is one pixel larger than the base's button and covers it fully. The
        // coloured disc on top leaves a white ring two pixels wide.
        PaintDisc(p, x, y, static_cast<float>(s.x), static_cast<float>(s.y), r + 1.0f, 0xFFFFFFFFu);
        PaintDisc(p, x, y, static_cast<float>(s.x), static_cast<float>(s.y), r - 1.0f, s.argb);
        PaintLetter(p, k == 4 ? small : face, x, y, s.x, s.y, s.letter);
    }
    // Cell 14: a bright ring round the pad.
    origin(14, &x, &y);
    for (int py = 0; py < 64; ++py)
        for (int px = 0; px < 64; ++px) {
            const float d = std::hypot(static_cast<float>(px) - 31.5f, static_cast<float>(py) - 31.5f);
            // Strongest at distance 29 and gone 2.5 pixels to either side: at 30.25 the strength
            // is 0.5. The ring ends at 31.5, just inside the cell's half width of 32.
            const float a = std::clamp(1.0f - std::fabs(d - 29.0f) / 2.5f, 0.0f, 1.0f);
            uint32_t& t = p.argb[static_cast<size_t>(y + py) * p.width + static_cast<size_t>(x + px)];
            t = Mix(t, 0xFFFFE890u, a);
        }
    return p;
}

Bytes TrainingKeyDds() { return TrainingKeyPicture().ToDds(); }

}  // namespace kit
