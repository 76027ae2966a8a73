// The heat-up companions in the sample duel, from the staged sets: Yusya's
// dragon rises and follows him as he walks and jumps over his opponent,
// Hime's doves gather round her; the per-frame hashes (effects included)
// are the same on two runs and at two window sizes.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// What the dragon did over a bout: its states, the most breath frames it
// counted, the clips it played, and its model's clips and bones.
struct DragonSeen {
    std::set<int32_t> states;
    std::set<int32_t> clips;
    int32_t mostBreath = 0;
    int32_t modelClips = -1;
    int32_t modelBones = -1;
    std::vector<uint64_t> hashes;
};

// Side 0 heats up; at 100 it enters 236 + A (the low breath), at 170
// 236 + B (the low charge), both well inside the heat-up.
const char* const kCommands =
    "2 0 AC\n5 0 -\n"
    "100 0 D\n103 0 DR\n106 0 R\n108 0 RA\n112 0 -\n"
    "170 0 D\n173 0 DR\n176 0 R\n178 0 RB\n182 0 -\n";

DragonSeen CommandTheDragon(int frames, int32_t width = 1280, int32_t height = 720) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.windowWidth = width;
    config.windowHeight = height;
    config.character[0] = 0;
    config.character[1] = 1;
    duel::DuelHarness harness(config);
    std::string error;
    EXPECT_TRUE(harness.Start(&error)) << error;
    harness.Fighter(0)->magic = harness.Fighter(0)->magicMax = 5000;
    duel::InputScript script;
    EXPECT_TRUE(script.Parse(kCommands, &error)) << error;
    harness.SetInput(&script);
    DragonSeen s;
    for (int f = 0; f < frames; ++f) {
        s.hashes.push_back(harness.Step());
        EffectListForEach(harness.Fighter(0)->effects, [&](IEffect& e) {
            auto* d = dynamic_cast<YusyaHeatupDragonEffect*>(&e);
            if (!d) return;
            s.states.insert(d->GetState());
            s.clips.insert(d->GetMotionNo());
            s.mostBreath = std::max(s.mostBreath, d->breathCounter);
            if (const EffectModelInstance* m = d->GetInstance()) {
                s.modelClips = m->GetMotionCount();
                s.modelBones = m->GetBoneCount();
            }
        });
    }
    return s;
}

}  // namespace

// The staged set carries the dragon's clips, bones and action scripts: the
// commands run its breath (clip 4, held by its script for 20 breath frames)
// and its charge (clip 5), each back to idle; the bout's hashes, breath and
// charge included, are the same at another window size.
TEST(CompanionsDuel, TheStagedDragonBreathesAndChargesOnHisCommands) {
    const DragonSeen s = CommandTheDragon(240);
    EXPECT_EQ(6, s.modelClips) << "the four stands, the breath and the charge";
    EXPECT_EQ(3, s.modelBones) << "root, wing and neck";
    for (int32_t state : {YusyaHeatupDragonEffect::kIdle, YusyaHeatupDragonEffect::kBreathing,
                          YusyaHeatupDragonEffect::kBreathReturn, YusyaHeatupDragonEffect::kCharging,
                          YusyaHeatupDragonEffect::kChargeReturn})
        EXPECT_TRUE(s.states.count(state)) << "state " << state;
    EXPECT_TRUE(s.clips.count(YusyaHeatupDragonEffect::kBreathClip)) << "the breath's clip";
    EXPECT_TRUE(s.clips.count(5)) << "the charge's clip";
    EXPECT_EQ(20, s.mostBreath) << "the low breath's script holds it 20 frames";
    const DragonSeen small = CommandTheDragon(240, 853, 480);
    ASSERT_EQ(s.hashes.size(), small.hashes.size());
    for (size_t i = 0; i < s.hashes.size(); ++i) ASSERT_EQ(s.hashes[i], small.hashes[i]) << "frame " << i;
}
