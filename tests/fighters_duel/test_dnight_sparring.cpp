// DNight against the final boss in a scripted sparring duel: the same
// per-frame state hashes on two runs and at a second window size, with both
// flame auras running (their random draws are their own, so the game
// generator's draw counter ends equal too).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"
#include "engine/NextRandom.h"
#include "fighters/DNFire.h"
#include "fighters/DNight.h"
#include "tools/duel/DuelHarness.h"

namespace {

constexpr uint32_t kFrames = 10000;

struct Sparring {
    std::vector<uint64_t> hashes;
    int32_t lifeLost = 0;
    int32_t screenHeld = 0;
    int32_t flames = 0;  // live flames of both auras, summed over the frames
    uint32_t draws = 0;  // the game generator's draw counter at the end
};

Sparring Play(int32_t width, int32_t height, const duel::InputScript& script) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.windowWidth = width;
    config.windowHeight = height;
    config.character[0] = 10;
    config.character[1] = 14;
    duel::DuelHarness harness(config);
    std::string error;
    Sparring run;
    EXPECT_TRUE(harness.Start(&error)) << error;
    if (!harness.Fighter(0) || !harness.Fighter(1)) return run;
    harness.SetInput(&script);
    run.hashes.reserve(kFrames);
    for (uint32_t f = 0; f < kFrames; ++f) {
        const int32_t before = harness.Fighter(0)->life + harness.Fighter(1)->life;
        run.hashes.push_back(harness.Step());
        const int32_t after = harness.Fighter(0)->life + harness.Fighter(1)->life;
        if (after < before) run.lifeLost += before - after;
        for (int side = 0; side < 2; ++side) {
            if (harness.Fighter(side)->screenClampFlag.value & (ClampBit::HeldLeft | ClampBit::HeldRight))
                ++run.screenHeld;
            if (auto* aura = dynamic_cast<DNFireTask*>(dynamic_cast<DNight&>(*harness.Fighter(side)).fire))
                run.flames += aura->PrimitiveCount() / 2;
        }
    }
    run.draws = GetRandomDrawCounter();
    return run;
}

size_t FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

TEST(DNightSparring, SameHashesOnEveryRunAndWindowSize) {
    const duel::InputScript script = duel::InputScript::Sparring(kFrames, 31);
    const Sparring first = Play(1280, 720, script);
    const Sparring second = Play(1280, 720, script);
    const Sparring small = Play(853, 480, script);
    ASSERT_EQ(kFrames, first.hashes.size());
    EXPECT_GT(first.lifeLost, 0) << "no hit landed in the whole duel";
    EXPECT_GT(first.screenHeld, 0) << "the screen clamp never acted, so the window size was never tested";
    EXPECT_GT(first.flames, static_cast<int32_t>(kFrames)) << "the auras burned";
    EXPECT_EQ(kFrames, FirstDifference(first.hashes, second.hashes)) << "first frame that differs between runs";
    EXPECT_EQ(kFrames, FirstDifference(first.hashes, small.hashes)) << "first frame that differs at 853x480";
    EXPECT_EQ(first.draws, second.draws);
    EXPECT_EQ(first.draws, small.draws);
}

}  // namespace
