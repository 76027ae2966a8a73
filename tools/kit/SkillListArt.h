// Content kit: the move-list pages. A header strip and one page per
// character (640 wide, at the character's page height) with the
// character's name and a few move lines, for each language folder.
#pragma once

#include <string>

#include "tools/kit/Kit.h"
#include "tools/kit/TypeFace.h"

namespace kit {

constexpr int kSkillListPages = 15;
constexpr int kSkillListFolders = 6;

// "data/common/skilllist", "..._eng", "_ger", "_fra", "_ita", "_spa".
std::string SkillListFolder(int folder);
// "yu.dds" ... "la.dds".
const char* SkillListPageFile(int character);
int SkillListPageHeight(int character);

Picture SkillListHeader();
Picture SkillListPage(int character, int folder);
// DXT1 when the height is a multiple of 4, R5G6B5 (uncompressed) otherwise.
Bytes SkillListDds(const Picture& p);

}  // namespace kit
