// Content kit: the move-list pages. A header strip and one page per
// character (640 wide, at the character's page height) with the
// character's name and his special moves and supers, for each language folder.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/Kit.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/TypeFace.h"

namespace kit {

constexpr int kSkillListPages = 15;
constexpr int kSkillListFolders = 6;

// "data/common/skilllist", "..._eng", "_ger", "_fra", "_ita", "_spa".
std::string SkillListFolder(int folder);
// "yu.dds" ... "la.dds".
const char* SkillListPageFile(int character);
int SkillListPageHeight(int character);

// One line of a page: the command as drawn ("2 3 6 + A"; "[4] 6 + A" holds
// back first; "j. 2 1 4 + B" is done in the air; "O" is a full circle of
// the stick, drawn as a ring; "j. 8, A" is done after the move before it,
// in the same jump after an air move; "2 3 6 + A > 6 2 3 + A" follows up
// the move before it while it runs; "A/C" is either button), the action
// the fighter starts on it from a stand (or from a jump), the words line of
// its name, whether it needs heat-up, the words line of the mark drawn
// beside the name (0: none; the heat-up mark, or what else the move waits
// for, as Yusya's dragon being out in heat-up or an appeal before it), and
// whether it needs the appeal done first (the power it gives lasts until a
// clean hit on the fighter).
struct SkillListMove {
    const char* input;
    const char* action;
    int word;
    bool heatUp = false;
    int mark = 0;
    bool afterAppeal = false;
};
// How many move lines character c's page holds (30 px apart from y 60,
// 10 px above the bottom).
int SkillListPageLines(int character);
// Character c's lines, in page order: his own (names on words lines
// 100 * (c + 1) + 0, 1, ...), then the common moves he has (throw, dash,
// back step), the same on every page. The page heights leave room for
// them all (the drawing would cut a line off; the tests catch that).
std::vector<SkillListMove> SkillListMoves(int character);

// The pages' words (data/skilllist/moves.txt): line 0 the heading, 11..15
// the common moves, 16 the heat-up mark, 17 and 18 what the air and turn
// marks mean, 19 the mark of a move of Yusya's dragon, 20 the mark of a move
// done after an appeal, then each character's move names, by language; folder f draws
// language f's (the folders follow the language order jpn, eng, ger, fra,
// ita, spa). A line a language lacks is the English one.
std::string SkillListWord(const MessageSource& words, int folder, int n);

Picture SkillListHeader();
Picture SkillListPage(int character, int folder, const MessageSource& words);
// DXT1 when the height is a multiple of 4, R5G6B5 (uncompressed) otherwise.
Bytes SkillListDds(const Picture& p);

}  // namespace kit
