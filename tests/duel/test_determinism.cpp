// A long scripted duel is a pure function of its inputs and seed: the same
// per-frame state hashes on every run and at every window size. The long run
// is Yusya against Assassin, two classes with their own moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"
#include "engine/NextRandom.h"
#include "tools/duel/DuelHarness.h"

namespace {

constexpr uint32_t kFrames = 10000;

struct DuelRun {
    std::vector<uint64_t> hashes;
    int32_t lifeLost = 0;  // by both fighters over the run
    float xTravel = 0.0f;  // summed frame-to-frame x change of side 0
    int32_t screenHeld = 0;  // frames in which the screen clamp held a fighter
};

DuelRun Play(int32_t width, int32_t height, const duel::InputScript& script) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.windowWidth = width;
    config.windowHeight = height;
    config.character[0] = 0;
    config.character[1] = 4;
    duel::DuelHarness harness(config);
    std::string error;
    DuelRun run;
    EXPECT_TRUE(harness.Start(&error)) << error;
    if (!harness.Fighter(0)) return run;
    harness.SetInput(&script);
    run.hashes.reserve(kFrames);
    float lastX = harness.Fighter(0)->position[0];
    for (uint32_t f = 0; f < kFrames; ++f) {
        const int32_t before = harness.Fighter(0)->life + harness.Fighter(1)->life;
        run.hashes.push_back(harness.Step());
        const int32_t after = harness.Fighter(0)->life + harness.Fighter(1)->life;
        if (after < before) run.lifeLost += before - after;
        const float x = harness.Fighter(0)->position[0];
        run.xTravel += x > lastX ? x - lastX : lastX - x;
        lastX = x;
        for (int side = 0; side < 2; ++side)
            if (harness.Fighter(side)->screenClampFlag.value & (ClampBit::HeldLeft | ClampBit::HeldRight)) {
                ++run.screenHeld;
                break;
            }
    }
    return run;
}

size_t FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

TEST(DuelDeterminism, SameHashesOnEveryRunAndWindowSize) {
    const duel::InputScript script = duel::InputScript::Sparring(kFrames, 7);
    const DuelRun first = Play(1280, 720, script);
    const DuelRun second = Play(1280, 720, script);
    const DuelRun small = Play(853, 480, script);
    ASSERT_EQ(kFrames, first.hashes.size());
    // The duel must actually fight for the comparison to mean anything.
    EXPECT_GT(first.lifeLost, 0) << "no hit landed in the whole duel";
    EXPECT_GT(first.xTravel, 100.0f) << "side 0 hardly moved";
    EXPECT_GT(first.screenHeld, 0) << "the screen clamp never acted, so the window size was never tested";
    EXPECT_EQ(kFrames, FirstDifference(first.hashes, second.hashes)) << "first frame that differs between runs";
    EXPECT_EQ(kFrames, FirstDifference(first.hashes, small.hashes)) << "first frame that differs at 853x480";
}

TEST(DuelDeterminism, HashFollowsTheState) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    const uint64_t h = harness.Hash();
    EXPECT_EQ(h, harness.Hash()) << "the hash reads the state, nothing else";
    PlayerTask& p = *harness.Fighter(1);
    p.position[0] += 0.001f;
    EXPECT_NE(h, harness.Hash()) << "a position change shows";
    p.position[0] -= 0.001f;
    ASSERT_EQ(h, harness.Hash());
    SetRandomDrawCounter(GetRandomDrawCounter() + 1);
    EXPECT_NE(h, harness.Hash()) << "the draw counter is part of the state";
}

}  // namespace
