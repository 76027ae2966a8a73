// The sample fighter's trailed attacks in the duel: each standing attack
// starts its trail (ribbon, flame, bolt, sparks), finishes it by ID as the
// attack ends, and the groups go; the duel's hash covers them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "actor/PlayerTask.h"
#include "effects/trail/TrackEffect.h"
#include "tools/duel/DuelHarness.h"

TEST(TrailsDuel, TrailedAttacksCreateFinishAndDelete) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    // Each standing attack in turn, every 60 frames, by both players.
    duel::InputScript script;
    const char* const attacks[] = {"A", "B", "C", "X"};
    for (uint32_t f = 60, k = 0; f < 3000; f += 60, ++k) {
        uint32_t mask = 0;
        ASSERT_TRUE(duel::ParseButtons(attacks[k % 4], &mask));
        for (int32_t player = 0; player < 2; ++player) {
            script.Hold(f, player, mask);
            script.Hold(f + 4, player, 0);
        }
    }
    harness.SetInput(&script);
    std::set<int32_t> kinds, ids;
    int finished = 0, emptied = 0;
    size_t before[2] = {};
    bool sawHashChange = false;
    for (int f = 0; f < 3000; ++f) {
        harness.Step();
        for (int side = 0; side < 2; ++side) {
            auto* m = dynamic_cast<CTrackEffectManager*>(harness.Fighter(side)->trackEffects);
            ASSERT_NE(nullptr, m) << "the fighter has its trail manager";
            for (size_t i = 0; i < m->GroupCount(); ++i) {
                const CTrackEffectGroup* g = m->Group(i);
                kinds.insert(g->kind);
                if (g->id >= 0) ids.insert(g->id);
                else ++finished;
            }
            if (before[side] > 0 && m->GroupCount() == 0) ++emptied;
            if (m->GroupCount() > 0 && m->StateHash() != ITrackEffectManager{}.StateHash()) sawHashChange = true;
            before[side] = m->GroupCount();
        }
    }
    std::string seen;
    for (int32_t k : kinds) seen += std::to_string(k) + " ";
    EXPECT_TRUE(kinds.count(CTrackEffectGroup::kRibbon)) << "kinds seen: " << seen;
    EXPECT_TRUE(kinds.count(CTrackEffectGroup::kFire)) << "kinds seen: " << seen;
    EXPECT_TRUE(kinds.count(CTrackEffectGroup::kLine)) << "kinds seen: " << seen;
    EXPECT_TRUE(kinds.count(CTrackEffectGroup::kParticle)) << "kinds seen: " << seen;
    for (int32_t id : ids) EXPECT_TRUE(id >= 1 && id <= 4) << "the script's ids only: " << id;
    EXPECT_GT(finished, 0) << "attacks finish their trails by ID";
    EXPECT_GT(emptied, 0) << "and the groups go";
    EXPECT_TRUE(sawHashChange);
}

// The same inputs give the same hashes with the trails running.
TEST(TrailsDuel, SameInputsSameHashes) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    const duel::InputScript script = duel::InputScript::Sparring(2000, 5);
    std::vector<uint64_t> runs[2];
    for (auto& run : runs) {
        duel::DuelHarness harness(config);
        std::string error;
        ASSERT_TRUE(harness.Start(&error)) << error;
        harness.SetInput(&script);
        for (int f = 0; f < 2000; ++f) run.push_back(harness.Step());
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) ASSERT_EQ(runs[0][i], runs[1][i]) << "frame " << i;
}
