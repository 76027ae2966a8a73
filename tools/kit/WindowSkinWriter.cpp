#include "tools/kit/WindowSkinWriter.h"

#include <vector>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/MenuLayoutWriter.h"

namespace kit {

namespace {

constexpr uint32_t kSkinWidth = 256, kSkinHeight = 128;

struct Piece {
    uint32_t w, h;  // with the border
    uint32_t color;
};

// Drawn sizes (the border cut away) are even, so a piece centred on a whole
// pixel covers whole pixels.
constexpr Piece kPieces[kWindowSkinEntries] = {
    {26, 26, 0xFFC8A050u},  //  1 bottom-left corner, light styles
    {26, 26, 0xFFD8B060u},  //  2 top-left corner
    {26, 26, 0xFFB89040u},  //  3 bottom-right corner
    {26, 26, 0xFFE8C070u},  //  4 top-right corner
    {26, 26, 0xFF8C6A30u},  //  5 title left end
    {26, 26, 0xFF7C5A20u},  //  6 title right end
    {10, 26, 0xFFA88038u},  //  7 bottom edge
    {10, 26, 0xFFF0D080u},  //  8 top edge
    {10, 26, 0xFF9C7A40u},  //  9 title middle
    {10, 10, 0xFF404040u},  // 10 (unused)
    {34, 34, 0xFFFFFFFFu},  // 11 right arrow
    {26, 26, 0xFF3C5A78u},  // 12 bottom-left corner, dark styles
    {26, 26, 0xFF4C6A88u},  // 13 top-left corner
    {26, 26, 0xFF2C4A68u},  // 14 bottom-right corner
    {26, 26, 0xFF5C7A98u},  // 15 top-right corner
    {26, 10, 0xFFB08848u},  // 16 left edge, light styles
    {26, 10, 0xFFC09858u},  // 17 right edge
    {10, 26, 0xFF345270u},  // 18 bottom edge, dark styles
    {26, 10, 0xFF446280u},  // 19 left edge
    {26, 10, 0xFF547290u},  // 20 right edge
    {10, 26, 0xFF6484A0u},  // 21 top edge
    {26, 22, 0xFF606060u},  // 22 bar style: corners, top and bottom
    {26, 10, 0xFF505050u},  // 23 bar style: sides (never shown)
};

// Packed in rows of the tallest piece.
std::vector<MenuComposeRect> Layout() {
    std::vector<MenuComposeRect> rects;
    uint32_t x = 0, y = 0, rowHeight = 0;
    for (uint32_t i = 0; i < kWindowSkinEntries; ++i) {
        const Piece& p = kPieces[i];
        if (x + p.w > kSkinWidth) x = 0, y += rowHeight, rowHeight = 0;
        rects.push_back(MenuComposeRect{0, x, y, p.w, p.h});
        x += p.w;
        if (p.h > rowHeight) rowHeight = p.h;
    }
    return rects;
}

}  // namespace

MenuComposeRect WindowSkinRect(uint32_t entry) {
    if (entry < 1 || entry > kWindowSkinEntries) return MenuComposeRect{};
    return Layout()[entry - 1];
}

uint32_t WindowSkinColor(uint32_t entry) {
    return entry >= 1 && entry <= kWindowSkinEntries ? kPieces[entry - 1].color : 0;
}

Picture WindowSkinPicture() {
    Picture p(kSkinWidth, kSkinHeight, 0x00000000u);
    const std::vector<MenuComposeRect> rects = Layout();
    for (uint32_t i = 0; i < kWindowSkinEntries; ++i) {
        const MenuComposeRect& r = rects[i];
        const int x = static_cast<int>(r.x), y = static_cast<int>(r.y);
        const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
        p.FillRect(x, y, w, h, kWindowSkinBorder);
        if (i + 1 == 11) {
            // A right-pointing triangle on a clear ground.
            p.FillRect(x + 1, y + 1, w - 2, h - 2, 0x00000000u);
            const int inner = h - 2;
            for (int row = 0; row < inner; ++row) {
                const int half = inner / 2, dist = row < half ? row : inner - 1 - row;
                p.FillRect(x + 1 + inner / 4, y + 1 + row, dist + 1, 1, kPieces[i].color);
            }
        } else {
            p.FillRect(x + 1, y + 1, w - 2, h - 2, kPieces[i].color);
        }
    }
    return p;
}

Bytes WriteWindowSkin() { return MakeBlob({WindowSkinPicture().ToDds(), WriteMenuComposeList(Layout())}); }

}  // namespace kit
