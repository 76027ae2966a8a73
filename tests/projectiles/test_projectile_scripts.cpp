// The gunner's shots running their action script from the staged "gunner"
// set in the sample duel: the script arms the shot and sizes its spheres,
// and a landed shot (guarded here: the opponent stands) switches to
// "HitOver" and ends; one that meets nobody flies on armed. The other
// fighters' thrown things run their sets' scripts the same way, and each
// fighter's own moves throw them from his body at the opponent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "actor/PlayerTask.h"
#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/CharaProjectiles.h"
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

// Looks for the address among the running tasks without dereferencing it, so it can be asked about
// a projectile that may have been deleted. The tests call it before they read a shot again after a
// step.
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
    // The checked at() makes a set with too few entries or models throw and fail the test, instead
    // of reading past the end.
    ASSERT_NE(nullptr, set->entries.at(kShot).models.at(0).script);
    EffectFactory* factory = EffectFactory::CreateByIndex(kGunner, gunner.GetManager(), gunner.GetScene());
    ASSERT_NE(nullptr, factory);
    // The factory needs the staged set before fire is used, because the set holds the entry and
    // script the shot runs.
    factory->Resource().Bind(set);
    harness.Step();

    // Sign of the way to the opponent. Multiplying a distance by it makes "towards him" positive
    // on either side: moving from 0 to -3 with dir -1 counts as 3.
    const float dir = other.position[0] > gunner.position[0] ? 1.0f : -1.0f;
    // Sets no velocity and no attack, so whatever arms or moves the shot does not come from the
    // test. The result is null if nothing was made or if it is of another class.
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
    // Placed on the opponent himself, so it overlaps him as soon as it is armed and needs no
    // flight to land.
    FlyEffect3DTask* hit = fire(other.position[0], 8.0f);
    FlyEffect3DTask* miss = fire(gunner.position[0] - dir * 4.0f, 40.0f);  // behind him, high up
    ASSERT_NE(nullptr, hit);
    ASSERT_NE(nullptr, miss);
    EXPECT_FALSE(hit->actionFlag.Test(ActionBit::AttackActive)) << "unarmed until its script runs";
    // This single step is enough for the script to arm both shots and for the hit pass to land the
    // first one.
    harness.Step();
    EXPECT_TRUE(miss->actionFlag.Test(ActionBit::AttackActive)) << "the script arms it";
    // The mask checks that both guardable bits, 0x2 and 0x4, are set and ignores the rest of the
    // flags.
    EXPECT_EQ(0x6u, miss->attack.flags & 0x6u);
    EXPECT_EQ(1, hit->hitLanded) << "the armed shot at the opponent lands at once";

    int over = -1;
    // Counting from 1 keeps -1 as "not seen". The shot is looked up both before and after the
    // step, because the step itself may delete it and its action key must not be read then.
    for (int i = 1; i <= 60 && over < 0 && Alive(hit); ++i) {
        harness.Step();
        if (Alive(hit) && hit->actionKey == ActionKey("HitOver")) over = i;
    }
    EXPECT_GT(over, 0) << "a landed shot switches to HitOver";
    EXPECT_LE(over, 20) << "once the hold of its landing is over";
    bool ended = false;
    for (int i = 0; i < 3 && !ended; ++i) {
        harness.Step();
        // Deleted and merely stopped both count as ended. The lookup comes first, so IsRunning is
        // not called on a deleted shot.
        ended = !Alive(hit) || !hit->IsRunning();
    }
    EXPECT_TRUE(ended) << "and ends there";

    // An assertion, not an expectation, because the lines below read the shot.
    ASSERT_TRUE(Alive(miss));
    EXPECT_EQ(ActionKey("Stand0"), miss->actionKey) << "a shot that met nobody flies on";
    EXPECT_TRUE(miss->actionFlag.Test(ActionBit::AttackActive));
    EXPECT_EQ(0, miss->hitLanded);

    // Stops the remaining projectiles and gives them a few frames to go before the factory is
    // released. Effects of other kinds are left alone.
    EffectListForEach(gunner.effects, [](IEffect& e) {
        if (dynamic_cast<FlyEffectImpBase*>(&e)) e.Stop();
    });
    for (int i = 0; i < 3; ++i) harness.Step();
    factory->Release();
}

// The gunner's own special: its table aims the shot it fires, so the shot
// leaves at chest height and flies at the opponent, armed by its script.
class GunnerSide : public ::testing::TestWithParam<int> {};

// Runs once per side, so a shot that only leaves correctly when the gunner stands on one side
// fails in the other run. No factory is made here: the fighter's own move has to create the
// effect.
TEST_P(GunnerSide, TheGunnersSpecialFiresAShotThatFlies) {
    RegisterCharaEffectModules();
    const int side = GetParam();
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.character[side] = kGunner;
    // 1 - side is the other slot: 0 gives 1 and 1 gives 0.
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
    // Starts the move directly, so the test does not depend on the command input that would
    // normally lead to it.
    gunner.ChangeAction(ActionKey("GUsp2A"));
    FlyEffect3DTask* shot = nullptr;
    for (int i = 0; i < 12 && !shot; ++i) {
        harness.Step();
        EffectListForEach(gunner.effects, [&](IEffect& e) {
            // The walk visits the whole list, so the test on shot keeps the first match. An effect
            // with the right number but another class leaves shot null and the search goes on.
            if (!shot && e.GetEffectIndex() == 10) shot = dynamic_cast<FlyEffect3DTask*>(e.AsTask());
        });
    }
    ASSERT_NE(nullptr, shot) << "GUsp2A fires its own effect 10";
    EXPECT_NEAR(gunner.position[0], shot->position[0], 1.0f) << "from his body";
    // The height is held to 0.01, much tighter than the distance from the body, so it checks the
    // aim and also that the shot has not climbed or dropped.
    EXPECT_NEAR(gunner.position[1] + 5.0f, shot->position[1], 0.01f) << "at the height of his hips";
    const float x0 = shot->position[0];
    for (int i = 0; i < 3; ++i) harness.Step();
    ASSERT_TRUE(Alive(shot));
    // More than 2 units in three frames, measured along dir, so the same limit serves both sides.
    EXPECT_GT((shot->position[0] - x0) * dir, 2.0f) << "flying at the opponent";
    // A landed shot may already have spent its attack, so having hit counts as proof that it was
    // armed.
    EXPECT_TRUE(shot->actionFlag.Test(ActionBit::AttackActive) || shot->hitLanded) << "armed";
    EffectListForEach(gunner.effects, [](IEffect& e) {
        if (dynamic_cast<FlyEffectImpBase*>(&e)) e.Stop();
    });
    for (int i = 0; i < 3; ++i) harness.Step();
}

INSTANTIATE_TEST_SUITE_P(BothSides, GunnerSide, ::testing::Values(0, 1));

// Every other fighter's thrown things run the scripts of their sets: armed
// as they start, they fly at the opponent, land, switch to "HitOver" (or,
// the hip bomb, hold there a while) and end.
struct ScriptedThrow {
    // The fighter's number, used for the duel and for the factory. It has to match folder, which
    // names the staged set bound to that factory.
    int32_t chara;
    const char* folder;
    // Index into the set's entries and also the effectNo of the event.
    int32_t entry;
    bool flies;  // false: it stays where it falls
};

class ScriptedThrows : public ::testing::TestWithParam<ScriptedThrow> {};

TEST_P(ScriptedThrows, FlyArmedLandAndEnd) {
    RegisterCharaEffectModules();
    const ScriptedThrow& c = GetParam();
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.character[0] = c.chara;
    // Fighter 0 is the usual opponent. When he is the thrower the gunner stands in, so the two
    // sides are different fighters in each case.
    config.character[1] = c.chara == 0 ? kGunner : 0;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    duel::InputScript input;
    harness.SetInput(&input);
    PlayerTask& thrower = *harness.Fighter(0);
    PlayerTask& other = *harness.Fighter(1);
    std::shared_ptr<EffectSetDesc> set = StagedSet(c.folder);
    ASSERT_NE(nullptr, set);
    // Must come before the indexing below, which does no range check of its own.
    ASSERT_LT(size_t(c.entry), set->entries.size());
    const EffectEntry& entry = set->entries[size_t(c.entry)];
    // The script may belong to a model or a sprite, depending on the entry. Each list is tested
    // for being empty before its first element is read.
    const bool hasScript = (!entry.models.empty() && entry.models[0].script) ||
                           (!entry.sprites.empty() && entry.sprites[0].script);
    ASSERT_TRUE(hasScript) << "the kit gives the entry its script";
    EffectFactory* factory = EffectFactory::CreateByIndex(c.chara, thrower.GetManager(), thrower.GetScene());
    ASSERT_NE(nullptr, factory);
    factory->Resource().Bind(set);
    harness.Step();

    const float dir = other.position[0] > thrower.position[0] ? 1.0f : -1.0f;
    EffectEvent e;
    e.Reset();
    e.effectNo = c.entry;
    // A flying one starts 6 units short on the thrower's side: with the opponent at 10 and dir 1
    // that is x = 4. One that stays put is dropped right on him, as it would not get there by
    // itself.
    e.position[0] = c.flies ? other.position[0] - dir * 6.0f : other.position[0];
    e.position[1] = 8.0f;
    e.facing = dir > 0.0f ? 1 : 0;
    e.side = thrower.side;
    e.owner = e.ownerTask = &thrower;
    e.ownerList = &thrower.effects;
    e.priSub = 100;
    IEffect* made = factory->CreateFromEvent(e, thrower.GetManager(), thrower.GetScene());
    ASSERT_NE(nullptr, made);
    auto* shot = dynamic_cast<EffectTaskBase*>(made->AsTask());
    ASSERT_NE(nullptr, shot);
    ASSERT_NE(nullptr, AsProjectile(shot)) << "a projectile";
    const float x0 = shot->position[0];

    harness.Step();
    ASSERT_TRUE(Alive(shot));
    EXPECT_TRUE(shot->actionFlag.Test(ActionBit::AttackActive) || shot->hitLanded) << "the script arms it";
    int landed = -1;
    float xLanded = x0;
    for (int i = 1; i <= 40 && landed < 0 && Alive(shot); ++i) {
        // Looks before stepping, so a hit made in the arming step above is counted with landed =
        // 1. The position is taken in the frame the hit is first seen, before the shot can move on
        // or be deleted.
        if (shot->hitLanded || AsProjectile(shot)->hitPlayer) landed = i, xLanded = shot->position[0];
        if (landed < 0) harness.Step();
    }
    // Still -1 if the shot vanished first or 40 frames passed without a hit.
    ASSERT_GT(landed, 0) << "it reaches the opponent and lands";
    if (c.flies) {
        EXPECT_GT((xLanded - x0) * dir, 1.0f) << "flying at the opponent";
    }

    bool ended = false;
    // Allows far more frames than the gunner's test does, because one of these may hold its last
    // action for a while before it ends.
    for (int i = 0; i < 60 && !ended; ++i) {
        harness.Step();
        ended = !Alive(shot) || !shot->IsRunning();
    }
    EXPECT_TRUE(ended) << "it ends once it has landed";
    EffectListForEach(thrower.effects, [](IEffect& fx) {
        if (dynamic_cast<FlyEffectImpBase*>(&fx)) fx.Stop();
    });
    for (int i = 0; i < 3; ++i) harness.Step();
    factory->Release();
}

INSTANTIATE_TEST_SUITE_P(
    TheirSets, ScriptedThrows,
    ::testing::Values(ScriptedThrow{0, "yusya", 10, true}, ScriptedThrow{0, "yusya", 11, true},
                      ScriptedThrow{8, "ninja", 2, true}, ScriptedThrow{8, "ninja", 4, true},
                      ScriptedThrow{8, "ninja", 3, true}, ScriptedThrow{8, "ninja", 8, true},
                      ScriptedThrow{13, "hero", 11, true}, ScriptedThrow{12, "odile", 4, true},
                      ScriptedThrow{11, "necro", 0, true}, ScriptedThrow{11, "necro", 9, true},
                      ScriptedThrow{7, "captain", 11, true}, ScriptedThrow{9, "dwarf", 5, false}),
    [](const ::testing::TestParamInfo<ScriptedThrow>& i) {
        // Gives names such as ninja_8. Test names have to be unique within the suite, so a
        // repeated pair of folder and entry in the list would clash.
        return std::string(i.param.folder) + "_" + std::to_string(i.param.entry);
    });

// The fighters' own moves throw their projectiles: each move of a table
// that names one makes it, of its class, from the thrower's body (ahead of
// him, at the height the table gives), flying at the opponent; those that
// fly straight reach him across the opening gap and land.
struct TableThrow {
    int32_t chara;
    const char* action;
    int32_t effect;
    // A plain function pointer lets the table carry the expected class as a value, filled with
    // instances of Is below.
    bool (*isClass)(IEffect*);
    // Offsets from the thrower's position. Forward is multiplied by dir, so it means ahead of him
    // on either side, and a negative height is below his origin.
    float forward, height;
    bool reaches;  // false: it falls, lies or stays near him
};

template <class T>
bool Is(IEffect* e) {
    // Accepts T and anything derived from it. The effect must not be null, since AsTask is called
    // on it.
    return dynamic_cast<T*>(e->AsTask()) != nullptr;
}

class TableThrows : public ::testing::TestWithParam<TableThrow> {};

TEST_P(TableThrows, TheMoveThrowsItsProjectileAtTheOpponent) {
    RegisterCharaEffectModules();
    const TableThrow& c = GetParam();
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.character[0] = c.chara;
    config.character[1] = c.chara == 0 ? kGunner : 0;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    duel::InputScript input;
    harness.SetInput(&input);
    PlayerTask& thrower = *harness.Fighter(0);
    PlayerTask& other = *harness.Fighter(1);
    for (int i = 0; i < 5; ++i) harness.Step();
    const float dir = other.position[0] > thrower.position[0] ? 1.0f : -1.0f;
    const float gap = std::abs(other.position[0] - thrower.position[0]);
    // Without a real gap, landing would not show that the projectile had travelled.
    ASSERT_GT(gap, 15.0f) << "the fighters start apart";
    thrower.ChangeAction(ActionKey(c.action));
    EffectTaskBase* shot = nullptr;
    float x0 = 0.0f, y0 = 0.0f;
    for (int i = 0; i < 20 && !shot; ++i) {
        // Read before each step, so when the shot appears these hold where the thrower stood
        // before that frame. The move may shift him in the same step.
        x0 = thrower.position[0], y0 = thrower.position[1];
        harness.Step();
        EffectListForEach(thrower.effects, [&](IEffect& e) {
            // Casts only to the common base. A projectile of the wrong class is therefore still
            // found, and the class check below can print what it really is.
            if (!shot && e.GetEffectIndex() == c.effect) shot = dynamic_cast<EffectTaskBase*>(e.AsTask());
        });
    }
    ASSERT_NE(nullptr, shot) << c.action << " throws its own effect " << c.effect;
    EXPECT_TRUE(c.isClass(shot)) << typeid(*shot).name();
    ASSERT_NE(nullptr, AsProjectile(shot));
    // Where it left: its first step may have moved it a little.
    EXPECT_NEAR(x0 + dir * c.forward, shot->position[0], 2.5f) << "ahead of the thrower";
    EXPECT_NEAR(y0 + c.height, shot->position[1], 1.5f) << "at the table's height";
    EXPECT_EQ(thrower.facing, shot->facing);
    // Travel is measured from where the shot was first seen, so the forward offset does not count
    // as flight.
    const float start = shot->position[0];
    float farthest = 0.0f;
    bool landed = false;
    // The shot is looked up just before it is read, and the step comes last because it may delete
    // it. A hit seen in one pass ends the loop after one more step.
    for (int i = 0; i < 60 && Alive(shot) && !landed; ++i) {
        // Keeps the greatest distance, so one that turns back is still judged by how far it got.
        farthest = std::max(farthest, (shot->position[0] - start) * dir);
        landed = shot->hitLanded || AsProjectile(shot)->hitPlayer;
        harness.Step();
    }
    // The others are checked only for their class and launch, as they are not meant to cross the
    // gap.
    if (c.reaches) {
        EXPECT_TRUE(landed) << "it crosses the gap of " << gap << " and lands on the opponent";
        EXPECT_GT(farthest, gap / 2.0f) << "flying at him";
    }
    EffectListForEach(thrower.effects, [](IEffect& fx) {
        if (dynamic_cast<FlyEffectImpBase*>(&fx)) fx.Stop();
    });
    for (int i = 0; i < 3; ++i) harness.Step();
}

INSTANTIATE_TEST_SUITE_P(
    FighterTables, TableThrows,
    ::testing::Values(
        TableThrow{0, "YUsp1", 10, &Is<YusyaSp1FlyEffect2D>, 4.0f, 5.0f, true},
        TableThrow{0, "YUsp2", 11, &Is<YusyaAISlugger>, 4.0f, 5.0f, true},
        TableThrow{8, "NIsp3", 3, &Is<NinjaKunaiShoot>, 4.0f, 5.0f, true},
        TableThrow{8, "NIsp4", 8, &Is<NinjaKamaitachi>, 4.0f, 5.0f, true},
        TableThrow{8, "NIsp6", 4, &Is<NinjaHukiya>, 4.0f, 5.0f, true},
        TableThrow{8, "NIhsp1", 5, &Is<NinjaFireBreath>, 5.0f, 5.0f, true},
        TableThrow{8, "NIhsp2", 6, &Is<NinjaFireBreath>, 5.0f, 0.0f, false},
        TableThrow{8, "NIfhs4", 7, &Is<NinjaFlyEffect>, 4.0f, 5.0f, false},
        TableThrow{8, "NIsp10", 2, &Is<NinjaSyuriken>, 3.0f, 0.0f, false},
        TableThrow{8, "NIsp11", 0, &Is<NinjaMakibishi>, 2.0f, 0.0f, false},
        TableThrow{8, "NIsp12", 1, &Is<NinjaKemuriDama>, 2.0f, 0.0f, false},
        TableThrow{13, "HRsp1A", 11, &Is<HeroFlyEffect>, 4.0f, 5.0f, true},
        TableThrow{13, "HRsp1C", 12, &Is<HeroFlyEffect>, 4.0f, 5.0f, true},
        TableThrow{13, "HRsp1H", 13, &Is<HeroFlyEffect>, 4.0f, 5.0f, true},
        TableThrow{12, "ODsp1A", 4, &Is<OdileFlySkullEffect>, 4.0f, 5.0f, true},
        TableThrow{12, "ODsp1C", 15, &Is<OdileFlySkullEffect>, 4.0f, 5.0f, true},
        TableThrow{12, "ODhsp1", 19, &Is<OdileFlySkullEffect>, 4.0f, 2.0f, false},
        TableThrow{12, "ODhsp1", 20, &Is<OdileFlySkullEffect>, 4.0f, -2.0f, false},
        TableThrow{11, "NEsp01A", 0, &Is<NecroSummon1Effect>, 4.0f, 5.0f, true},
        TableThrow{11, "NEsp01C", 2, &Is<NecroSummon2Effect>, 4.0f, 5.0f, true},
        TableThrow{9, "DWsp4A", 5, &Is<DwarfFlyHipBombEffect>, 3.0f, 2.0f, false},
        TableThrow{9, "DWsp4C", 5, &Is<DwarfFlyHipBombEffect>, 3.0f, 2.0f, false},
        TableThrow{7, "CAsp1A", 11, &Is<CaptainStraightShadowEffect>, 0.0f, 5.0f, true},
        TableThrow{7, "CAsp1C", 12, &Is<CaptainStraightShadowEffect>, 0.0f, 5.0f, true},
        TableThrow{7, "CAsp5", 15, &Is<CaptainStraightShadowEffect>, 0.0f, 5.0f, true},
        TableThrow{7, "CAsp6", 16, &Is<CaptainStraightShadowEffect>, 0.0f, 5.0f, true},
        TableThrow{7, "CAsp5Cr", 17, &Is<CaptainStraightShadowEffect>, 0.0f, 5.0f, true},
        TableThrow{7, "CAsp6Cr", 18, &Is<CaptainStraightShadowEffect>, 0.0f, 5.0f, true},
        TableThrow{7, "CAhsp1", 19, &Is<CaptainStraightShadowEffect>, 0.0f, 5.0f, true},
        TableThrow{7, "CAhsp2", 20, &Is<CaptainStraightShadowEffect>, 0.0f, 5.0f, true}),
    [](const ::testing::TestParamInfo<TableThrow>& i) {
        // Both parts are needed for unique names: ODhsp1 appears with effects 19 and 20, while
        // effect 5 of the same fighter appears under DWsp4A and DWsp4C.
        return std::string(i.param.action) + "_" + std::to_string(i.param.effect);
    });

}  // namespace
