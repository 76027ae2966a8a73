// The heat-up companions in the sample duel, from the staged sets: Yusya's
// dragon rises and follows him as he walks and jumps over his opponent,
// Hime's doves gather round her; the per-frame hashes (effects included)
// are the same on two runs and at two window sizes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "chara_effects/CharaModelEffects.h"
#include "effects/EffectLists.h"
#include "tools/duel/DuelHarness.h"

namespace {

struct Seen {
    std::set<int32_t> dragonStates;
    int32_t doveFrames = 0;  // doves alive, summed over frames
    int32_t hoveringDoves = 0;
};

void Look(PlayerTask& f, Seen& s) {
    EffectListForEach(f.effects, [&](IEffect& e) {
        if (auto* d = dynamic_cast<YusyaHeatupDragonEffect*>(&e)) s.dragonStates.insert(d->GetState());
        if (auto* d = dynamic_cast<HimeHeatupHatoEffect*>(&e)) {
            ++s.doveFrames;
            s.hoveringDoves += d->GetState() == HimeHeatupHatoEffect::kHover;
        }
    });
}

// Side 0 heats up, walks in and jumps over its opponent; side 1 heats up.
const char* const kBout =
    "2 0 AC\n5 0 -\n2 1 AC\n5 1 -\n"
    "60 0 R\n160 0 -\n170 0 UR\n176 0 -\n260 0 L\n300 0 -\n";

std::vector<uint64_t> RunDuel(int32_t chara1, int32_t width, int32_t height, int frames, Seen* seen) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.windowWidth = width;
    config.windowHeight = height;
    config.character[0] = 0;
    config.character[1] = chara1;
    duel::DuelHarness harness(config);
    std::string error;
    EXPECT_TRUE(harness.Start(&error)) << error;
    for (int side = 0; side < 2; ++side) harness.Fighter(side)->magic = harness.Fighter(side)->magicMax = 5000;
    duel::InputScript script;
    std::string parseError;
    EXPECT_TRUE(script.Parse(kBout, &parseError)) << parseError;
    harness.SetInput(&script);
    std::vector<uint64_t> hashes;
    for (int f = 0; f < frames; ++f) {
        hashes.push_back(harness.Step());
        if (seen)
            for (int side = 0; side < 2; ++side) Look(*harness.Fighter(side), *seen);
    }
    return hashes;
}

}  // namespace

TEST(CompanionsDuel, TheDragonAndTheDovesTheSameEveryRun) {
    constexpr int kFrames = 360;
    Seen seen;
    const std::vector<uint64_t> a = RunDuel(1, 1280, 720, kFrames, &seen);
    EXPECT_TRUE(seen.dragonStates.count(YusyaHeatupDragonEffect::kAppearing)) << "the dragon rises";
    EXPECT_TRUE(seen.dragonStates.count(YusyaHeatupDragonEffect::kIdle)) << "and follows";
    EXPECT_GT(seen.doveFrames, 0) << "Hime's doves";
    EXPECT_GT(seen.hoveringDoves, 0) << "hovering at her side";
    const std::vector<uint64_t> b = RunDuel(1, 1280, 720, kFrames, nullptr);
    const std::vector<uint64_t> c = RunDuel(1, 853, 480, kFrames, nullptr);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), c.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], b[i]) << "frame " << i << " differs on the second run";
        ASSERT_EQ(a[i], c[i]) << "frame " << i << " differs at 853 x 480";
    }
}
