// Content kit: the arcade ending's layout pack ("ending.bin": 5 pictures,
// 172 items, 4 animations, 2 effects; item 0 the ending picture, item 3 the
// parent of the credit lines 4..169, their anchors and line positions in
// the items' label floats) and the comic pack ("ending_comic.bin": 19 DDS
// members sized as the panels' timelines show them: the hero's last battle
// and his road home in drawn scenes with their words, member 17 the ending
// picture, 18 the white flash; DXT1, or R5G6B5 where a side is no multiple
// of 4).
#pragma once

#include <vector>

#include "tools/kit/ArcadeArt.h"
#include "tools/kit/MenuLayoutWriter.h"

namespace kit {

// Line positions of the credits: a line is this many of the screen's
// line steps (129 pixels) below the one before.
constexpr float kEndingLineStep = 0.25f;
// The last credit line's position.
float EndingLastLinePosition();

MenuLayout MakeEndingLayout(const ArcadeTexts& texts);

// Member sizes of the comic pack, panel 0..18.
void EndingComicSize(int panel, uint32_t* w, uint32_t* h);
// The DDS of one member (DXT1 or R5G6B5); its words from the texts'
// "comic.<panel>" where given.
Bytes MakeEndingComicMember(int panel, const ArcadeTexts* texts = nullptr);
// members < 19 writes a short pack (tests).
Bytes MakeEndingComicPack(int members = 19, const ArcadeTexts* texts = nullptr);

}  // namespace kit
