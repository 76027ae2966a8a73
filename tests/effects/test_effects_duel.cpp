// The sample duel on the real effect path: the fighters' requests reach
// the factories, their effects attach, end by length, take hit stop, and
// end at the round reset; the state hash counts them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "tools/duel/DuelHarness.h"

namespace {

struct Watch {
    int32_t maxAttached = 0;
    int32_t endedByLength = 0;  // effects seen deleted after running out
    std::set<int32_t> numbers;
};

void Look(PlayerTask& f, Watch& w) {
    w.maxAttached = std::max(w.maxAttached, f.effects.Count());
    EffectListForEach(f.effects, [&](IEffect& e) {
        w.numbers.insert(e.GetEffectIndex());
        if (!e.IsRunning() && e.GetLength() >= 0 && e.GetElapsed() >= e.GetTotalFrames()) ++w.endedByLength;
    });
}

}  // namespace

TEST(EffectsDuel, TheSampleFightersEffectsLiveAndEnd) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    // The common set comes from the staged files, entries 0..135.
    ASSERT_NE(nullptr, CommonEffectFactory::Global());
    EXPECT_EQ(136, CommonEffectFactory::Global()->Resource().GetEntryCount());
    const duel::InputScript script = duel::InputScript::Sparring(3000, 11);
    harness.SetInput(&script);
    Watch w;
    for (int f = 0; f < 3000; ++f) {
        harness.Step();
        for (int side = 0; side < 2; ++side) Look(*harness.Fighter(side), w);
    }
    std::string seen;
    for (int32_t n : w.numbers) seen += std::to_string(n) + " ";
    EXPECT_GT(w.maxAttached, 0) << "no effect ever attached to a fighter";
    EXPECT_GT(w.endedByLength, 0) << "no effect ran out its length; numbers seen: " << seen;

    // The fighter's own factory makes its endless aura (a bone-attached 3D
    // effect); the fighter's pending hit stop reaches it in its late update.
    PlayerTask& f0 = *harness.Fighter(0);
    EffectEvent e;
    e.Reset();
    e.effectNo = 27;
    e.ownerList = &f0.effects;
    e.owner = e.ownerTask = &f0;
    e.attachA = 1;
    f0.CreateEffect(e);
    IEffect* aura = nullptr;
    EffectListForEach(f0.effects, [&](IEffect& x) {
        if (x.GetEffectIndex() == 27) aura = &x;
    });
    ASSERT_NE(nullptr, aura);
    EXPECT_EQ(0, aura->GetCharaIndex());
    harness.Step();
    harness.Step();
    const int32_t aged = aura->GetElapsed();
    EXPECT_GT(aged, 0);
    f0.pendingHitStop = 6;
    f0.pendingHitStopSet = 1;
    harness.Step();
    EXPECT_GT(aura->GetHitStop(), 0);
    const int32_t held = aura->GetElapsed();
    harness.Step();
    EXPECT_EQ(held, aura->GetElapsed()) << "held by the hit stop";

    // The round reset ends every attached effect.
    std::vector<IEffect*> before;
    for (int side = 0; side < 2; ++side)
        EffectListForEach(harness.Fighter(side)->effects, [&](IEffect& e) { before.push_back(&e); });
    ASSERT_FALSE(before.empty());
    harness.StartRound();
    for (IEffect* e : before) EXPECT_FALSE(e->IsRunning()) << "effect " << e->GetEffectIndex();
    harness.Step();
    for (int side = 0; side < 2; ++side)
        EffectListForEach(harness.Fighter(side)->effects, [&](IEffect& e) {
            for (IEffect* old : before) EXPECT_NE(old, &e) << "an effect of the last round survived";
        });
}

TEST(EffectsDuel, TheHashCountsTheLiveEffects) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    for (int f = 0; f < 5; ++f) harness.Step();
    const uint64_t h = harness.Hash();
    PlayerTask& f0 = *harness.Fighter(0);
    EffectEvent e;
    e.Reset();
    e.effectNo = 1;
    e.ownerList = &f0.effects;
    e.owner = &f0;
    f0.CreateEffect(e);
    EXPECT_NE(h, harness.Hash());
}
