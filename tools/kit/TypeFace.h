// Content kit: outline fonts rendered to pixels with FreeType, for the glyph
// atlases and the pictures with text. Only the kit draws text this way; the
// game reads the resulting textures.
//
// The faces are the Debian-packaged fonts: DejaVu Sans for the Latin scripts,
// Droid Sans Fallback for Japanese (and any other character the Latin face
// lacks), Nanum Gothic for Korean, which the Droid face does not cover.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

enum class FontStyle { Regular, Bold };

// The font files the kit reads.
const char* LatinFontPath(FontStyle style);
const char* CjkFontPath();
const char* HangulFontPath(FontStyle style);

// UTF-8 to code points; each byte that is not part of a well-formed
// character (common/Utf8.h: overlong forms and surrogates included) becomes
// U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// One glyph's coverage (0..255, row by row) and its placement from the pen:
// left is the offset of the first column, top the rows above the baseline.
struct GlyphImage {
    int width = 0, height = 0;
    int left = 0, top = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;
};

// A Latin face at one pixel size, falling back to the Japanese and then the
// Korean face for characters it lacks.
class TypeFace {
public:
    TypeFace(FontStyle style, int pixelSize);
    ~TypeFace();
    TypeFace(const TypeFace&) = delete;
    TypeFace& operator=(const TypeFace&) = delete;

    // False when no font file could be read; such a face draws nothing.
    bool IsOpen() const;
    // Whether either face has a glyph for the code.
    bool Has(char32_t code) const;
    GlyphImage Render(char32_t code) const;
    int Advance(char32_t code) const;
    int Measure(std::u32string_view text) const;
    // Rows a glyph atlas raises the code's glyph above the baseline: 0 for
    // the Latin face's letters; for the Japanese and Korean faces' the whole
    // rows that put the middle of their square letters (口, 한) on the
    // middle of the Latin capitals.
    int Rise(char32_t code) const;
    int Ascent() const;   // rows above the baseline
    int Descent() const;  // rows below it, positive
    int PixelSize() const { return pixelSize_; }

private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
    int pixelSize_;
};

// An ARGB picture (one 32-bit word a pixel, top row first), the texel layout
// of an A8R8G8B8 texture.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;

    Picture() = default;
    Picture(uint32_t w, uint32_t h, uint32_t fill) : width(w), height(h), argb(static_cast<size_t>(w) * h, fill) {}
    uint32_t At(uint32_t x, uint32_t y) const { return argb[static_cast<size_t>(y) * width + x]; }

    // Clipped to the picture.
    void FillRect(int x, int y, int w, int h, uint32_t color);
    // Blends color over the picture by the glyphs' coverage; (x, baseline) is
    // the pen's start. Answers the pen's end.
    int DrawText(const TypeFace& face, std::string_view utf8, int x, int baseline, uint32_t color);
    // Centred across on cx, the text's ink box centred down on cy.
    void DrawTextCentered(const TypeFace& face, std::string_view utf8, int cx, int cy, uint32_t color);
    // The picture as a one-level A8R8G8B8 DDS file.
    Bytes ToDds() const;
};

}  // namespace kit
