#include "tools/kit/TypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/Utf8.h"
#include "tools/kit/DdsWriter.h"

namespace kit {

namespace {

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

FT_Face OpenFace(const char* path, int pixelSize) {
    FT_Library library = Library();
    FT_Face face = nullptr;
    if (!library || FT_New_Face(library, path, 0, &face) != 0) {
        std::fprintf(stderr, "kit: cannot read the font %s\n", path);
        return nullptr;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

int Round26(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

uint32_t Blend(uint32_t dst, uint32_t color, uint32_t coverage) {
    const uint32_t a = ((color >> 24) * coverage + 127) / 255;
    if (a == 0) return dst;
    const uint32_t da = dst >> 24;
    // Alpha "over" in straight colour, so text on a transparent field keeps its colour.
    const uint32_t outA = a + (da * (255 - a) + 127) / 255;
    uint32_t out = outA << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (color >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        const uint32_t num = s * a * 255 + d * da * (255 - a);
        const uint32_t den = outA * 255;
        out |= (den ? (num + den / 2) / den : 0) << shift;
    }
    return out;
}

}  // namespace

const char* LatinFontPath(FontStyle style) {
    return style == FontStyle::Bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                    : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

const char* CjkFontPath() { return "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"; }

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    common::DecodeUtf8(text, out, common::Utf8Errors::Replace);
    return out;
}

const char* HangulFontPath(FontStyle style) {
    return style == FontStyle::Bold ? "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"
                                    : "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
}

namespace {

// The middle of a glyph's ink in rows above the baseline, twice over (so
// that it stays whole); false when the face has no ink for it.
bool InkMiddleTwice(FT_Face face, char32_t code, int& middle) {
    if (!face || !FT_Get_Char_Index(face, code) || FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->bitmap.rows == 0) return false;
    middle = 2 * slot->bitmap_top - static_cast<int>(slot->bitmap.rows);
    return true;
}

}  // namespace

// The Latin face first, then the Japanese face, then the Korean one.
struct TypeFace::Faces {
    std::vector<FT_Face> chain;
    // By face: rows its glyphs are raised in a glyph atlas.
    std::vector<int> rises;
    ~Faces() {
        for (FT_Face f : chain) FT_Done_Face(f);
    }
    size_t IndexFor(char32_t code) const {
        for (size_t i = 0; i < chain.size(); ++i)
            if (FT_Get_Char_Index(chain[i], code)) return i;
        return 0;
    }
    FT_Face For(char32_t code) const { return chain.empty() ? nullptr : chain[IndexFor(code)]; }
    FT_Face First() const { return chain.empty() ? nullptr : chain.front(); }
    // A Japanese or Korean face draws its letters on the Latin baseline with
    // their square a little below it, so that beside Latin capitals they
    // look sunk: each such face is raised by the whole rows that bring the
    // middle of its square letter onto the middle of the capitals.
    void MeasureRises() {
        rises.assign(chain.size(), 0);
        int capitals = 0;
        if (!InkMiddleTwice(First(), U'H', capitals)) return;
        for (size_t i = 1; i < chain.size(); ++i) {
            int square = 0;
            if (!InkMiddleTwice(chain[i], U'\u53E3', square) && !InkMiddleTwice(chain[i], U'\uD55C', square)) continue;
            // Half rows round up: the quads that draw these letters sample
            // half a texel above their boxes.
            const int twice = capitals - square;
            rises[i] = twice >= 0 ? (twice + 1) / 2 : -((-twice) / 2);
        }
    }
};

TypeFace::TypeFace(FontStyle style, int pixelSize) : faces_(std::make_unique<Faces>()), pixelSize_(pixelSize) {
    for (const char* path : {LatinFontPath(style), CjkFontPath(), HangulFontPath(style)})
        if (FT_Face f = OpenFace(path, pixelSize)) faces_->chain.push_back(f);
    faces_->MeasureRises();
}

int TypeFace::Rise(char32_t code) const {
    if (faces_->chain.empty()) return 0;
    const size_t i = faces_->IndexFor(code);
    return i < faces_->rises.size() ? faces_->rises[i] : 0;
}

TypeFace::~TypeFace() = default;

bool TypeFace::IsOpen() const { return !faces_->chain.empty(); }

bool TypeFace::Has(char32_t code) const {
    for (FT_Face f : faces_->chain)
        if (FT_Get_Char_Index(f, code)) return true;
    return false;
}

GlyphImage TypeFace::Render(char32_t code) const {
    GlyphImage g;
    FT_Face face = faces_->For(code);
    if (!face || FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) return g;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.advance = Round26(slot->advance.x);
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
        std::copy_n(bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch, g.width,
                    g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
    return g;
}

int TypeFace::Advance(char32_t code) const {
    FT_Face face = faces_->For(code);
    if (!face || FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0) return 0;
    return Round26(face->glyph->advance.x);
}

int TypeFace::Measure(std::u32string_view text) const {
    int w = 0;
    for (char32_t c : text) w += Advance(c);
    return w;
}

int TypeFace::Ascent() const {
    FT_Face f = faces_->First();
    return f ? Round26(f->size->metrics.ascender) : 0;
}

int TypeFace::Descent() const {
    FT_Face f = faces_->First();
    return f ? -Round26(f->size->metrics.descender) : 0;
}

void Picture::FillRect(int x, int y, int w, int h, uint32_t color) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, static_cast<int>(width)), y1 = std::min(y + h, static_cast<int>(height));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) argb[static_cast<size_t>(py) * width + px] = color;
}

int Picture::DrawText(const TypeFace& face, std::string_view utf8, int x, int baseline, uint32_t color) {
    for (char32_t c : DecodeUtf8(utf8)) {
        const GlyphImage g = face.Render(c);
        for (int gy = 0; gy < g.height; ++gy) {
            const int py = baseline - g.top + gy;
            if (py < 0 || py >= static_cast<int>(height)) continue;
            for (int gx = 0; gx < g.width; ++gx) {
                const int px = x + g.left + gx;
                const uint8_t cov = g.coverage[static_cast<size_t>(gy) * g.width + gx];
                if (px < 0 || px >= static_cast<int>(width) || cov == 0) continue;
                uint32_t& dst = argb[static_cast<size_t>(py) * width + px];
                dst = Blend(dst, color, cov);
            }
        }
        x += g.advance;
    }
    return x;
}

void Picture::DrawTextCentered(const TypeFace& face, std::string_view utf8, int cx, int cy, uint32_t color) {
    const std::u32string text = DecodeUtf8(utf8);
    // Centre the line box (ascent over descent), so lines of one face share a baseline offset.
    const int baseline = cy + (face.Ascent() - face.Descent()) / 2;
    DrawText(face, utf8, cx - face.Measure(text) / 2, baseline, color);
}

Bytes Picture::ToDds() const {
    DdsDesc desc;
    desc.width = width;
    desc.height = height;
    return WriteDds(desc, reinterpret_cast<const uint8_t*>(argb.data()), argb.size() * 4);
}

}  // namespace kit
