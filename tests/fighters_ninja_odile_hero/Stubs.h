// Stand-ins the class tests hand the fighters: a combo counter that holds
// a given count and an achievement record that notes what unlocks.
#pragma once

#include <vector>

#include "app/GameServices.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "tests/support/AchievementRecorder.h"

namespace stubs {

struct Combo : NullComboCounter {
    int32_t hits = 0, tally = 0;
    int32_t GetHits() const override { return hits; }
    int32_t GetTally() const override { return tally; }
};

using kdtest::Achievements;

using kdtest::ScopedAchievements;

}  // namespace stubs
