/*
 * Turns glyph tables and rendered letters into the bytes of font files and textures, in two
 * layers. The Write functions only serialise: they put header, index and glyph fields in a fixed
 * order and check nothing against a texture. The Make functions take a face sized by FitFace and
 * draw it into a Picture, either in equal cells (DrawCells) or tightly packed boxes (PackGlyphs).
 * Both ways draw through StampGlyph, and the metrics written beside a texture come from the same
 * drawing.
 */
#include "tools/kit/FontWriter.h"

#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/TypeFace.h"

#include <algorithm>
#include <memory>

namespace kit {

namespace {

// 24 bytes a glyph. The signed widths are written as their 16-bit patterns, so a negative left
// offset survives the cast.
void PutGlyph(Bytes& out, const AbcGlyph& g) {
    PutF32(out, g.left);
    PutF32(out, g.top);
    PutF32(out, g.right);
    PutF32(out, g.bottom);
    PutU16(out, static_cast<uint16_t>(g.a));
    PutU16(out, static_cast<uint16_t>(g.b));
    PutU16(out, static_cast<uint16_t>(g.c));
    PutU16(out, 0);
}

}  // namespace

// The header holds no glyph count: a reader can only take it from lastCode - firstCode + 1. The
// glyph list must have that many entries in code order, which is not checked here.
Bytes WriteAbcV4(const AbcFileV4& file) {
    Bytes out;
    PutU32(out, 4);
    PutU32(out, file.glyphSize);
    PutU32(out, file.textureWidth);
    PutU32(out, file.textureHeight);
    PutU32(out, 0);
    PutU16(out, file.firstCode);
    PutU16(out, file.lastCode);
    PutU32(out, 0);
    for (const AbcGlyph& g : file.glyphs) PutGlyph(out, g);
    return out;
}

Bytes WriteAbcV5(const AbcFileV5& file) {
    Bytes out;
    PutU32(out, 5);
    PutF32(out, file.glyphSize);
    PutF32(out, file.extra0);
    PutF32(out, file.extra1);
    PutF32(out, file.lineHeight);
    // The map is stored as its last code and last + 1 entries, so an empty map still writes one
    // entry. A full map of 65536 codes gives 65535, which fits the 16-bit field.
    const uint16_t last = file.codeMap.empty() ? 0 : static_cast<uint16_t>(file.codeMap.size() - 1);
    PutU16(out, last);
    for (size_t c = 0; c <= last; ++c) PutU16(out, c < file.codeMap.size() ? file.codeMap[c] : 0);
    PutU32(out, static_cast<uint32_t>(file.glyphs.size()));
    for (const AbcGlyph& g : file.glyphs) PutGlyph(out, g);
    return out;
}

Bytes WriteCockpitFontDat(const std::vector<CockpitFontMetrics>& fonts) {
    Bytes out;
    PutTag(out, "CFNT");
    PutU32(out, static_cast<uint32_t>(fonts.size()));
    PutU32(out, 0);
    PutU32(out, 16);  // the table follows the header
    for (const CockpitFontMetrics& f : fonts) {
        PutU32(out, f.cellWidth);
        PutU32(out, f.cellHeight);
        PutU32(out, f.cellsPerRow);
        PutU32(out, f.fourth);
    }
    return out;
}

Bytes WriteCockpitGlyphRecord(const CockpitGlyphRecord& record) {
    Bytes out;
    // A 16-byte header: index size, glyph count and the offsets of both tables. The index takes
    // 224 * 4 = 896 bytes, so the descriptors begin at 912.
    PutU32(out, 224);
    PutU32(out, static_cast<uint32_t>(record.glyphs.size()));
    PutU32(out, 16);
    PutU32(out, 16 + 224 * 4);
    for (int32_t v : record.index) PutU32(out, static_cast<uint32_t>(v));
    for (const CockpitGlyphDesc& g : record.glyphs) {
        PutU8(out, g.cell);
        PutU8(out, 0);
        PutU8(out, 0);
        PutU8(out, 0);
        PutU32(out, static_cast<uint32_t>(g.leftTrim));
        PutU32(out, static_cast<uint32_t>(g.rightTrim));
        PutU32(out, 0);
    }
    return out;
}

Bytes WriteCockpitCharPack(const std::vector<CockpitGlyphRecord>& records) {
    std::vector<Bytes> files;
    for (const CockpitGlyphRecord& r : records) files.push_back(WriteCockpitGlyphRecord(r));
    return MakeBlob(files);
}

namespace {

constexpr uint32_t kClearTexel = 0x00FFFFFFu;  // white at zero alpha: filtered edges stay white

// The largest face whose line (ascent over descent) fits the rows.
std::unique_ptr<TypeFace> FitFace(FontStyle style, uint32_t rows) {
    // Sizes are tried downward from the row count, a new face for each. The search ends at 4 even
    // if that is still too tall, and at once for a face that did not open.
    int size = static_cast<int>(rows);
    std::unique_ptr<TypeFace> face = std::make_unique<TypeFace>(style, size);
    while (size > 4 && face->IsOpen() && face->Ascent() + face->Descent() > static_cast<int>(rows))
        face = std::make_unique<TypeFace>(style, --size);
    return face;
}

// White glyph, coverage in alpha, clipped to the box (x0, y0, w, h).
void StampGlyph(Picture& pic, const GlyphImage& g, int penX, int baseline, int x0, int y0, int w, int h) {
    for (int gy = 0; gy < g.height; ++gy) {
        const int py = baseline - g.top + gy;
        if (py < y0 || py >= y0 + h || py >= static_cast<int>(pic.height)) continue;
        for (int gx = 0; gx < g.width; ++gx) {
            const int px = penX + g.left + gx;
            if (px < x0 || px >= x0 + w || px >= static_cast<int>(pic.width)) continue;
            const uint32_t cov = g.coverage[static_cast<size_t>(gy) * g.width + gx];
            uint32_t& texel = pic.argb[static_cast<size_t>(py) * pic.width + px];
            // The larger coverage wins where glyphs overlap and zero coverage never writes, so the
            // order of drawing does not matter.
            if (cov > (texel >> 24)) texel = cov << 24 | 0xFFFFFFu;
        }
    }
}

bool IsLatin1Control(uint32_t code) { return code >= 127 && code < 160; }

struct CellTrim {
    int32_t left = 0, right = 0;
};

// The cockpit fonts draw three marks in place of the braces and the bar:
// '{' is the times sign of a count, '|' and '}' the minute and second marks
// of a time.
char32_t CockpitCellGlyph(uint32_t code) {
    switch (code) {
    case '{': return U'\u00D7';
    case '|': return U'\'';
    case '}': return U'"';
    default: return code;
    }
}

// Draws code first + i into cell i; answers each cell's trims.
std::vector<CellTrim> DrawCells(Picture& pic, const TypeFace& face, uint32_t cellW, uint32_t cellH, uint32_t topBlank,
                                uint32_t first, uint32_t last, bool cockpitMarks = false) {
    std::vector<CellTrim> trims;
    // A zero cell width, or one wider than the picture, gives 0 here; the loop then never runs and
    // the trims come back empty.
    const uint32_t perRow = cellW ? pic.width / cellW : 0;
    const int w = static_cast<int>(cellW), baselineInCell = static_cast<int>(topBlank) + face.Ascent();
    for (uint32_t code = first; perRow && code <= last; ++code) {
        const uint32_t cell = code - first;
        const int x0 = static_cast<int>((cell % perRow) * cellW), y0 = static_cast<int>((cell / perRow) * cellH);
        const GlyphImage g = face.Render(cockpitMarks ? CockpitCellGlyph(code) : code);
        // Cutting the advance to the cell keeps the trims from going negative. With w = 16 and an
        // advance of 9 they are 3 left and 4 right.
        const int advance = std::min(g.advance, w);
        CellTrim t;
        t.left = (w - advance) / 2;
        t.right = w - advance - t.left;
        // Pushed before the cell can be skipped, so trims[i] belongs to code first + i even for a
        // control code or a cell below the picture.
        trims.push_back(t);
        if (y0 + static_cast<int>(cellH) > static_cast<int>(pic.height) || IsLatin1Control(code)) continue;
        StampGlyph(pic, g, x0 + t.left, y0 + baselineInCell, x0, y0, w, static_cast<int>(cellH));
    }
    return trims;
}

// Proportional glyph boxes packed in rows on a square atlas.
struct PackedFont {
    Picture atlas;
    std::vector<AbcGlyph> glyphs;
};

PackedFont PackGlyphs(const TypeFace& face, const std::vector<char32_t>& codes, uint32_t boxRows, bool v4Boxes) {
    struct Box {
        GlyphImage g;
        int x0 = 0, width = 1;
        int rise = 0;  // the Japanese and Korean letters' middle on the Latin capitals'
    };
    std::vector<Box> boxes;
    for (char32_t code : codes) {
        Box b;
        if (code) b.g = face.Render(code), b.rise = face.Rise(code);
        // A glyph reaching left of the pen widens its box that way. Left -2, bitmap width 10 and
        // advance 7 give x0 = -2 and a width of max(1, 9, 10) = 10; a = -2 and c = 9 then add up
        // to the advance.
        b.x0 = std::min(0, b.g.left);
        b.width = std::max({1, b.g.advance - b.x0, b.g.left + b.g.width - b.x0});
        boxes.push_back(std::move(b));
    }
    const int rowH = static_cast<int>(boxRows) + 1;
    // A dry run of the layout, doubling the square until the rows fit or it reaches 4096. Its
    // wrapping rule must stay the same as in the drawing loop below, or boxes would land elsewhere
    // than measured.
    uint32_t size = 128;
    for (;; size *= 2) {
        int x = 0, y = 0;
        for (const Box& b : boxes) {
            if (x + b.width + 1 > static_cast<int>(size)) x = 0, y += rowH;
            x += b.width + 1;
        }
        if (y + rowH <= static_cast<int>(size) || size >= 4096) break;
    }
    PackedFont out;
    out.atlas = Picture(size, size, kClearTexel);
    // A v4 reader scales the coordinates by (size - 1) / size, so they are
    // stored over size - 1 to land on the texel edges.
    const float s = static_cast<float>(v4Boxes ? size - 1 : size);
    const int baseline = (static_cast<int>(boxRows) - face.Ascent() - face.Descent()) / 2 + face.Ascent();
    int x = 0, y = 0;
    for (const Box& b : boxes) {
        if (x + b.width + 1 > static_cast<int>(size)) x = 0, y += rowH;
        StampGlyph(out.atlas, b.g, x - b.x0, y + baseline - b.rise, x, y, b.width, static_cast<int>(boxRows));
        AbcGlyph glyph;
        // The text quads sit on whole pixels, whose centres fall on texel
        // edges; half a texel back samples each texel at its centre.
        glyph.left = (static_cast<float>(x) - 0.5f) / s;
        glyph.top = (static_cast<float>(y) - 0.5f) / s;
        glyph.right = (static_cast<float>(x + b.width) - 0.5f) / s;
        glyph.bottom = (static_cast<float>(y + static_cast<int>(boxRows)) - 0.5f) / s;
        glyph.a = static_cast<int16_t>(b.x0);
        // A v4 reader widens the box by one column.
        glyph.b = static_cast<int16_t>(v4Boxes ? b.width - 1 : b.width);
        glyph.c = static_cast<int16_t>(b.g.advance - b.x0);
        out.glyphs.push_back(glyph);
        // The blank column here and the blank row in rowH keep filtered samples from reaching a
        // neighbouring glyph.
        x += b.width + 1;
    }
    return out;
}

}  // namespace

Bytes MakeGlyphAtlasDds(uint32_t width, uint32_t height, uint32_t cellW, uint32_t cellH, uint32_t first,
                        uint32_t last) {
    Picture pic(width, height, kClearTexel);
    const std::unique_ptr<TypeFace> face = FitFace(FontStyle::Bold, cellH);
    DrawCells(pic, *face, cellW, cellH, 0, first, last);
    return pic.ToDds();
}

CockpitFontImage MakeCockpitFont(uint32_t cellW, uint32_t cellH, uint32_t topBlank) {
    constexpr uint32_t kPerRow = 16, kFirst = 32, kLast = 255;
    CockpitFontImage font;
    font.metrics.cellWidth = cellW;
    font.metrics.cellHeight = cellH;
    font.metrics.cellsPerRow = kPerRow;
    // 224 codes make (223 + 16) / 16 = 14 rows; cells 32 high then need 448 texels and get a
    // height of 512.
    uint32_t rows = (kLast - kFirst + kPerRow) / kPerRow, height = 1;
    while (height < rows * cellH) height *= 2;
    Picture pic(kPerRow * cellW, height, kClearTexel);
    const std::unique_ptr<TypeFace> face = FitFace(FontStyle::Bold, cellH - std::min(topBlank, cellH));
    const std::vector<CellTrim> trims = DrawCells(pic, *face, cellW, cellH, topBlank, kFirst, kLast, true);
    font.record.index.fill(-1);
    for (uint32_t code = kFirst; code <= kLast && code - kFirst < trims.size(); ++code) {
        // The space and the no-break space stay in whatever the face answers, as text needs their
        // advance.
        if (IsLatin1Control(code) || (code != 32 && code != 160 && !face->Has(code))) continue;
        const CellTrim& t = trims[code - kFirst];
        // The index holds a position in the glyph list, not a cell. If the face has all of 32..126
        // they take positions 0..94, and code 160 follows at 95 while its cell is 128.
        font.record.index[code - kFirst] = static_cast<int32_t>(font.record.glyphs.size());
        font.record.glyphs.push_back({static_cast<uint8_t>(code - kFirst), t.left, t.right});
    }
    font.texture = pic.ToDds();
    return font;
}

MessageFontFiles MakeMessageFont(uint32_t cell) {
    const std::unique_ptr<TypeFace> face = FitFace(FontStyle::Regular, cell);
    std::vector<char32_t> codes;
    // v4 glyphs are found by code alone, so control codes stay in as 0 placeholders; without them
    // the glyphs from 160 on would shift.
    for (char32_t c = 32; c <= 255; ++c) codes.push_back(IsLatin1Control(c) ? 0 : c);
    PackedFont packed = PackGlyphs(*face, codes, cell + 1, true);
    AbcFileV4 abc;
    abc.glyphSize = cell;
    abc.textureWidth = packed.atlas.width;
    abc.textureHeight = packed.atlas.height;
    abc.firstCode = 32;
    abc.lastCode = 255;
    abc.glyphs = std::move(packed.glyphs);
    return {packed.atlas.ToDds(), WriteAbcV4(abc)};
}

MessageFontFiles MakeUnicodeMessageFont(uint32_t cell, const std::u16string& characters) {
    const std::unique_ptr<TypeFace> face = FitFace(FontStyle::Regular, cell);
    std::vector<char32_t> codes = {U'?'};
    for (char32_t c = 32; c < 127; ++c) codes.push_back(c);
    // Surrogate halves are passed over, so characters beyond 16 bits get no glyph, and a repeated
    // character is added once.
    for (char16_t c : characters)
        if (c >= 127 && !IsLatin1Control(c) && (c < 0xD800 || c > 0xDFFF) && face->Has(c) &&
            std::find(codes.begin(), codes.end(), static_cast<char32_t>(c)) == codes.end())
            codes.push_back(c);
    PackedFont packed = PackGlyphs(*face, codes, cell, false);
    AbcFileV5 abc;
    abc.glyphSize = static_cast<float>(cell);
    abc.lineHeight = static_cast<float>(cell);
    char32_t last = 0;
    for (char32_t c : codes) last = std::max(last, c);
    abc.codeMap.assign(static_cast<size_t>(last) + 1, 0);
    // Starts at 1, because the zero-filled map already sends codes that were not listed to glyph
    // 0, the question mark.
    for (size_t i = 1; i < codes.size(); ++i) abc.codeMap[codes[i]] = static_cast<uint16_t>(i);
    abc.glyphs = std::move(packed.glyphs);
    return {packed.atlas.ToDds(), WriteAbcV5(abc)};
}

}  // namespace kit
