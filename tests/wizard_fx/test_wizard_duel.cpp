// The wizard's effects in the sample duel on the staged sets: the charge
// aura his round start makes, the ground hold through the common set (its
// trap springs on the opponent and the fighter's orb query sees it), a mine
// that arms and star dust that flies, made by a wizard factory on the
// "wizard" set; the same frames give the same hashes on two runs and at
// two window sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/WizardEffects.h"
#include "effects/EffectLists.h"
#include "effects/EffectTaskGroup.h"
#include "fighters/Wizard.h"
#include "tools/duel/DuelHarness.h"
#include "tests/projectiles/StagedSet.h"

namespace {

template <class T>
T* FindIn(PlayerTask& f) {
    T* found = nullptr;
    EffectListForEach(f.effects, [&](IEffect& e) {
        if (!found) found = dynamic_cast<T*>(e.AsTask());
    });
    return found;
}

// The actor of a serial, while it lives (addresses are reused by the pool).
CharaTask* Alive(uint64_t serial) {
    CharaTask* found = nullptr;
    ForEachCharaTask([&](CharaTask& t) {
        if (t.serial == serial) found = &t;
    });
    return found;
}

struct Outcome {
    std::vector<uint64_t> hashes;
    bool auraShown = false, trapSprung = false, orbReadyBefore = false, orbReadyAfter = true, mineArmed = false;
    float dustTravel = 0.0f;
};

class WizardDuel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterCharaEffectModules();
        duel::DuelConfig config;
        config.stagingDir = KD_TEST_STAGING;
        config.character[0] = Wizard::kCharaIndex;
        config.character[1] = 0;
        harness = std::make_unique<duel::DuelHarness>(config);
    }
    static void TearDownTestSuite() { harness.reset(); }

    Outcome Run(int32_t width, int32_t height) {
        Outcome out;
        harness->SetWindowSize(width, height);
        std::string error;
        EXPECT_TRUE(harness->Start(&error)) << error;
        duel::InputScript script;
        harness->SetInput(&script);
        auto& wizard = dynamic_cast<Wizard&>(*harness->Fighter(0));
        PlayerTask& other = *harness->Fighter(1);
        INextTaskManager* m = wizard.GetManager();
        EffectFactory* factory = EffectFactory::CreateByIndex(Wizard::kCharaIndex, m, wizard.GetScene());
        EXPECT_NE(nullptr, dynamic_cast<WizardEffectFactory*>(factory));
        if (!factory) return out;
        // The staged set, scripts and all: the mine and the star dust run theirs.
        factory->Resource().Bind(projtest::StagedSet(KD_TEST_STAGING, "wizard"));
        out.hashes.push_back(harness->Step());

        // His level shows on the aura his round start made.
        auto* aura = FindIn<WizardChargeLevelEffect>(wizard);
        EXPECT_NE(nullptr, aura) << "effect 33 of the staged wizard set";
        wizard.LevelUp(1);
        for (int i = 0; i < 15; ++i) out.hashes.push_back(harness->Step());
        out.auraShown = aura && aura->IsVisible() && aura->GetState() == WizardChargeLevelEffect::kCharged;

        const float dir = other.position[0] > wizard.position[0] ? 1.0f : -1.0f;
        auto event = [&](int32_t n, float x, float y) {
            EffectEvent e;
            e.Reset();
            e.effectNo = n;
            e.position[0] = x;
            e.position[1] = y;
            e.facing = dir > 0.0f ? 1 : 0;
            e.side = wizard.side;
            e.owner = e.ownerTask = &wizard;
            e.ownerList = &wizard.effects;
            e.priSub = 100;
            return e;
        };
        // The ground hold in front of the opponent: the fighter's orb query
        // answers through the proxy until the trap springs.
        IEffect* orb = CommonEffectFactory::Spawn(event(44, other.position[0] - dir * 30.0f, 0.0f), m,
                                                  wizard.GetScene());
        auto* proxy = dynamic_cast<WiGroundHoldColorProxyEffect*>(orb);
        EXPECT_NE(nullptr, proxy);
        auto* trap = proxy ? dynamic_cast<WiGroundHoldEffect*>(proxy->GetLinkedEffect()) : nullptr;
        EXPECT_NE(nullptr, trap);
        if (!trap) {
            factory->Release();
            return out;
        }
        const uint64_t trapId = trap->serial;
        out.orbReadyBefore = wizard.OrbReady(0);
        out.hashes.push_back(harness->Step());
        trap->position[0] = other.position[0] - dir * 2.0f;
        for (int i = 0; i < 5; ++i) out.hashes.push_back(harness->Step());
        out.trapSprung = Alive(trapId) && trap->HasSprung();
        out.orbReadyAfter = wizard.OrbReady(0);

        // A mine at the opponent's feet arms; star dust flies at him.
        auto* mine = dynamic_cast<WiMineFieldEffect*>(
            factory->CreateFromEvent(event(9, other.position[0], 0.0f), m, wizard.GetScene()));
        EXPECT_NE(nullptr, mine);
        if (mine) {
            mine->AddFlash(0, 2, 10);
            mine->AddBlink(60);
        }
        EffectEvent shot = event(0, wizard.position[0] + dir * 3.0f, 10.0f);
        shot.velocity[0] = dir * 0.6f;
        shot.velocity[1] = 0.4f;
        auto* dust = dynamic_cast<EffectTaskGroup*>(factory->CreateFromEvent(shot, m, wizard.GetScene()));
        EXPECT_NE(nullptr, dust);
        const float x0 = shot.position[0];
        const uint64_t mineId = mine ? mine->serial : 0;
        const uint64_t dustId = dust && dust->GetPart(0) ? dust->GetPart(0)->AsTask()->serial : 0;
        for (int i = 0; i < 12; ++i) {
            out.hashes.push_back(harness->Step());
            if (CharaTask* d = Alive(dustId)) out.dustTravel = std::max(out.dustTravel, std::fabs(d->position[0] - x0));
        }
        out.mineArmed = mine && Alive(mineId) && mine->GetHitCount() > 0;
        for (int i = 0; i < 60; ++i) out.hashes.push_back(harness->Step());

        // The effects go before the factory whose models they draw.
        EffectListForEach(wizard.effects, [](IEffect& e) {
            if (e.GetCharaIndex() == Wizard::kCharaIndex && e.GetEffectIndex() != Wizard::kLevelEffect) e.Stop();
        });
        for (int i = 0; i < 3; ++i) harness->Step();
        factory->Release();
        return out;
    }

    static inline std::unique_ptr<duel::DuelHarness> harness;
};

TEST_F(WizardDuel, EffectsRunAndRepeat) {
    const Outcome a = Run(1280, 720);
    EXPECT_TRUE(a.auraShown) << "the charge aura rises and stays";
    EXPECT_TRUE(a.orbReadyBefore) << "the orb query answers 1 before the trap springs";
    EXPECT_TRUE(a.trapSprung) << "the trap springs on the opponent";
    EXPECT_FALSE(a.orbReadyAfter) << "and 0 after";
    EXPECT_TRUE(a.mineArmed) << "the mine arms";
    EXPECT_GT(a.dustTravel, 2.0f) << "the star dust flies";
    const Outcome b = Run(1280, 720);
    const Outcome c = Run(853, 480);
    EXPECT_EQ(a.hashes, b.hashes) << "two runs";
    EXPECT_EQ(a.hashes, c.hashes) << "two window sizes";
}

// A meteor piece dropped onto the standing opponent from above his head
// strikes him on its way down and takes his life.
TEST_F(WizardDuel, AMeteorPieceLandingOnTheOpponentTakesLife) {
    harness->SetWindowSize(1280, 720);
    std::string error;
    ASSERT_TRUE(harness->Start(&error)) << error;
    duel::InputScript script;
    harness->SetInput(&script);
    auto& wizard = dynamic_cast<Wizard&>(*harness->Fighter(0));
    PlayerTask& other = *harness->Fighter(1);
    INextTaskManager* m = wizard.GetManager();
    EffectFactory* factory = EffectFactory::CreateByIndex(Wizard::kCharaIndex, m, wizard.GetScene());
    ASSERT_NE(nullptr, factory);
    factory->Resource().Bind(projtest::StagedSet(KD_TEST_STAGING, "wizard"));
    harness->Step();
    const int32_t full = other.life;
    ASSERT_EQ(other.lifeMax, full);
    // The piece slants down and back (facing-relative): from a few units
    // ahead of the opponent and above him it comes down through his body.
    EffectEvent e;
    e.Reset();
    e.effectNo = 27;
    e.facing = other.facing;
    const float ahead = other.facing != 0 ? 1.0f : -1.0f;
    e.position[0] = other.position[0] + ahead * 8.0f;
    e.position[1] = 15.0f;
    e.side = wizard.side;
    e.owner = e.ownerTask = &wizard;
    e.ownerList = &wizard.effects;
    e.priSub = 500;
    ASSERT_NE(nullptr, factory->CreateFromEvent(e, m, wizard.GetScene()));
    for (int i = 0; i < 30 && other.life == full; ++i) harness->Step();
    EXPECT_LT(other.life, full) << "the piece's blow";
    EXPECT_GT(other.life, 0);
    EffectListForEach(wizard.effects, [](IEffect& x) {
        if (x.GetCharaIndex() == Wizard::kCharaIndex && x.GetEffectIndex() != Wizard::kLevelEffect) x.Stop();
    });
    for (int i = 0; i < 3; ++i) harness->Step();
    factory->Release();
}

}  // namespace
