// Stand-ins the class tests hand the fighters: a combo counter that holds
// a given count and an achievement record that notes what unlocks.
#pragma once

#include <vector>

#include "app/GameServices.h"
#include "app/ModeInfo.h"
#include "app/UnlockRecord.h"

namespace stubs {

struct Combo : NullComboCounter {
    int32_t hits = 0, tally = 0;
    int32_t GetHits() const override { return hits; }
    int32_t GetTally() const override { return tally; }
};

struct Achievements : kdcs::IAchievement {
    std::vector<int> unlocked;
    void UnlockByEvent(int, int) override {}
    void UnlockByClearKind(int, int) override {}
    void UnlockByWins(int, int) override {}
    void UnlockByTime(uint32_t, int) override {}
    void UnlockByCount(int, int) override {}
    void UnlockByPercent(float, int) override {}
    void Unlock(int a, int) override { unlocked.push_back(a); }
    void Update() override {}
};

// Installs a record for the scope.
struct ScopedAchievements {
    Achievements record;
    ScopedAchievements() { kdcs::GetKDCSInfo().achievements = &record; }
    ~ScopedAchievements() { kdcs::GetKDCSInfo().achievements = nullptr; }
};

}  // namespace stubs
