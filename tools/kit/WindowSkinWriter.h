// Content kit: the window skin "window.bin", a pack of {the skin picture as
// a DDS file, the "TCSM" list of its pieces}. Pieces are counted from 1 as
// the windows address them: 1-4, 7, 8, 16, 17 frame the light styles, 5, 6
// and 9 are the title band, 12-15 and 18-21 frame the dark styles, 22 and
// 23 the bar style, 11 is the item arrow. Each piece is one flat colour with
// a 1-texel border of another, which the windows cut away.
#pragma once

#include <cstdint>

#include "frontend/menu/MenuSpriteList.h"
#include "tools/kit/Kit.h"
#include "tools/kit/TypeFace.h"

namespace kit {

constexpr uint32_t kWindowSkinEntries = 23;
constexpr uint32_t kWindowSkinBorder = 0xFFFF00FFu;  // never drawn

// The piece's rectangle in the skin (entry from 1; zeros outside 1..23).
MenuComposeRect WindowSkinRect(uint32_t entry);
// The flat colour of a piece (opaque ARGB); the arrow's ink for entry 11.
uint32_t WindowSkinColor(uint32_t entry);
Picture WindowSkinPicture();
Bytes WriteWindowSkin();

}  // namespace kit
