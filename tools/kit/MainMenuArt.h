// Content kit: the main menu's layout pack (data/menu/menu_eng/mainmenu.bin),
// 89 entries drawn in code: the cloud noise pictures, the title plate and
// its glint, two turning emblems, the row plates and highlight bars, the
// eleven label entries in two columns and the page arrows.
#pragma once

#include "tools/kit/MenuLayoutWriter.h"

namespace kit {

constexpr int kMainMenuEntries = 89;
// Where the rows' labels sit: page 0 in the left column, page 1 in the right.
constexpr float kMainMenuLeftColumn = 330.0f;
constexpr float kMainMenuRightColumn = 720.0f;
constexpr float kMainMenuFirstRowY = 260.0f;
constexpr float kMainMenuRowStep = 40.0f;
constexpr float kMainMenuLabelScale = 2.0f;
// How far below a label's line its letters' middle lies at that scale.
constexpr float kMainMenuGlyphMiddle = 14.0f;

MenuLayout MakeMainMenuLayout();

}  // namespace kit
