// Content kit: the character select's layout pack (chara_select.bin) and the
// stage select's pack (bg_select.bin), drawn from the texts of
// data/arcade/screens.txt. Every picture the screens address exists and
// names what it shows in the kit's glyphs.
#pragma once

#include "tools/kit/ArcadeArt.h"
#include "tools/kit/MenuLayoutWriter.h"

namespace kit {

// 134 items, 2 pictures and 72 rectangles (picture numbers 2..73), 86
// animations, 21 effects.
MenuLayout MakeCharaSelectLayout(const ArcadeTexts& texts);
// The grid place (screen pixels) of a cell 0..12.
void CharaSelectCellPlace(int cell, float* x, float* y);
// A pack of two members: the "bg_select" picture sheet and its compose list
// of 28 entries (stage pictures 1-14 with the decision frame at 5, large
// digits 0-3 at 15-18, small digits 0-9 at 19-28).
Bytes MakeBgSelectPack(const ArcadeTexts& texts);

}  // namespace kit
