// Content kit: the game's two bitmap font formats and a simple glyph atlas.
//  - glyph files (".abc", versions 4 and 5) of the UTF-16 message font;
//  - the cockpit fonts: "font.dat" (metrics table), "char.bin" (a pack of one
//    glyph record per font) and "tex.bin" (a pack of DDS textures).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct AbcGlyph {
    float left = 0, top = 0, right = 0, bottom = 0;
    int16_t a = 0, b = 0, c = 0;
};

struct AbcFileV4 {
    uint32_t glyphSize = 16;
    uint32_t textureWidth = 256, textureHeight = 256;
    uint16_t firstCode = 32, lastCode = 126;
    std::vector<AbcGlyph> glyphs;  // lastCode - firstCode + 1 of them
};

struct AbcFileV5 {
    float glyphSize = 16, extra0 = 0, extra1 = 0, lineHeight = 16;
    std::vector<uint16_t> codeMap;  // glyph index per code 0 .. size - 1
    std::vector<AbcGlyph> glyphs;
};

Bytes WriteAbcV4(const AbcFileV4& file);
Bytes WriteAbcV5(const AbcFileV5& file);

struct CockpitFontMetrics {
    uint32_t cellWidth = 16, cellHeight = 16, cellsPerRow = 16, fourth = 0;
};
struct CockpitGlyphDesc {
    uint8_t cell = 0;
    int32_t leftTrim = 0, rightTrim = 0;
};
struct CockpitGlyphRecord {
    std::array<int32_t, 224> index;  // codes 32..255, -1 for none
    std::vector<CockpitGlyphDesc> glyphs;
};

Bytes WriteCockpitFontDat(const std::vector<CockpitFontMetrics>& fonts);
Bytes WriteCockpitGlyphRecord(const CockpitGlyphRecord& record);
// "char.bin": one record per font.
Bytes WriteCockpitCharPack(const std::vector<CockpitGlyphRecord>& records);

// Glyph atlases are drawn with FreeType from the Latin face (tools/kit/TypeFace.h)
// at build time: white glyphs, coverage in alpha, on transparent texels.

// A glyph atlas: cells of cellW x cellH, width / cellW to a row, as
// A8R8G8B8 texels; codes first..last fill cells 0.. in order, each glyph
// centred across its cell on a baseline that fits the cell. Returns the DDS file.
Bytes MakeGlyphAtlasDds(uint32_t width, uint32_t height, uint32_t cellW, uint32_t cellH, uint32_t first,
                        uint32_t last);

// One cockpit font of codes 32..255 read as Latin-1 (the control codes
// 127..159 have no glyph): cells of cellW x cellH, 16 to a row, the glyph in
// the rows below topBlank; each glyph's trims leave its own advance, so the
// proportional text spaces as the face does.
struct CockpitFontImage {
    CockpitFontMetrics metrics;
    CockpitGlyphRecord record;
    Bytes texture;
};
CockpitFontImage MakeCockpitFont(uint32_t cellW, uint32_t cellH, uint32_t topBlank);

// A whole message font: the atlas and its glyph file.
struct MessageFontFiles {
    Bytes texture;
    Bytes glyphs;
};
// The Latin font: a v4 glyph file of codes 32..255 (UTF-16 code = Latin-1
// code) with proportional widths, glyph boxes cell + 1 rows tall.
MessageFontFiles MakeMessageFont(uint32_t cell);
// A v5 glyph file for the given characters (ASCII is always in) and the
// atlas they fit; codes the font lacks map to glyph 0, a question mark.
MessageFontFiles MakeUnicodeMessageFont(uint32_t cell, const std::u16string& characters);

}  // namespace kit
