// The attract demo's fighters are steered by the computer opponent: both
// leave their start places and the fight costs life.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "tools/battle/BattleHarness.h"

namespace {

// Runs the battle harness in its default configuration for up to 1200 frames, stopping early once
// HandedOver is no longer negative. From the first frame with both fighters present it keeps
// running maxima of each one's horizontal distance from its starting point and of the life the two
// have lost together. The maxima are judged after the loop.
TEST(CpuDemo, TheDemoFightersAreComputerSteeredAndFight) {
    duel::BattleConfig config;
    config.stagingDir = KD_TEST_STAGING;
    duel::BattleHarness h(config);
    std::string error;
    ASSERT_TRUE(h.Start(&error)) << error;
    float start[2] = {};
    bool started = false;
    float moved[2] = {};
    int32_t lifeLost = 0;
    for (uint32_t f = 0; f < 1200 && h.HandedOver() < 0; ++f) {
        h.Step();
        PlayerManagerTask* m = GetBattleState().playerManager;
        if (!m || !m->GetFighter(0) || !m->GetFighter(1)) continue;
        PlayerTask* p[2] = {m->GetFighter(0), m->GetFighter(1)};
        if (!started) {
            for (int s = 0; s < 2; ++s) start[s] = p[s]->position[0];
            started = true;
        }
        EXPECT_EQ(1, GetBattleState().allComputer);
        for (int s = 0; s < 2; ++s) {
            // Reached only when the battle lasts all 1200 frames; an earlier hand-over skips this
            // check.
            if (f == 1199) {
                EXPECT_EQ(1, p[s]->cpuControlled);
            }
            moved[s] = std::max(moved[s], std::fabs(p[s]->position[0] - start[s]));
        }
        lifeLost = std::max(lifeLost, (p[0]->lifeMax - p[0]->life) + (p[1]->lifeMax - p[1]->life));
    }
    ASSERT_TRUE(started);
    EXPECT_GT(moved[0], 2.0f);
    EXPECT_GT(moved[1], 2.0f);
    EXPECT_GT(lifeLost, 0) << "they fight";
}

}  // namespace
