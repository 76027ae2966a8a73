// Content kit: the ranking show's layout pack ("ranking.bin"): 5 pictures
// and 56 rectangles (picture numbers 0..60: character c's portrait is number
// 3 + c up to character 10, 27 + (c - 11) above, as 14..17 are title letters;
// the title letters 14..60), 337 items, 39 animations and 7 effects,
// one a page, each as long as its page stays on screen.
#pragma once

#include "tools/kit/ArcadeArt.h"
#include "tools/kit/MenuLayoutWriter.h"

namespace kit {

// Frames a page of the show stays up: its effect's length.
constexpr int kRankingPageFrames = 240;

MenuLayout MakeRankingLayout(const ArcadeTexts& texts);

}  // namespace kit
