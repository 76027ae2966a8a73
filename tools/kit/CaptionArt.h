// The fighters' captions: the name of a class's super as a line of text on
// a plate in the class's colours, at the number its factory's caption key
// names, so that the caption class draws it.
#pragma once

#include <cstdint>

#include "tools/kit/EffectSetBuilder.h"

namespace kit {

// The caption's entry number of a class (its caption key), -1 for none.
int32_t CaptionNumber(int32_t chara);
// The line a class's caption reads ("" for none).
const char* CaptionText(int32_t chara);
// Puts the class's caption at its number, adding plain entries up to it
// when the set is shorter; a class without a caption is left alone.
void AddCaptionEntry(EffectSetBuilder& b, int32_t chara);

}  // namespace kit
