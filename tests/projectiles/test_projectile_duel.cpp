// Kit-made projectiles in the sample duel: a sprite projectile (the
// ninja's blade key, the plain sprite base) and a model projectile (the
// necromancer's first summon key, the plain model base) made by their
// fighters' factories, armed, and flown against the fighters and each
// other through the battle's own hit pass. Each made projectile logs its
// hooks, so the scenarios read what the bases asked of it.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "actor/CharaServices.h"
#include "actor/DummyCollision.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "engine/NextGraphic.h"
#include "engine/NextView.h"
#include "tests/projectiles/ProjectileTestUtil.h"
#include "tools/duel/DuelHarness.h"

namespace {

// Turns the key's bytes into readable text for failure messages. Zero bytes are skipped wherever
// they stand, so padding does not reach the output.
std::string ActionName(const ActionKey& k) {
    std::string s;
    for (uint8_t c : k.name)
        if (c) s += static_cast<char>(c);
    return s;
}

using projtest::Key;
using projtest::KeySet;

constexpr int32_t kNinja = 8, kNecro = 11;
// Fire passes these as the event's effectNo, and SetUp binds the logging creators under the keys
// "8" and "0". Change the numbers and those key literals together.
constexpr int32_t kBlade = 8, kSummon = 0;  // the entries (and keys) made
constexpr float kShotHeight = 8.0f;

// The hooks as letters, in the order they ran.
template <class Base>
struct Logged : Base {
    using Base::Base;
    // Outlives the projectile, so a test reads it after the end.
    std::shared_ptr<std::string> log = std::make_shared<std::string>();
    // What the two Accept hooks answer. They are plain fields, so a test can turn one off on a
    // projectile it has just fired, before the next step asks.
    bool acceptGuard = true, acceptDefence = true;
    // Assignment binds tighter than the comma, so the letter is appended first and the value after
    // the comma is what the hook returns. The hooks below use the same form.
    int32_t OnStruck(CharaTask*) override { return *log += 'S', 0; }
    int32_t OnStrike(CharaTask*) override { return *log += 'L', 0; }
    bool AcceptDefendedHit() override { return *log += 'D', acceptDefence; }
    bool AcceptGuardedHit() override { return *log += 'G', acceptGuard; }
    int32_t OnHitAccepted() override { return *log += 'A', 1; }
    void AfterHit() override { *log += 'P'; }
    void OnLeftCamera() override { *log += 'C'; }
    // Passes on to the base after logging. The floor tests rely on the base really stopping the
    // projectile here, and logging first puts the letter in place before that happens.
    void OnFloor() override {
        *log += 'F';
        Base::OnFloor();
    }
    void OnKnockedOut() override {
        *log += 'K';
        Base::OnKnockedOut();
    }
};
using Shot2D = Logged<FlyEffect2DTask>;
using Shot3D = Logged<FlyEffect3DTask>;

// Has the signature Bind2D takes, so the factory makes a logged projectile where it would have
// made the usual one. The nothrow form yields null when memory runs out.
EffectTask* NewShot2D(INextTaskManager* m, CNextScene* s, uint32_t p) { return new (std::nothrow) Shot2D(m, s, p); }
Effect3DTask* NewShot3D(INextTaskManager* m, CNextScene* s, uint32_t p) { return new (std::nothrow) Shot3D(m, s, p); }

// A camera whose mode the test sets directly. The other setters do nothing and IsHeld is false, so
// the mode is the one thing that can change what a projectile sees.
struct FakeCamera final : IGameCamera {
    int32_t mode = 0;
    int32_t GetMode() const override { return mode; }
    void SetMode(int32_t m) override { mode = m; }
    void AddTarget(CharaTask*) override {}
    void ClearTargets() override {}
    void SetLocks(int32_t, int32_t, int32_t) override {}
    void SetEyeOffset(float, float, float) override {}
    void SetTargetOffset(float, float, float) override {}
    void ResetForFight() override {}
    void SetFreeze(int32_t) override {}
    bool IsHeld() const override { return false; }
};

// A handle on one fired projectile: imp and fx point at the same object through two of its bases,
// and neither owns it. The log is shared with the projectile, so it stays readable once the object
// is gone.
struct Shot {
    FlyEffectImpBase* imp = nullptr;
    EffectTaskBase* fx = nullptr;
    std::shared_ptr<std::string> log;

    // Tells whether Fire made anything, not whether it still exists: fx stays non-null after the
    // projectile is deleted. Use Live for that question.
    explicit operator bool() const { return fx != nullptr; }
    bool Live() const { return projtest::Pfx::Live(static_cast<CharaTask*>(fx)); }
    // The order matters: IsRunning is asked only of a projectile that is still live. X has no such
    // guard, so its callers must know the projectile exists.
    bool Ended() const { return !Live() || !fx->IsRunning(); }
    float X() const { return fx->GetPosition()[0]; }
    // -1 once deleted.
    int32_t Hits() const { return Live() ? fx->GetHitCount() : -1; }
    // False for a deleted projectile as well as for a spent one. A test that means "spent" has to
    // check Live too.
    bool Armed() const { return Live() && fx->actionFlag.Test(ActionBit::AttackActive); }
};

// Swaps the logging creators into two fighters' key chains for the length of a test and puts the
// former ones back afterwards. The battle harness is shared by the suite, while the factories and
// the input script belong to one test.
class ProjectileDuel : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCharaEffectModules();
        // One harness for the suite: each test starts a new battle on it.
        if (!harness) {
            duel::DuelConfig config;
            config.stagingDir = KD_TEST_STAGING;
            harness = std::make_unique<duel::DuelHarness>(config);
        }
        std::string error;
        ASSERT_TRUE(harness->Start(&error)) << error;
        harness->SetInput(&script);
        // The rows are looked up to remember the creators bound now. TearDown needs them, because
        // the chains are reached by fighter number and not owned by the fixture, so a logging
        // creator left there would outlast the test.
        EffectKeyRow* row2D = const_cast<EffectKeyRow*>(CharaKeyChain2D(kNinja)->Find(ActionKey{"8"}));
        EffectKeyRow* row3D = const_cast<EffectKeyRow*>(CharaKeyChain3D(kNecro)->Find(ActionKey{"0"}));
        ASSERT_TRUE(row2D && row3D);
        saved2D = row2D->create2D;
        saved3D = row3D->create3D;
        CharaKeyChain2D(kNinja)->Bind2D(ActionKey{"8"}, &NewShot2D);
        CharaKeyChain3D(kNecro)->Bind3D(ActionKey{"0"}, &NewShot3D);
        INextTaskManager* m = F(0).GetManager();
        // The index is Fire's model flag, not a side: 0 makes ninja sprites and 1 makes
        // necromancer models. Either side can own either kind.
        for (int32_t i = 0; i < 2; ++i) {
            factories[i] = EffectFactory::CreateByIndex(i == 0 ? kNinja : kNecro, m, F(0).GetScene());
            ASSERT_NE(nullptr, factories[i]);
        }
        factories[0]->Resource().Bind(KeySet({{"8", 0, 2000}}));
        factories[1]->Resource().Bind(KeySet({{"0", 1, 2000}}));
    }
    void TearDown() override {
        // Done before any more frames run. The camera and graphic a test installs are its locals,
        // already destroyed by now, and the steps below must not reach them.
        GetBattleState().camera = nullptr;
        SetEffectDrawTargets(nullptr, nullptr);
        // The projectiles go before the factories whose models they draw.
        for (int side = 0; side < 2 && harness->Fighter(side); ++side)
            EffectListForEach(F(side).effects, [](IEffect& e) {
                // The cast picks out projectiles and leaves the fighters' other effects running.
                if (dynamic_cast<FlyEffectImpBase*>(&e)) e.Stop();
            });
        // Gives the stopped projectiles frames to go away in before their factories are released.
        Run(2);
        for (EffectFactory*& f : factories)
            if (f) f->Release(), f = nullptr;
        CharaKeyChain2D(kNinja)->Bind2D(ActionKey{"8"}, saved2D);
        CharaKeyChain3D(kNecro)->Bind3D(ActionKey{"0"}, saved3D);
    }

    PlayerTask& F(int side) { return *harness->Fighter(side); }

    // A projectile of side at (x, y) flying at vx, armed with the attack
    // flags (unless unarmed), its spheres of radius 1 (2D: set as its script
    // would, unless the radius is 0).
    Shot Fire(bool model, int side, float x, float vx, uint32_t flags = 0, float y = kShotHeight, float vy = 0.0f,
              bool armed = true, float radius = 1.0f) {
        EffectEvent e;
        e.Reset();
        e.effectNo = model ? kSummon : kBlade;
        e.position[0] = x;
        e.position[1] = y;
        e.velocity[0] = vx;
        e.velocity[1] = vy;
        // Facing follows the direction of flight: 0.5 gives 1 and -0.5 gives 0. A projectile with
        // no sideways speed counts as facing 1.
        e.facing = vx >= 0.0f ? 1 : 0;
        e.side = side;
        e.owner = e.ownerTask = &F(side);
        // Puts the projectile in its owner's list, which is the one TearDown walks to stop
        // leftovers.
        e.ownerList = &F(side).effects;
        e.priSub = 100;
        IEffect* made = factories[model ? 1 : 0]->CreateFromEvent(e, F(0).GetManager(), F(0).GetScene());
        Shot s;
        if (model) {
            auto* t = dynamic_cast<Shot3D*>(made);
            // Null when nothing was made or when the creator was not the logging one. The empty
            // Shot converts to false, so the caller's assertion catches both.
            if (!t) return s;
            s = {t, t, t->log};
        } else {
            auto* t = dynamic_cast<Shot2D*>(made);
            if (!t) return s;
            s = {t, t, t->log};
            if (radius > 0.0f) {
                t->DummyCollisionSetSize(1, 0, radius);
                t->DummyCollisionSetSize(0, 0, radius);
            }
        }
        if (armed) {
            // Fills attack first, because the next line copies it into counterAttack. Swapping
            // them would leave the counter with the values from before arming.
            s.fx->SetAttackParam(AttackParams{flags, 1, 20.0f}, &s.fx->attack);
            s.fx->counterAttack = s.fx->attack;
            s.fx->actionFlag.Set(ActionBit::AttackActive);
        }
        return s;
    }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) harness->Step();
    }
    // Frames until pred holds (at most limit); false when it never did.
    template <class Pred>
    bool RunUntil(Pred pred, int limit = 200) {
        // Steps before it asks, so a condition that already holds still costs one frame. It
        // returns in the first frame that satisfies pred, leaving the state of that frame to be
        // inspected.
        for (int i = 0; i < limit; ++i) {
            harness->Step();
            if (pred()) return true;
        }
        return false;
    }

    // Destroys the shared harness when the suite ends, rather than leaving it to static
    // destruction at exit.
    static void TearDownTestSuite() { harness.reset(); }

    static inline std::unique_ptr<duel::DuelHarness> harness;
    // Left empty, so it gives the fighters no commands. The harness receives its address, so it
    // has to live as long as the steps that use it.
    duel::InputScript script;
    EffectFactory* factories[2] = {nullptr, nullptr};
    Effect2DCreateFn saved2D = nullptr;
    Effect3DCreateFn saved3D = nullptr;
};

TEST_F(ProjectileDuel, FlightAndHitOnAFighter) {
    for (bool model : {false, true}) {
        SCOPED_TRACE(model ? "model" : "sprite");
        Run(2);
        const int32_t life = F(1).life;
        const float target = F(1).GetPosition()[0];
        // Starting 8 units short at 0.5 a frame, the shot needs at most about 16 frames to reach
        // the fighter, far below RunUntil's limit of 200.
        Shot s = Fire(model, 0, target - 8.0f, 0.5f);
        ASSERT_TRUE(s);
        const float x0 = s.X();
        Run(4);
        // Four frames should cover 2.0 units. The tolerance is just over one frame's 0.5, so
        // starting to move a frame early or late still passes.
        EXPECT_NEAR(x0 + 4 * 0.5f, s.X(), 0.51f) << "flies at its speed";
        std::string trace;
        ASSERT_TRUE(RunUntil([&] {
            if (s.Live()) trace += std::to_string(s.X()) + "/" + std::to_string(s.fx->IsRunning()) + " ";
            // Also true at -1, so the wait ends at once if the projectile is deleted. The Live
            // assertion after it then reports that case with the trace.
            return s.Hits() != 0;
        })) << *s.log;
        ASSERT_TRUE(s.Live()) << trace;
        EXPECT_EQ(1, s.Hits());
        EXPECT_EQ("LAP", *s.log) << "landed, accepted, processed";
        EXPECT_FALSE(s.Armed()) << "its attack is spent";
        // Two further frames let the damage show on the fighter, and would reveal a second hit
        // from the same contact.
        Run(2);
        EXPECT_LT(F(1).life, life) << "the fighter took the hit";
        EXPECT_EQ(1, s.Hits()) << "one hit for one contact";
        s.fx->Stop();
        Run(30);
    }
}

TEST_F(ProjectileDuel, GuardedAndDefendedHitsAskTheProjectile) {
    {
        // Side 1 holds back (+x) as the shot comes: a guard.
        duel::InputScript back;
        std::string error;
        ASSERT_TRUE(back.Parse("0 1 R\n", &error)) << error;
        harness->SetInput(&back);
        Run(4);
        // Guardable standing or sitting (the hit flags 0x4 and 0x2).
        Shot s = Fire(false, 0, F(1).GetPosition()[0] - 6.0f, 0.5f, 0x6u);
        ASSERT_TRUE(s);
        std::string acts;
        // Unlike the flight test, this waits for a count above zero, so a deleted projectile runs
        // into the limit and fails. The fighter's action names are gathered only for the message.
        ASSERT_TRUE(RunUntil([&] { acts += ActionName(F(1).actionKey) + " "; return s.Hits() > 0; })) << *s.log;
        EXPECT_EQ("LGAP", *s.log) << "the guard was asked; side 1 went " << acts;
        s.fx->Stop();
        // Restores the fixture's script before back goes out of scope, since the harness holds on
        // to the script it was given.
        harness->SetInput(&script);
        Run(40);
    }
    {
        // A defence stance: the defended question comes first.
        F(1).ChangeAction(ActionKey{"dfbgnnt"});
        Shot s = Fire(false, 0, F(1).GetPosition()[0] - 4.0f, 0.5f);
        ASSERT_TRUE(s);
        // Set before the first step, so the refusal is ready when the hit pass asks. The cast
        // holds because Fire was told to make a sprite.
        static_cast<Shot2D*>(s.fx)->acceptDefence = false;
        // A refused hit still raises the hit count, so the same wait works here.
        ASSERT_TRUE(RunUntil([&] { return s.Hits() > 0; })) << *s.log;
        EXPECT_EQ('D', s.log->size() > 1 ? (*s.log)[1] : ' ') << *s.log;
        EXPECT_EQ(std::string::npos, s.log->find('A')) << "a refused defended hit is not accepted: " << *s.log;
        EXPECT_EQ('P', s.log->back()) << "but it is processed";
    }
}

TEST_F(ProjectileDuel, ProjectilesMeetingEachOther) {
    struct Case {
        const char* what;
        uint32_t flags0, flags1;
        bool model0, model1;
    } cases[] = {
        {"two ordinary ones clash", 0, 0, false, true},
        {"one that hits projectiles knocks the other out", ProjectileFlag::kHitsProjectiles, 0, true, false},
        {"one that ignores projectiles passes through", ProjectileFlag::kIgnoresProjectiles, 0, false, false},
        {"an ordinary one passes through one that ignores them", 0, ProjectileFlag::kIgnoresProjectiles, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(2);
        // Well above the fighters' heads, so only the shots meet.
        Shot a = Fire(c.model0, 0, -4.0f, 0.5f, c.flags0, 40.0f);
        // The two start 8 units apart and close by 1 a frame, so they meet near x = 0 after about
        // eight frames at most.
        Shot b = Fire(c.model1, 1, 4.0f, -0.5f, c.flags1, 40.0f);
        ASSERT_TRUE(a && b);
        // The result is ignored because the cases end differently. Ended is asked before X, so the
        // position of a deleted shot is not read. An undisturbed one needs just over 20 frames to
        // pass 6.
        RunUntil([&] { return a.Ended() || b.Ended() || a.X() > 6.0f; }, 40);
        Run(2);
        // Chosen by flags, not by case number: no flags is a clash, then comes the knock-out, and
        // both ignoring cases share the last branch whichever shot carries the flag.
        if (c.flags0 == 0 && c.flags1 == 0) {
            // Struck and landed in the chain's order, then processed.
            for (const Shot* s : {&a, &b}) {
                EXPECT_TRUE(*s->log == "SLAP" || *s->log == "LSAP") << *s->log;
            }
            EXPECT_EQ(1, a.Hits());
            EXPECT_EQ(1, b.Hits());
            EXPECT_EQ(0, a.fx->GetStun()) << "a clash costs no stun";
            EXPECT_EQ(0, b.fx->GetStun());
        } else if (c.flags0 & ProjectileFlag::kHitsProjectiles) {
            EXPECT_TRUE(b.Ended()) << *b.log;
            EXPECT_NE(std::string::npos, b.log->find('K')) << *b.log;
            ASSERT_TRUE(a.Live());
            EXPECT_TRUE(a.Armed()) << "flies on armed";
            EXPECT_EQ(0, a.Hits()) << "its hit count is unchanged";
            // On it goes into the fighter.
            a.fx->position[1] = kShotHeight;
            ASSERT_TRUE(RunUntil([&] { return a.Hits() > 0; }, 200)) << *a.log;
            EXPECT_EQ(1, a.Hits());
        } else {
            EXPECT_EQ("", *a.log);
            EXPECT_EQ("", *b.log);
            EXPECT_EQ(0, a.Hits());
            EXPECT_EQ(0, b.Hits());
            EXPECT_TRUE(a.Armed() && b.Armed()) << "both fly on armed";
            // Each has gone beyond the point where the other began, so their paths really crossed.
            EXPECT_GT(a.X(), 4.0f);
            EXPECT_LT(b.X(), -4.0f);
        }
        for (Shot* s : {&a, &b})
            if (s->Live()) s->fx->Stop();
        Run(30);
    }
}

TEST_F(ProjectileDuel, LeavingTheCameraAsksOnlyOnTheFightCameras) {
    // Made before the views are set, so their models are not drawn there.
    Shot far = Fire(false, 0, 31.0f, 0.0f, 0, 60.0f);
    // The two stand on either side of the view's edge: 31 units from an eye at x = 0 is outside,
    // 29 is inside. With no speed they keep those distances throughout.
    Shot near = Fire(true, 0, 29.0f, 0.0f, 0, 60.0f);
    ASSERT_TRUE(far && near);
    CNextGraphic graphic;
    NextGraphicInit init;
    init.renderWidth = 320;
    init.renderHeight = 192;
    init.clientWidth = 320;
    init.clientHeight = 192;
    ASSERT_TRUE(graphic.InitOnDevice(gfx::CreateNullDevice(320, 192), init));
    graphic.Views()->current = 0;
    graphic.Views()->views[0].eye.x = 0.0f;
    SetEffectDrawTargets(&graphic, nullptr);
    Run(3);
    EXPECT_EQ("", *far.log) << "no fight camera: no test";
    FakeCamera camera;
    GetBattleState().camera = &camera;
    // A mode that asks comes both before and after the two silent ones, which shows that the hook
    // resumes and was not merely used up. Three frames give three letters, one per frame.
    for (int32_t mode : {0, 2, 9, 1}) {
        camera.mode = mode;
        far.log->clear();
        Run(3);
        const bool asks = mode != 2 && mode != 9;
        EXPECT_EQ(asks ? "CCC" : "", *far.log) << "camera " << mode;
    }
    // This log is not cleared between modes, so it covers the whole run.
    EXPECT_EQ("", *near.log) << "29 units away is in view";
    EXPECT_TRUE(far.Live() && far.fx->IsRunning()) << "the base hook does not remove it";
    GetBattleState().camera = nullptr;
    SetEffectDrawTargets(nullptr, nullptr);
}

TEST_F(ProjectileDuel, FloorStopsAndRadiusZeroNeverHits) {
    Run(2);
    for (bool model : {false, true}) {
        Shot falling = Fire(model, 0, 0.0f, 0.0f, 0, 0.5f, -1.0f);
        // One frame takes the falling shot from 0.5 to -0.5 and this one from -0.5 to 0.5. Both
        // cross the floor at 0, but only the downward crossing may call the hook.
        Shot rising = Fire(model, 0, 1.0f, 0.0f, 0, -0.5f, 1.0f);
        ASSERT_TRUE(falling && rising);
        Run(1);
        EXPECT_EQ("F", *falling.log);
        EXPECT_TRUE(falling.Ended()) << "the base stops on the floor";
        EXPECT_EQ("", *rising.log) << "rising below the floor is no landing";
        rising.fx->Stop();
    }
    // Spheres never sized: it flies through the fighter untouched.
    const int32_t life = F(1).life;
    // It is armed like the others, so the missing spheres alone explain the lack of a hit. In 20
    // frames it covers 10 units, from 3 before the fighter to 7 beyond him.
    Shot idle = Fire(false, 0, F(1).GetPosition()[0] - 3.0f, 0.5f, 0, kShotHeight, 0.0f, true, 0.0f);
    ASSERT_TRUE(idle);
    Run(20);
    EXPECT_EQ("", *idle.log);
    EXPECT_EQ(0, idle.Hits());
    EXPECT_EQ(life, F(1).life);
    idle.fx->Stop();
    Run(2);
}

TEST_F(ProjectileDuel, AStoppedProjectileIsNotHitInThatFrame) {
    Run(2);
    // b sits in a's path and falls onto the floor in the frame they would
    // meet: stopped by its hook, it is no longer there to be hit.
    Shot a = Fire(false, 0, -0.5f, 0.0f, 0, 0.9f);
    // After one frame b is at y = -0.5, about 1.7 from a, and two spheres of radius 1 touch within
    // 2. They would therefore still collide there if the floor hook had not stopped b.
    Shot b = Fire(false, 1, 0.5f, 0.0f, 0, 0.5f, -1.0f);
    ASSERT_TRUE(a && b);
    Run(3);
    EXPECT_EQ("F", *b.log);
    EXPECT_EQ("", *a.log) << "nothing landed on the stopped one";
    EXPECT_EQ(0, a.Hits());
    a.fx->Stop();
    Run(2);
}

}  // namespace
