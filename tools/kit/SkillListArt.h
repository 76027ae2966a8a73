// Content kit: the move-list pages. A header strip and one page per
// character (640 wide, at the character's page height) with the
// character's name and a few move lines, for each language folder.
#pragma once

#include <string>

#include "tools/kit/Kit.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/TypeFace.h"

namespace kit {

constexpr int kSkillListPages = 15;
constexpr int kSkillListFolders = 6;
constexpr int kSkillListMoves = 18;

// "data/common/skilllist", "..._eng", "_ger", "_fra", "_ita", "_spa".
std::string SkillListFolder(int folder);
// "yu.dds" ... "la.dds".
const char* SkillListPageFile(int character);
int SkillListPageHeight(int character);

// The pages' words (data/skilllist/moves.txt): line 0 the heading, 1..18
// the move names, by language; folder f draws language f's (the folders
// follow the language order jpn, eng, ger, fra, ita, spa). A line a
// language lacks is the English one.
std::string SkillListWord(const MessageSource& words, int folder, int n);

Picture SkillListHeader();
Picture SkillListPage(int character, int folder, const MessageSource& words);
// DXT1 when the height is a multiple of 4, R5G6B5 (uncompressed) otherwise.
Bytes SkillListDds(const Picture& p);

}  // namespace kit
