// The bouncing letters of online play's waiting texts: a wave that starts at
// the last letter and runs to the first, one letter every three frames, each
// letter playing twenty keyframes.
#pragma once

#include <cstdint>

#include "text/CockpitFont.h"

namespace kdcs::net {

constexpr int kWaitBounceFrames = 20;
extern const CockpitEffect kWaitTextBounce[kWaitBounceFrames];

// Advances the animation counter of a text of length letters (wrapping past
// 3 x (length + 19)) and fills one effect per letter (at most capacity).
void AdvanceWaitText(int32_t* counter, int32_t length);
void FillWaitTextEffects(int32_t counter, int32_t length, CockpitEffect* effects, int32_t capacity);

}  // namespace kdcs::net
