// Content kit: "combocount.dds", the combo counter's digits, hit label and
// praise labels on one 256 x 512 texture, drawn from a small built-in pixel
// font so the same bytes come out on every build.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

constexpr uint32_t kComboArtWidth = 256;
constexpr uint32_t kComboArtHeight = 512;
constexpr int kComboArtCells = 17;

struct ComboArtCell {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Cells 0-9 digits (64 x 80, four a row), 10 the hit label, 11-16 the praise
// labels for 0-4, 5-9, 10-14, 15-19, 20-24 and 25 or more hits. An index
// outside 0..16 gives an empty cell.
ComboArtCell ComboCell(int cell);
// The text drawn in a label cell (10..16); empty for digit cells.
const char* ComboCellText(int cell);

// Pixels as ARGB words, top row first; transparent outside the cells.
struct ComboArtImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t At(uint32_t x, uint32_t y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

ComboArtImage ComboArt();
// The image as an A8R8G8B8 DDS file of one level.
Bytes ComboArtDds();

}  // namespace kit
