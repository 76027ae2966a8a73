#include "tools/kit/FontWriter.h"

#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"

namespace kit {

namespace {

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

Bytes MakeGlyphAtlasDds(uint32_t width, uint32_t height, uint32_t cellW, uint32_t cellH, uint32_t first,
                        uint32_t last) {
    std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0);
    const uint32_t perRow = cellW ? width / cellW : 0;
    for (uint32_t code = first; perRow && code <= last; ++code) {
        const uint32_t cell = code - first;
        const uint32_t x0 = (cell % perRow) * cellW, y0 = (cell / perRow) * cellH;
        if (y0 + cellH > height || code == 32) continue;
        // A frame, and the code's 8 bits as a 2 x 4 grid of blocks inside it.
        for (uint32_t y = 1; y + 1 < cellH; ++y)
            for (uint32_t x = 1; x + 1 < cellW; ++x) {
                bool edge = x == 1 || y == 1 || x + 2 == cellW || y + 2 == cellH;
                uint32_t bx = (x - 1) * 2 / (cellW - 2), by = (y - 1) * 4 / (cellH - 2);
                bool bit = (code >> (by * 2 + bx)) & 1;
                if (edge || bit) px[static_cast<size_t>(y0 + y) * width + x0 + x] = 0xFFFFFFFFu;
            }
    }
    DdsDesc desc;
    desc.width = width;
    desc.height = height;
    return WriteDds(desc, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4);
}

MessageFontFiles MakeMessageFont(uint32_t cell) {
    const uint32_t size = 256;
    const uint32_t perRow = size / cell;
    AbcFileV4 abc;
    abc.glyphSize = cell;
    abc.textureWidth = abc.textureHeight = size;
    abc.firstCode = 32;
    abc.lastCode = 126;
    for (uint32_t code = 32; code <= 126; ++code) {
        const uint32_t i = code - 32;
        AbcGlyph g;
        g.left = static_cast<float>((i % perRow) * cell) / size;
        g.top = static_cast<float>((i / perRow) * cell) / size;
        g.right = g.left + static_cast<float>(cell) / size;
        g.bottom = g.top + static_cast<float>(cell) / size;
        g.a = 0;
        g.b = static_cast<int16_t>(cell - 1);  // the reader adds 1
        g.c = static_cast<int16_t>(cell);
        abc.glyphs.push_back(g);
    }
    return {MakeGlyphAtlasDds(size, size, cell, cell, 32, 126), WriteAbcV4(abc)};
}

}  // namespace kit
