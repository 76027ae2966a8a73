// The arithmetic of the damage rules, and the fighter's view of its combo
// counter. The rules themselves are PlayerTask operations
// (actor/FighterDamage.cpp).
#pragma once

#include <cstdint>

#include "app/GameServices.h"

namespace FighterDamage {

constexpr int32_t kGutsGrades = 5;

// The guts factor for a life of life out of lifeMax. A grade outside 0..4
// is taken as the nearest grade; a maximum life of 0 or less reads as
// ratio 0.
float GutsFactor(int32_t grade, int32_t life, int32_t lifeMax);

// The share of damage that combo scaling leaves, times damage, truncated
// and at least 1.
int32_t ComboScaled(int32_t damage, int32_t hits, float factor, bool reeling);

// The magic gain of a hit: gain x the row of the combo's count.
int32_t MagicGain(int32_t gain, int32_t count, bool guarded);

// Situation and chance of a voice.
struct Voice {
    int32_t situation;
    int32_t chance;
};
// The damage voice of an unguarded hit.
Voice HitReactionVoice(uint32_t attackFlags, int32_t level);
// The guard voice of a guarded hit.
Voice GuardVoice(uint32_t attackFlags, int32_t level);

}  // namespace FighterDamage
