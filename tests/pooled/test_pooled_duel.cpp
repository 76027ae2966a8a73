// The dark knight's effects in the sample duel, from the staged sets: the
// final boss's sword at the round's start and DNight's gathering fire on a
// heavy hit in heat-up, both made by the dark knight's factory.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actor/PlayerTask.h"
#include "chara_effects/DnightEffects.h"
#include "effects/EffectLists.h"
#include "fighters/DNight.h"
#include "tools/duel/DuelHarness.h"

namespace {

// Walks the fighter's effect list and keeps the first effect whose task casts to T. Later matches
// are passed over because found is already set. With no match the result is null, so a caller must
// test it before use. The search is by class and not by effect number, and it also accepts classes
// derived from T.
template <class T>
T* FindIn(PlayerTask& f) {
    T* found = nullptr;
    EffectListForEach(f.effects, [&](IEffect& e) {
        if (!found) found = dynamic_cast<T*>(e.AsTask());
    });
    return found;
}

}  // namespace

TEST(PooledDuel, TheDarkKnightsFiresAndTheBossSword) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.character[0] = 10;
    config.character[1] = 14;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    duel::InputScript script;
    harness.SetInput(&script);
    PlayerTask& dn = *harness.Fighter(0);
    PlayerTask& boss = *harness.Fighter(1);
    harness.Step();
    auto* sword = FindIn<DnightBossSwordEffect>(boss);
    ASSERT_NE(nullptr, sword) << "the boss's effect 28 from the dark knight's set";
    EXPECT_EQ(DNight::kBossAuraEffect, sword->GetEffectIndex());
    EXPECT_EQ(2, sword->GetModel()->PartCount());

    // Plans a press for player 0 at the given number of frames after the current one, so the same
    // call works at any point of the duel. A failed ASSERT_TRUE in here leaves the lambda only;
    // the test itself goes on without that press.
    auto press = [&](int at, const char* buttons) {
        uint32_t m = 0;
        ASSERT_TRUE(duel::ParseButtons(buttons, &m)) << buttons;
        script.Hold(harness.FrameNumber() + uint32_t(at), 0, m);
    };
    dn.magic = dn.magicMax = 5000;
    press(0, "AC");
    press(3, "-");
    for (int i = 0; i < 12; ++i) harness.Step();
    ASSERT_TRUE(dn.actionFlag.Test(FighterBit::HeatUp));
    int32_t framesWithFire = 0, quads = 0;
    // At most three tries of 80 frames each, 240 in all; the first try that shows the fire ends
    // the loop.
    for (int attempt = 0; attempt < 3 && framesWithFire == 0; ++attempt) {
        // Puts the knight 7 units from the boss on the side he already stands on. With the boss at
        // 10 and the knight at 4, s is -1 and he lands at 3; at equal positions he goes to the
        // right.
        const float s = dn.position[0] < boss.position[0] ? -1.0f : 1.0f;
        dn.position[0] = boss.position[0] + s * 7.0f;
        press(0, "C");
        press(2, "-");
        for (int i = 0; i < 80; ++i) {
            harness.Step();
            // Looked up afresh after each step, so no pointer is kept over a step in which the
            // effect may end.
            if (auto* fire = FindIn<DnightBackCollectFireEffect>(dn)) {
                ++framesWithFire;
                for (auto& f : fire->fire) quads += f.quadCount;
            }
        }
    }
    EXPECT_GT(framesWithFire, 0) << "the heavy hit gathers the fire";
    EXPECT_GT(quads, 0) << "and it shows";
}
