// An achievement object that records what is unlocked one by one, and by
// which player; the other ways of unlocking are ignored.
#pragma once

#include <cstdint>
#include <vector>

#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"

namespace kdtest {

struct Achievements : kdcs::IAchievement {
    std::vector<int> unlocked;
    std::vector<int> players;  // who unlocked each of them
    void UnlockByEvent(int, int) override {}
    void UnlockByClearKind(int, int) override {}
    void UnlockByWins(int, int) override {}
    void UnlockByTime(uint32_t, int) override {}
    void UnlockByCount(int, int) override {}
    void UnlockByPercent(float, int) override {}
    void Unlock(int achievement, int player) override {
        unlocked.push_back(achievement);
        players.push_back(player);
    }
    void Update() override {}
    void Clear() { unlocked.clear(), players.clear(); }
};

// Installs a record as the game's achievement object for the scope.
struct ScopedAchievements {
    Achievements record;
    ScopedAchievements() { kdcs::GetKDCSInfo().achievements = &record; }
    ~ScopedAchievements() { kdcs::GetKDCSInfo().achievements = nullptr; }
    ScopedAchievements(const ScopedAchievements&) = delete;
    ScopedAchievements& operator=(const ScopedAchievements&) = delete;
};

}  // namespace kdtest
