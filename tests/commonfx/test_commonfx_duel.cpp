// Sparks in the sample duel: a hit and a guarded hit of a scripted bout show their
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

const char* const kBout =
    "0 0 R\n80 0 -\n90 0 C\n94 0 -\n"
    "150 0 R\n200 0 -\n210 0 C\n214 0 -\n205 1 R\n250 1 -\n";

std::vector<uint64_t> RunDuel(int32_t width, int32_t height, int frames, Seen* seen) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.windowWidth = width;
    config.windowHeight = height;
    duel::DuelHarness harness(config);
    std::string error;
    EXPECT_TRUE(harness.Start(&error)) << error;
    // Side 0 walks up and strikes twice; side 1 takes the first blow and
    // holds back (its guard) against the second.
    duel::InputScript script;
    std::string parseError;
    EXPECT_TRUE(script.Parse(kBout, &parseError)) << parseError;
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
    constexpr int kFrames = 300;
    Seen seen;
    const std::vector<uint64_t> a = RunDuel(1280, 720, kFrames, &seen);
    std::string looks;
    for (int32_t n : seen.looks) looks += std::to_string(n) + " ";
    EXPECT_FALSE(seen.looks.empty()) << "no spark look in " << kFrames << " frames";
    const bool hitLook = seen.looks.lower_bound(84) != seen.looks.end() && *seen.looks.lower_bound(84) <= 88;
    const bool guardLook = seen.looks.lower_bound(89) != seen.looks.end();
    EXPECT_TRUE(hitLook) << "no hit spark; looks seen: " << looks;
    EXPECT_TRUE(guardLook) << "no guard spark; looks seen: " << looks;
    EXPECT_GT(seen.rings, 0) << "no small ring; looks seen: " << looks;
    EXPECT_GT(seen.bursts, 0) << "no burst; looks seen: " << looks;
    // A second run, at another window size: every frame's hash the same.
    const std::vector<uint64_t> b = RunDuel(853, 480, kFrames, nullptr);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i << " differs in the run at 853 x 480";
}
