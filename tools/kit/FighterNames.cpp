/*
 * Looks up a fighter's name by number and derives the capitals from the same table, so the two
 * spellings can't drift apart.
 */
#include "tools/kit/FighterNames.h"

#include <cctype>

namespace kit {

namespace {
constexpr const char* kFighterNameTable[kFighterNames] = {"Yusya", "Hime",  "Souryo",      "Wizard", "Assassin",
                                               "Gunner", "Dancer", "Captain",    "Ninja",  "Dwarf",
                                               "Dark Knight", "Necro", "Odile",  "Hero",   "Dark Lord"};
}  // namespace

const char* FighterName(int c) { return c >= 0 && c < kFighterNames ? kFighterNameTable[c] : ""; }

std::string FighterNameUpper(int c) {
    std::string s = FighterName(c);
    // The cast matters because toupper is undefined for negative char values; an empty name skips
    // the loop.
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace kit
