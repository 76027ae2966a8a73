/*
 * Builds the combo texture on the CPU: each cell's text is stamped from a 5 x 7 pixel font, shaded
 * and outlined into an ARGB image, which can then be wrapped as a DDS file. ComboCell is the one
 * source of cell positions, so drawing and any lookup of a cell agree. The digits and labels share
 * one drawing routine and differ in scale, palette and alignment. Nothing is kept between calls;
 * every call draws the image afresh from the constant tables.
 */
#include "tools/kit/ComboArt.h"

#include <string_view>

#include "tools/kit/DdsWriter.h"

namespace kit {
namespace {

constexpr int kGlyphW = 5, kGlyphH = 7;

// Each row string must hold at least kGlyphW characters, since the drawing loop reads that many
// without checking. A '#' is a set font pixel; any other character is left open.
struct Glyph {
    char c;
    const char* rows[kGlyphH];
};

// Only the characters the cells use.
constexpr Glyph kFont[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
};

// Indexed by cell - 10, in step with kLabelTexts and kLabelPalettes; a new label needs an entry in
// all three and a larger kComboArtCells. The first label fills the space that digits 8 and 9 leave
// free in the third digit row, and the rest are stacked from y = 240 down to 432.
constexpr ComboArtCell kLabelCells[] = {
    {128, 160, 128, 80},
    {0, 240, 256, 32}, {0, 272, 256, 32}, {0, 304, 256, 32}, {0, 336, 256, 32}, {0, 368, 256, 32}, {0, 400, 256, 32},
};
constexpr const char* kLabelTexts[] = {"HITS", "NICE", "GOOD!", "GREAT!", "EXCELLENT", "AMAZING!", "LEGENDARY"};

// Face colours (top and bottom of a glyph, RGB) of each cell kind.
struct Palette {
    uint32_t top, bottom;
};
constexpr Palette kDigitPalette = {0xFFF080, 0xFF7010};
constexpr Palette kLabelPalettes[] = {
    {0xFFFFFF, 0xB0C8FF}, {0xE0FFE0, 0x60C060}, {0xE0F0FF, 0x4090FF}, {0xFFF0C0, 0xF0B000},
    {0xFFE0C0, 0xFF6000}, {0xFFD0F0, 0xE02080}, {0xFFFFFF, 0xC040FF},
};
constexpr uint32_t kOutline = 0x201008;
constexpr int kOutlineWidth = 2;

// Returns null for a character the font lacks; DrawText then leaves a blank of one advance in its
// place.
const Glyph* FindGlyph(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;
}

// Blends each 8-bit channel on its own, rounding to nearest; the top byte of the result stays 0,
// so the caller adds alpha. t must lie in 0..1, or a channel could spill into its neighbour.
// Halfway between 0xFFF080 and 0xFF7010 gives 0xFFB048.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const double ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
        out |= static_cast<uint32_t>(ca + (cb - ca) * t + 0.5) << s;
    }
    return out;
}

// Draws text in a cell at scale pixels per font pixel: the face shaded from
// top to bottom, a dark outline around it, everything clipped to the cell.
// Text is centred, or set against the cell's right edge.
void DrawText(ComboArtImage& img, const ComboArtCell& cell, std::string_view text, int scale, const Palette& pal,
              bool rightAligned) {
    const int n = static_cast<int>(text.size());
    const int advance = (kGlyphW + 1) * scale;
    // The last glyph has no gap after it, hence the subtracted scale. "LEGENDARY" at scale 4 is 9
    // * 24 - 4 = 212 wide and 28 high, so in a 256 x 32 cell it starts at (22, 2), leaving just
    // the two rows the outline needs above and below.
    const int textW = n * advance - scale, textH = kGlyphH * scale;
    const int cw = static_cast<int>(cell.width), ch = static_cast<int>(cell.height);
    // Right alignment keeps room for the outline plus two clear pixels: "HITS" is 92 wide, so in
    // the 128-wide cell it starts at 128 - 92 - 2 - 2 = 32.
    const int left = rightAligned ? cw - textW - kOutlineWidth - 2 : (cw - textW) / 2;
    const int top = (ch - textH) / 2;
    // The whole text goes into a mask first, because the outline of one glyph must know where its
    // neighbours' faces are before any pixel is coloured.
    std::vector<uint8_t> face(static_cast<size_t>(cw) * ch, 0);
    for (int i = 0; i < n; ++i) {
        const Glyph* g = FindGlyph(text[i]);
        if (!g) continue;
        for (int gy = 0; gy < kGlyphH; ++gy)
            for (int gx = 0; gx < kGlyphW; ++gx) {
                if (g->rows[gy][gx] != '#') continue;
                for (int py = 0; py < scale; ++py)
                    for (int px = 0; px < scale; ++px) {
                        const int x = left + i * advance + gx * scale + px, y = top + gy * scale + py;
                        if (x >= 0 && x < cw && y >= 0 && y < ch) face[static_cast<size_t>(y) * cw + x] = 1;
                    }
            }
    }
    auto faceAt = [&](int x, int y) { return x >= 0 && x < cw && y >= 0 && y < ch && face[static_cast<size_t>(y) * cw + x]; };
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            // Clipping is to the cell, not to the image, so the cell itself must lie inside the
            // image. An empty cell runs no loop and draws nothing.
            uint32_t& px = img.argb[static_cast<size_t>(cell.y + y) * img.width + cell.x + x];
            if (faceAt(x, y)) {
                // The shade follows the text's height rather than the cell's, so the first glyph
                // row gets the exact top colour and the last one the exact bottom colour.
                const double t = textH > 1 ? static_cast<double>(y - top) / (textH - 1) : 0.0;
                px = 0xFF000000u | Mix(pal.top, pal.bottom, t < 0 ? 0 : (t > 1 ? 1 : t));
                continue;
            }
            bool near = false;
            // A pixel belongs to the outline if any face pixel lies in the 5 x 5 square around it,
            // which gives square corners. Pixels that are neither face nor outline keep what the
            // image held.
            for (int dy = -kOutlineWidth; dy <= kOutlineWidth && !near; ++dy)
                for (int dx = -kOutlineWidth; dx <= kOutlineWidth && !near; ++dx) near = faceAt(x + dx, y + dy);
            if (near) px = 0xE0000000u | kOutline;
        }
}

}  // namespace

ComboArtCell ComboCell(int cell) {
    // The check comes before any arithmetic, as a negative index would give a wrong position and a
    // large one would read past kLabelCells.
    if (cell < 0 || cell >= kComboArtCells) return {};
    // Digit 7, for example, is column 3 of row 1, at (192, 80).
    if (cell < 10) return {64u * (cell % 4), 80u * (cell / 4), 64, 80};
    return kLabelCells[cell - 10];
}

const char* ComboCellText(int cell) { return cell >= 10 && cell < kComboArtCells ? kLabelTexts[cell - 10] : ""; }

ComboArtImage ComboArt() {
    ComboArtImage img{kComboArtWidth, kComboArtHeight, {}};
    img.argb.assign(static_cast<size_t>(img.width) * img.height, 0);
    for (int d = 0; d < 10; ++d) {
        // The terminator is needed because the string view takes its length from it.
        const char text[2] = {static_cast<char>('0' + d), '\0'};
        DrawText(img, ComboCell(d), text, 8, kDigitPalette, false);
    }
    DrawText(img, ComboCell(10), kLabelTexts[0], 4, kLabelPalettes[0], true);
    for (int c = 11; c < kComboArtCells; ++c) DrawText(img, ComboCell(c), kLabelTexts[c - 10], 4, kLabelPalettes[c - 10], false);
    return img;
}

Bytes ComboArtDds() {
    const ComboArtImage img = ComboArt();
    DdsDesc desc;
    desc.format = gfx::Format::A8R8G8B8;
    desc.width = img.width;
    desc.height = img.height;
    Bytes pixels;
    // Four bytes a pixel, rows packed without padding: 256 * 512 * 4 = 524288 bytes.
    pixels.reserve(img.argb.size() * 4);
    for (uint32_t c : img.argb) PutU32(pixels, c);  // bytes B, G, R, A
    return WriteDds(desc, pixels.data(), pixels.size());
}

}  // namespace kit
