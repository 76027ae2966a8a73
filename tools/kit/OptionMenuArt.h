// Content kit: the option screen's layout pack (data/menu/menu_eng/option.bin),
// 86 entries drawn in code: a white backdrop picture the screen darkens,
// the cursor entry (type 1), the rows of the eight groups and their value
// texts. The reader copies entries 19, 70 and 71 to 86-88 and moves 19 up by
// its distance below entry 18; the framework then moves entries 6 to 9 by
// entry 6's whole distance below entry 5, which the kit keeps at nothing.
#pragma once

#include "tools/kit/MenuLayoutWriter.h"

namespace kit {

constexpr int kOptionEntries = 86;
constexpr float kOptionLabelX = 300.0f;
constexpr float kOptionValueX = 980.0f;
constexpr float kOptionCursorX = -60.0f;  // from the row's label
constexpr float kOptionRowStep = 40.0f;
// Where the rows of the sound group sit once loaded: entries 26 to 35.
constexpr float kOptionSoundFirstY = 190.0f;

MenuLayout MakeOptionLayout();

}  // namespace kit
