// Sparks in the sample duel: hits and guards of a sparring script show their
// looks, bursts and small rings from the staged common set, and the
// per-frame hashes (draw counter included) are the same on two runs and at
// two window sizes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/common/HitSparks.h"
#include "effects/common/ParticleEffect.h"
#include "engine/NextRandom.h"
#include "tools/duel/DuelHarness.h"

namespace {

struct Seen {
    std::set<int32_t> looks;  // 84..91
    int32_t rings = 0;        // small rings alive, summed over frames
    int32_t bursts = 0;
};

void Look(PlayerTask& f, Seen& s) {
    EffectListForEach(f.effects, [&](IEffect& e) {
        const int32_t n = e.GetEffectIndex();
        if (!e.IsCommonEffect()) return;
        if (n >= 84 && n <= 91) s.looks.insert(n);
        if (n == 36 && dynamic_cast<HitCircleEffect*>(&e)) ++s.rings;
        if (n == 1 && dynamic_cast<ParticleEffect*>(&e)) ++s.bursts;
    });
}

std::vector<uint64_t> RunDuel(int32_t width, int32_t height, int frames, Seen* seen) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.windowWidth = width;
    config.windowHeight = height;
    duel::DuelHarness harness(config);
    std::string error;
    EXPECT_TRUE(harness.Start(&error)) << error;
    // The script of a 1500-frame bout, whose first hit lands near frame 620.
    const duel::InputScript script = duel::InputScript::Sparring(1500, 11);
    harness.SetInput(&script);
    std::vector<uint64_t> hashes;
    for (int f = 0; f < frames; ++f) {
        hashes.push_back(harness.Step());
        if (seen) {
            for (int side = 0; side < 2; ++side) Look(*harness.Fighter(side), *seen);
        }
    }
    return hashes;
}

}  // namespace

TEST(CommonFxDuel, HitsAndGuardsShowTheirSparksTheSameEveryRun) {
    constexpr int kFrames = 800;
    Seen seen;
    const std::vector<uint64_t> a = RunDuel(1280, 720, kFrames, &seen);
    std::string looks;
    for (int32_t n : seen.looks) looks += std::to_string(n) + " ";
    EXPECT_FALSE(seen.looks.empty()) << "no spark look in " << kFrames << " frames of sparring";
    EXPECT_GT(seen.rings, 0) << "no small ring; looks seen: " << looks;
    EXPECT_GT(seen.bursts, 0) << "no burst; looks seen: " << looks;
    // A second run, at another window size: every frame's hash the same.
    const std::vector<uint64_t> b = RunDuel(853, 480, kFrames, nullptr);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i << " differs in the run at 853 x 480";
}
