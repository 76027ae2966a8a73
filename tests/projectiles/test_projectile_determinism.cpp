// A long sparring duel with projectiles on both sides stays a pure function
// of its inputs and seed: every 40 frames each fighter throws one of the
// projectile classes (stars that aim with a counted draw, kunai that draw
// their variant, gun shots with their muzzle, sword waves, summons, blades
// that hit or ignore projectiles), made by their fighters' factories from
// kit sets; the per-frame hashes (fighters, their effects, the draw counter)
// match between a run at 1280 x 720 and one at 853 x 480.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"
#include "engine/NextRandom.h"
#include "tests/projectiles/ProjectileTestUtil.h"
#include "tools/duel/DuelHarness.h"

namespace {

constexpr uint32_t kFrames = 10000;
constexpr uint32_t kThrowEvery = 40;

struct Thrower {
    int32_t chara;
    int32_t number;
    bool model;
};
// Ninja star, blade and kunai; Yusya's wave; Gunner's shot; a summon.
const Thrower kThrows[] = {{8, 2, false}, {8, 8, false}, {8, 3, true}, {0, 10, false}, {5, 5, true}, {11, 0, true}};

struct DuelRun {
    std::vector<uint64_t> hashes;
    int32_t thrown = 0;
    int32_t projectileHits = 0;  // processed hits, summed over the projectiles seen ending
    int32_t maxLive = 0;
    int32_t screenHeld = 0;  // frames in which the screen clamp held a fighter
};

int32_t LiveProjectiles(PlayerTask& f) {
    int32_t n = 0;
    EffectListForEach(f.effects, [&](IEffect& e) { n += dynamic_cast<FlyEffectImpBase*>(&e) ? 1 : 0; });
    return n;
}

// One harness for both runs: packing the served data is most of a start.
DuelRun Play(duel::DuelHarness* harness, int32_t width, int32_t height, const duel::InputScript& script) {
    RegisterCharaEffectModules();
    DuelRun run;
    harness->SetWindowSize(width, height);
    std::string error;
    EXPECT_TRUE(harness->Start(&error)) << error;
    if (!harness->Fighter(0)) return run;
    harness->SetInput(&script);
    PlayerTask* f[2] = {harness->Fighter(0), harness->Fighter(1)};
    // One factory a thrower's character, each with the entries it throws.
    EffectFactory* factories[4] = {};
    const int32_t charas[4] = {8, 0, 5, 11};
    const std::vector<projtest::Key> keys[4] = {
        {{"2", 0, 120}, {"3", 1, 90}, {"8", 0, 120}}, {{"10", 0}}, {{"5", 1, 60}, {"21", 1, 20, 2}}, {{"0", 1, 150}}};
    for (int i = 0; i < 4; ++i) {
        factories[i] = EffectFactory::CreateByIndex(charas[i], f[0]->GetManager(), f[0]->GetScene());
        if (!factories[i]) return run;
        factories[i]->Resource().Bind(projtest::KeySet(keys[i]));
    }
    auto factoryOf = [&](int32_t chara) {
        for (int i = 0; i < 4; ++i)
            if (charas[i] == chara) return factories[i];
        return factories[0];
    };
    run.hashes.reserve(kFrames);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        if (frame % kThrowEvery == 0) {
            for (int side = 0; side < 2; ++side) {
                const Thrower& t = kThrows[(frame / kThrowEvery + uint32_t(side) * 3u) % std::size(kThrows)];
                PlayerTask& p = *f[side];
                const float dir = p.facing != 0 ? 1.0f : -1.0f;
                EffectEvent e;
                e.Reset();
                e.effectNo = t.number;
                e.position[0] = p.GetPosition()[0] + 2.0f * dir;
                e.position[1] = 6.0f;
                e.velocity[0] = 0.6f * dir;
                e.facing = p.facing;
                e.side = side;
                e.owner = e.ownerTask = &p;
                e.ownerList = &p.effects;
                e.priSub = 500;
                IEffect* made = factoryOf(t.chara)->CreateFromEvent(e, p.GetManager(), p.GetScene());
                auto* fx = made ? dynamic_cast<EffectTaskBase*>(made) : nullptr;
                if (!fx || !dynamic_cast<FlyEffectImpBase*>(fx)) continue;
                ++run.thrown;
                fx->SetParamF(CharaParam::WalkForward, 0.8f);
                // Every third throw hits projectiles, every fifth ignores them.
                uint32_t flags = 0x6;
                if (run.thrown % 3 == 0) flags |= ProjectileFlag::kHitsProjectiles;
                else if (run.thrown % 5 == 0) flags |= ProjectileFlag::kIgnoresProjectiles;
                fx->SetAttackParam(AttackParams{flags, 1, 10.0f}, &fx->attack);
                fx->counterAttack = fx->attack;
                fx->actionFlag.Set(ActionBit::AttackActive);
                if (auto* sprite = dynamic_cast<FlyEffect2DTask*>(fx)) {
                    sprite->DummyCollisionSetSize(1, 0, 1.0f);
                    sprite->DummyCollisionSetSize(0, 0, 1.0f);
                }
            }
        }
        run.hashes.push_back(harness->Step());
        if ((f[0]->screenClampFlag.value | f[1]->screenClampFlag.value) & (ClampBit::HeldLeft | ClampBit::HeldRight))
            ++run.screenHeld;
        for (PlayerTask* p : f) {
            run.maxLive = std::max(run.maxLive, LiveProjectiles(*p));
            EffectListForEach(p->effects, [&](IEffect& e) {
                auto* t = dynamic_cast<EffectTaskBase*>(&e);
                if (t && dynamic_cast<FlyEffectImpBase*>(t) && !t->IsRunning()) run.projectileHits += t->GetHitCount();
            });
        }
    }
    // The projectiles go before the factories whose sets they use.
    for (PlayerTask* p : f)
        EffectListForEach(p->effects, [](IEffect& e) {
            if (dynamic_cast<FlyEffectImpBase*>(&e)) e.Stop();
        });
    harness->Step();
    harness->Step();
    for (EffectFactory* x : factories) x->Release();
    return run;
}

size_t FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

TEST(ProjectileDeterminism, SameHashesOnEveryRunAndWindowSize) {
    const duel::InputScript script = duel::InputScript::Sparring(kFrames, 11);
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.servedPaths = {"data/chara", "data/effect_eng"};
    duel::DuelHarness harness(config);
    const DuelRun first = Play(&harness, 1280, 720, script);
    const DuelRun small = Play(&harness, 853, 480, script);
    ASSERT_EQ(kFrames, first.hashes.size());
    EXPECT_EQ(int32_t(2 * kFrames / kThrowEvery), first.thrown) << "every throw made its class";
    EXPECT_GT(first.maxLive, 1) << "projectiles flew side by side";
    EXPECT_GT(first.projectileHits, 0) << "no projectile ever landed a hit";
    EXPECT_GT(first.screenHeld, 0) << "the screen clamp never acted, so the window size was never tested";
    EXPECT_EQ(first.thrown, small.thrown);
    EXPECT_EQ(kFrames, FirstDifference(first.hashes, small.hashes))
        << "first frame that differs between the two runs and window sizes";
}

// The computer steers both sides of a duel of two throwers, whose specials
// throw from their own moves (Odile's skulls, Yusya's waves and sluggers):
// the same per-frame hashes on two runs, the second at another window size.
// Yusya takes the left side: from the right, the computer's Odile corners
// and knocks him out before he ever throws.
struct CpuDuel {
    std::vector<uint64_t> hashes;
    int32_t framesWithThrows[2] = {0, 0};
};

CpuDuel PlayCpu(duel::DuelHarness* harness, int32_t width, int32_t height) {
    CpuDuel run;
    harness->SetWindowSize(width, height);
    std::string error;
    EXPECT_TRUE(harness->Start(&error)) << error;
    if (!harness->Fighter(0)) return run;
    run.hashes.reserve(kFrames);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        run.hashes.push_back(harness->Step());
        for (int side = 0; side < 2; ++side)
            if (PlayerTask* p = harness->Fighter(side)) run.framesWithThrows[side] += LiveProjectiles(*p) > 0;
    }
    return run;
}

TEST(ProjectileDeterminism, AComputerDuelOfThrowersRepeatsAtAnotherWindowSize) {
    RegisterCharaEffectModules();
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.character[0] = 0;
    config.character[1] = 12;
    config.cpu = true;
    duel::DuelHarness harness(config);
    const CpuDuel first = PlayCpu(&harness, 1280, 720);
    const CpuDuel small = PlayCpu(&harness, 853, 480);
    ASSERT_EQ(kFrames, first.hashes.size());
    EXPECT_GT(first.framesWithThrows[0], 0) << "Yusya never threw";
    EXPECT_GT(first.framesWithThrows[1], 0) << "Odile never threw a skull";
    EXPECT_EQ(kFrames, FirstDifference(first.hashes, small.hashes))
        << "first frame that differs between the two runs and window sizes";
}

}  // namespace
