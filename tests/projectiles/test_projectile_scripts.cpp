// The gunner's shots running their action script from the staged "gunner"
// set in the sample duel: the script arms the shot and sizes its spheres,
// and a landed shot (guarded here: the opponent stands) switches to
// "HitOver" and ends; one that meets nobody flies on armed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "chara_effects/CharaEffectFactories.h"
#include "effects/EffectLists.h"
#include "effects/EffectSetFile.h"
#include "effects/FlyEffect.h"
#include "tests/projectiles/StagedSet.h"
#include "tools/duel/DuelHarness.h"

namespace {

constexpr int32_t kGunner = 5;
constexpr int32_t kShot = 5;  // a plain shot of the gunner's set

std::shared_ptr<EffectSetDesc> StagedSet(const std::string& folder) {
    return projtest::StagedSet(KD_TEST_STAGING, folder);
}

bool Alive(const CharaTask* t) {
    bool found = false;
    ForEachCharaTask([&](CharaTask& c) { found = found || &c == t; });
    return found;
}

TEST(ProjectileScripts, AGunnerShotArmsItselfLandsAndEnds) {
    RegisterCharaEffectModules();
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.character[0] = kGunner;
    config.character[1] = 0;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    duel::InputScript input;
    harness.SetInput(&input);
    PlayerTask& gunner = *harness.Fighter(0);
    PlayerTask& other = *harness.Fighter(1);
    std::shared_ptr<EffectSetDesc> set = StagedSet("gunner");
    ASSERT_NE(nullptr, set);
    ASSERT_NE(nullptr, set->entries.at(kShot).models.at(0).script);
    EffectFactory* factory = EffectFactory::CreateByIndex(kGunner, gunner.GetManager(), gunner.GetScene());
    ASSERT_NE(nullptr, factory);
    factory->Resource().Bind(set);
    harness.Step();

    const float dir = other.position[0] > gunner.position[0] ? 1.0f : -1.0f;
    auto fire = [&](float x, float y) {
        EffectEvent e;
        e.Reset();
        e.effectNo = kShot;
        e.position[0] = x;
        e.position[1] = y;
        e.facing = dir > 0.0f ? 1 : 0;
        e.side = gunner.side;
        e.owner = e.ownerTask = &gunner;
        e.ownerList = &gunner.effects;
        e.priSub = 100;
        return dynamic_cast<FlyEffect3DTask*>(factory->CreateFromEvent(e, gunner.GetManager(), gunner.GetScene()));
    };
    FlyEffect3DTask* hit = fire(other.position[0], 8.0f);
    FlyEffect3DTask* miss = fire(gunner.position[0] - dir * 4.0f, 40.0f);  // behind him, high up
    ASSERT_NE(nullptr, hit);
    ASSERT_NE(nullptr, miss);
    EXPECT_FALSE(hit->actionFlag.Test(ActionBit::AttackActive)) << "unarmed until its script runs";
    harness.Step();
    EXPECT_TRUE(miss->actionFlag.Test(ActionBit::AttackActive)) << "the script arms it";
    EXPECT_EQ(0x6u, miss->attack.flags & 0x6u);
    EXPECT_EQ(1, hit->hitLanded) << "the armed shot at the opponent lands at once";

    int over = -1;
    for (int i = 1; i <= 60 && over < 0 && Alive(hit); ++i) {
        harness.Step();
        if (Alive(hit) && hit->actionKey == ActionKey("HitOver")) over = i;
    }
    EXPECT_GT(over, 0) << "a landed shot switches to HitOver";
    EXPECT_LE(over, 20) << "once the hold of its landing is over";
    bool ended = false;
    for (int i = 0; i < 3 && !ended; ++i) {
        harness.Step();
        ended = !Alive(hit) || !hit->IsRunning();
    }
    EXPECT_TRUE(ended) << "and ends there";

    ASSERT_TRUE(Alive(miss));
    EXPECT_EQ(ActionKey("Stand0"), miss->actionKey) << "a shot that met nobody flies on";
    EXPECT_TRUE(miss->actionFlag.Test(ActionBit::AttackActive));
    EXPECT_EQ(0, miss->hitLanded);

    EffectListForEach(gunner.effects, [](IEffect& e) {
        if (dynamic_cast<FlyEffectImpBase*>(&e)) e.Stop();
    });
    for (int i = 0; i < 3; ++i) harness.Step();
    factory->Release();
}

// The gunner's own special: its table aims the shot it fires, so the shot
// leaves at chest height and flies at the opponent, armed by its script.
class GunnerSide : public ::testing::TestWithParam<int> {};

TEST_P(GunnerSide, TheGunnersSpecialFiresAShotThatFlies) {
    RegisterCharaEffectModules();
    const int side = GetParam();
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.character[side] = kGunner;
    config.character[1 - side] = 0;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    duel::InputScript input;
    harness.SetInput(&input);
    PlayerTask& gunner = *harness.Fighter(side);
    PlayerTask& other = *harness.Fighter(1 - side);
    for (int i = 0; i < 5; ++i) harness.Step();
    const float dir = other.position[0] > gunner.position[0] ? 1.0f : -1.0f;
    gunner.ChangeAction(ActionKey("GUsp2A"));
    FlyEffect3DTask* shot = nullptr;
    for (int i = 0; i < 12 && !shot; ++i) {
        harness.Step();
        EffectListForEach(gunner.effects, [&](IEffect& e) {
            if (!shot && e.GetEffectIndex() == 10) shot = dynamic_cast<FlyEffect3DTask*>(e.AsTask());
        });
    }
    ASSERT_NE(nullptr, shot) << "GUsp2A fires its own effect 10";
    EXPECT_NEAR(gunner.position[1] + 9.0f, shot->position[1], 0.01f) << "at chest height";
    const float x0 = shot->position[0];
    for (int i = 0; i < 3; ++i) harness.Step();
    ASSERT_TRUE(Alive(shot));
    EXPECT_GT((shot->position[0] - x0) * dir, 2.0f) << "flying at the opponent";
    EXPECT_TRUE(shot->actionFlag.Test(ActionBit::AttackActive) || shot->hitLanded) << "armed";
    EffectListForEach(gunner.effects, [](IEffect& e) {
        if (dynamic_cast<FlyEffectImpBase*>(&e)) e.Stop();
    });
    for (int i = 0; i < 3; ++i) harness.Step();
}

INSTANTIATE_TEST_SUITE_P(BothSides, GunnerSide, ::testing::Values(0, 1));

}  // namespace
