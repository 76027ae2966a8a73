// Each class of part two spars with Yusya through a long scripted duel:
// two runs give the same hash on every frame (companions hashed too), and
// the duel fights for the comparison to mean anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "tools/duel/DuelHarness.h"

namespace {

// Two runs of 10,000 frames take a minute under the sanitizers on one core:
// sanitizer builds spar 3,000 frames, which still fight many rounds of
// exchanges; optimised builds spar the full 10,000.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kFrames = 10000;
#else
constexpr uint32_t kFrames = 3000;
#endif

struct SparRun {
    std::vector<uint64_t> hashes;
    int32_t lifeLost = 0;
    float companionTravel = 0.0f;
};

// A new battle on the harness (its data is packed once).
SparRun Play(duel::DuelHarness& harness, const duel::InputScript& script) {
    std::string error;
    SparRun run;
    EXPECT_TRUE(harness.Start(&error)) << error;
    if (!harness.Fighter(0) || !harness.Fighter(1)) return run;
    harness.SetInput(&script);
    run.hashes.reserve(kFrames);
    PlayerTask* companion = harness.Manager()->GetCompanion(0);
    float lastX = companion ? companion->position[0] : 0.0f;
    for (uint32_t f = 0; f < kFrames; ++f) {
        const int32_t before = harness.Fighter(0)->life + harness.Fighter(1)->life;
        run.hashes.push_back(harness.Step());
        const int32_t after = harness.Fighter(0)->life + harness.Fighter(1)->life;
        if (after < before) run.lifeLost += before - after;
        if (companion) {
            const float x = companion->position[0];
            run.companionTravel += x > lastX ? x - lastX : lastX - x;
            lastX = x;
        }
    }
    return run;
}

size_t FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

class Sparring : public ::testing::TestWithParam<int32_t> {};

TEST_P(Sparring, SameHashesOnTwoRuns) {
    const duel::InputScript script = duel::InputScript::Sparring(kFrames, 11);
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.character[0] = GetParam();
    config.character[1] = 0;
    duel::DuelHarness harness(config);
    const SparRun first = Play(harness, script);
    const SparRun second = Play(harness, script);
    ASSERT_EQ(kFrames, first.hashes.size());
    EXPECT_GT(first.lifeLost, 0) << "no hit landed in the whole duel";
    EXPECT_EQ(kFrames, FirstDifference(first.hashes, second.hashes)) << "first frame that differs between runs";
    if (GetParam() == 11) {
        EXPECT_GT(first.companionTravel, 50.0f) << "the dog hardly followed";
    }
}

INSTANTIATE_TEST_SUITE_P(PartTwo, Sparring, ::testing::Values(11, 5, 7, 6, 9),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return "chara" + std::to_string(i.param); });

}  // namespace
