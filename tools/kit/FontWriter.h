// Content kit: the game's two bitmap font formats and a simple glyph atlas.
//  - glyph files (".abc", versions 4 and 5) of the UTF-16 message font;
//  - the cockpit fonts: "font.dat" (metrics table), "char.bin" (a pack of one
//    glyph record per font) and "tex.bin" (a pack of DDS textures).
#pragma once

#include <array>
#include <cstdint>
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

// A glyph atlas: cells of cellW x cellH, cellsPerRow to a row, as
// A8R8G8B8 texels (white glyphs on transparent), each printable ASCII code
// drawn as its bit pattern in a frame, enough to tell glyphs apart on
// screen. Returns the DDS file; codes first..last fill cells 0.. in order.
Bytes MakeGlyphAtlasDds(uint32_t width, uint32_t height, uint32_t cellW, uint32_t cellH, uint32_t first,
                        uint32_t last);

// A whole message font for the sample data: the atlas and its v4 glyph file
// for codes 32..126 at the given cell size.
struct MessageFontFiles {
    Bytes texture;
    Bytes glyphs;
};
MessageFontFiles MakeMessageFont(uint32_t cell);

}  // namespace kit
