// Content kit: the fighters' names, one spelling for every picture the kit
// draws (select, intermission, continue, HUD plates, banners, move lists,
// results, rankings). The game's own copies (app/GameState.cpp and the
// 8-bit messages 177 to 191 in data/text/messages_8bit.txt) spell them the
// same; tests compare them.
#pragma once

#include <string>

namespace kit {

constexpr int kFighterNames = 15;

// The name of character c (0..14) in mixed case, "" outside.
const char* FighterName(int c);
// The same in capitals, as the pictures print it.
std::string FighterNameUpper(int c);

}  // namespace kit
