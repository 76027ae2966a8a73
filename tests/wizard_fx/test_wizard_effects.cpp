// The wizard's effects on kit sets: the ground hold's colour and size
// tables and reach, the mine's helpers and dismissal, the star dust
// family's hooks and release wait, and the charge aura's commands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/GameStateWords.h"
#include "chara_effects/WizardEffects.h"
#include "effects/EffectTaskGroup.h"
#include "tests/projectiles/ProjectileTestUtil.h"

namespace {

using projtest::Key;
using projtest::KeySet;
using projtest::Pfx;

constexpr int32_t kWizard = 3;

// The common set with the ground hold's 3D entries keyed by their numbers.
std::shared_ptr<const EffectSetDesc> HoldCommonSet() {
    kit::EffectSetBuilder b;
    // Every number from 0 to 132 gets an entry, in order, so that an entry's key and its number
    // agree and the tests can compare GetEffectIndex() with the key.
    for (int32_t i = 0; i <= 132; ++i) {
        const std::string k = std::to_string(i);
        // The hold entries come in runs of six with one plain entry between them: 93 to 98, 100 to
        // 105, 107 to 112, 114 to 119 and 121 to 126. For example 99 is plain, since (99 - 93) % 7
        // is 6.
        const bool hold = i >= 93 && i <= 126 && (i - 93) % 7 != 6;
        if (hold) {
            b.AddProjectile3D(k.c_str(), 200, 1.0f, 1.0f, 1.0f);
        } else {
            const int32_t n = b.AddPlain2D(k.c_str(), 12, 16.0f, 16.0f);
            // The long step keeps a plain entry from running out by itself. The proxies are made
            // from such entries, and their test expects them to end because the trap ended.
            b.Entry(n).sprites[0].steps[0].duration = 100000;
        }
    }
    return b.Build();
}

std::shared_ptr<const EffectSetDesc> WizardSet() {
    return KeySet({{"0", 1, 200, 3}, {"8", 1}, {"9", 1, 400}, {"13", 1}, {"15", 1}, {"17", 1}, {"26", 1, 40},
                   {"27", 1, 200, 2}, {"33", 1, 0}});
}

// Effects come from two places here: Make and MakeAs use the wizard set given to Pfx, Common()
// uses the global common factory. That factory is shared by all tests, so each Fx binds the hold
// set to it anew before anything is made.
struct Fx : Pfx {
    Fx() : Pfx(WizardSet(), kWizard) { CommonEffectFactory::Global()->Resource().Bind(HoldCommonSet()); }
    IEffect* Common(const EffectEvent& e) {
        return CommonEffectFactory::Global()->CreateFromEvent(e, manager, nullptr);
    }
};

// A target standing at x with front and back widths of 2 each in every
// posture (3 each when airborne).
struct Target : CharaTask {
    // The target is a bare task on the test's stack, without manager or scene; the tests hand it
    // to the reach checks themselves. Its two widths add up to 4 on the ground and 6 in the air,
    // and the distances in the case tables are built on these sums.
    Target(float x, int32_t s) : CharaTask(0, nullptr, nullptr, 0) {
        position[0] = x;
        side = s;
        for (int p : {CharaParam::StandHalfWidth, CharaParam::StandCentre, CharaParam::SitHalfWidth,
                      CharaParam::SitCentre})
            SetParamF(p, 2.0f);
        SetParamF(CharaParam::AirHalfWidth, 3.0f);
        SetParamF(CharaParam::AirCentre, 3.0f);
    }
};

// The selections are global, and a test that picks colours overwrites them for both sides.
// Restoring in the destructor also covers the early return of a failed ASSERT, so later tests find
// the colours they would have had.
struct ColourGuard {
    int32_t saved[2];
    ColourGuard() { saved[0] = GameStateSelections()[0].colour, saved[1] = GameStateSelections()[1].colour; }
    ~ColourGuard() {
        GameStateSelections()[0].colour = saved[0];
        GameStateSelections()[1].colour = saved[1];
    }
};

template <class Fn>
void EachPart(EffectTaskGroup* g, Fn&& fn) {
    // Parts may be null, so the callback takes a reference and is not called for an empty place; a
    // count made inside it counts the parts that exist.
    for (int32_t i = 0; i < g->GetPartCount(); ++i)
        if (IEffect* p = g->GetPart(i)) fn(*p);
}

float Query(IEffect* e, int32_t kind) {
    EffectQuery q;
    q.type = kind;
    // The answer starts at a value that the holds do not give (theirs are 0 and 1), so a query
    // that nobody answered can be told from one answered with 0.
    q.answer = -7.0f;
    e->QueryMessage(q);
    return q.answer;
}

// --- ground hold -------------------------------------------------------------------------------

TEST(WizardGroundHold, ProxyPicksTheTrapOfTheColourAndSize) {
    Fx fx;
    ColourGuard guard;
    Target opponent(20.0f, 1);
    // The event below belongs to side 0, yet keys 46 and 49 must yield an effect on side 1 in the
    // colour of selection 1. The owner therefore needs a linked opponent who stands on side 1.
    fx.owner->links[0] = &opponent;
    struct Case {
        int32_t key, ownColour, opponentColour, number, side;
        float scale[3];
    };
    // The expected number is the first of a run of six plus the colour clamped to 0 to 5. Key 44
    // starts at 107, so colour 3 gives 110; key 45 starts at 114, so colour 6 gives 114 + 5 = 119;
    // key 46 starts at 121, so the opponent's colour 9 gives 126.
    const Case cases[] = {
        {44, 3, 0, 110, 0, {1, 1, 1}},
        {42, 0, 0, 93, 0, {0.5f, 0.625f, 0.5f}},
        {43, 5, 0, 105, 0, {0.625f, 0.75f, 0.625f}},
        {45, 6, 0, 119, 0, {1.25f, 1.375f, 1.25f}},   // 6 clamped to 5
        {44, -1, 0, 107, 0, {1, 1, 1}},               // -1 clamped to 0
        {49, 0, 3, 124, 1, {1.25f, 1.375f, 1.25f}},   // the opponent's entry, side and colour
        {46, 0, 9, 126, 1, {0.5f, 0.625f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " colour " << c.ownColour << "/" << c.opponentColour);
        GameStateSelections()[0].colour = c.ownColour;
        GameStateSelections()[1].colour = c.opponentColour;
        EffectEvent e = fx.Event(c.key);
        e.side = 0;
        e.owner = e.ownerTask = fx.owner.get();
        auto* proxy = dynamic_cast<WiGroundHoldColorProxyEffect*>(fx.Common(e));
        ASSERT_NE(nullptr, proxy);
        IEffect* made = proxy->GetLinkedEffect();
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(c.number, made->GetEffectIndex());
        // The link has to hold in both directions: the proxy finds the trap to pass queries on,
        // and the trap names the proxy that made it.
        EXPECT_EQ(proxy, made->GetLinkedFrom());
        EXPECT_EQ(c.side, made->AsTask()->side);
        float s[3];
        made->GetScale(&s[0], &s[1], &s[2]);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c.scale[i], s[i]);
        // The run from 121 on is the effect on the held opponent, a different class from the trap;
        // the runs below it are traps in their four sizes.
        if (c.number < 121) EXPECT_NE(nullptr, dynamic_cast<WiGroundHoldEffect*>(made));
        else EXPECT_NE(nullptr, dynamic_cast<WiAtkGroundHoldDmgEffect*>(made));
        // The proxy's query reaches the trap; its end stops the proxy.
        if (c.number < 121) {
            EXPECT_FLOAT_EQ(1.0f, Query(proxy, 0));
        }
        made->Stop();
        // The proxy is not checked straight after Stop(); it is given two frames to follow the
        // effect it is linked to.
        fx.Frames(2);
        EXPECT_TRUE(Pfx::Ended(proxy));
    }
}

TEST(WizardGroundHold, TrapSpringsWithinItsReach) {
    Fx fx;
    struct Case {
        float targetX;
        uint32_t posture;
        bool springs;
        int32_t facingAfter;
    };
    // Trap at 0 facing 0 (the opponent in front at negative x), front reach
    // 10, back reach 5; widths 4 standing, 6 airborne.
    const Case cases[] = {
        {-14.0f, 0, true, 0},   {-14.5f, 0, false, 0},
        {5.0f, 0, true, 1},     {5.5f, 0, false, 0},  // behind it: turns round within the back reach
        {-16.0f, ActionBit::Airborne, true, 0},        {-16.5f, ActionBit::Airborne, false, 0},
        {0.0f, 0x40, false, 0}, {0.0f, 0x800, false, 0},
        {-14.0f, ActionBit::Crouching, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target at " << c.targetX << " posture " << c.posture);
        EffectEvent e = fx.Event(107);
        e.facing = 0;
        auto* trap = dynamic_cast<WiGroundHoldEffect*>(fx.Common(e));
        ASSERT_NE(nullptr, trap);
        // The first argument picks the side, 1 for the front and 0 for the back. In front the
        // target's widths are added: 10 + 4 = 14, so -14 springs and -14.5 does not, and in the
        // air the limit is 10 + 6 = 16. Behind, the limit is the 5 alone, without the widths.
        trap->DummyCollisionSetSize(1, 0, 10.0f);
        trap->DummyCollisionSetSize(0, 0, 5.0f);
        Target t(c.targetX, 1);
        // The postures 0x40 and 0x800 are tried at x 0, well inside the reach, so that the posture
        // alone can be what keeps the trap shut.
        t.actionFlag.Set(c.posture);
        EXPECT_FLOAT_EQ(1.0f, Query(trap, 0));
        EXPECT_FLOAT_EQ(0.0f, Query(trap, 1));
        EXPECT_EQ(c.springs, trap->TrySpring(t));
        EXPECT_EQ(c.springs, trap->HasSprung());
        // The trap turns as part of springing: a target at 5 leaves it facing 1, while one at 5.5,
        // just as much behind it, leaves the facing at 0.
        EXPECT_EQ(c.facingAfter, trap->facing);
        // Kinds 0 and 1 are opposites, ready and sprung, and have to swap together in the same
        // call that springs the trap. The fighter's orb query rests on the first of them.
        EXPECT_FLOAT_EQ(c.springs ? 0.0f : 1.0f, Query(trap, 0));
        EXPECT_FLOAT_EQ(c.springs ? 1.0f : 0.0f, Query(trap, 1));
        EXPECT_FLOAT_EQ(-7.0f, Query(trap, 2)) << "other kinds leave the answer";
        if (c.springs) {
            EXPECT_EQ(1, trap->hitPlayer);
        }
        // A sprung trap stays sprung, so each case makes its own and stops it before the next.
        trap->Stop();
    }
}

TEST(WizardGroundHold, HeldOpponentFadesOverOneFrame) {
    Fx fx;
    EffectEvent e = fx.Event(121);
    // The event asks for no fade at all, but the effect sets a fade of its own, which the check
    // after three frames finds to be 1.
    e.fadeOut = 0;
    auto* held = dynamic_cast<WiAtkGroundHoldDmgEffect*>(fx.Common(e));
    ASSERT_NE(nullptr, held);
    fx.Frames(3);
    EXPECT_EQ(1, held->GetFadeOut());
    // The attack bit is set by hand to show that the end request clears it at once, and not when
    // the fade is over; otherwise the effect could go on hitting while it fades.
    held->actionFlag.Set(ActionBit::AttackActive);
    held->RequestEnd();
    EXPECT_FALSE(held->actionFlag.Test(ActionBit::AttackActive));
    EXPECT_TRUE(held->IsFadingOut());
    fx.Frames(4);
    EXPECT_TRUE(Pfx::Ended(held));
}

// --- mine and helpers ------------------------------------------------------------------------

TEST(WizardMine, ArmsOnlyOnAGroundedOpponentInReach) {
    Fx fx;
    auto* mine = fx.MakeAs<WiMineFieldEffect>(9);
    ASSERT_NE(nullptr, mine);
    // Reach: the attack sphere's radius 1 plus the target's widths 4.
    Target near(4.5f, 1), far(5.5f, 1), air(0.0f, 1), crouch(4.5f, 1);
    air.actionFlag.Set(ActionBit::Airborne);
    crouch.actionFlag.Set(ActionBit::Crouching);
    // The limit is 1 + 4 = 5, which 4.5 meets and 5.5 does not. The airborne target is at distance
    // 0, so its posture is the sole ground for refusing it.
    EXPECT_TRUE(mine->InReachOf(near));
    EXPECT_FALSE(mine->InReachOf(far));
    EXPECT_FALSE(mine->InReachOf(air)) << "an airborne opponent never arms it";
    EXPECT_TRUE(mine->InReachOf(crouch));
}

TEST(WizardMine, TenHelpersRecordedAndAllGoWithTheMine) {
    Fx fx;
    auto* mine = fx.MakeAs<WiMineFieldEffect>(9);
    ASSERT_NE(nullptr, mine);
    for (int i = 0; i < 11; ++i) mine->AddFlash(0, 0, 5);
    // The record is full at ten, but the eleventh helper is still made and still belongs to the
    // mine. Cleaning up through the record alone would leave that one behind.
    EXPECT_EQ(10, mine->RecordedHelpers());
    EXPECT_EQ(11, mine->AllHelpers());
    // They run their fade and are removed, the eleventh too.
    fx.Frames(10);
    EXPECT_EQ(0, mine->AllHelpers());
    // Blinks shorter than 23 frames never finish; the mine takes them along,
    // so none writes into its freed model (ASan).
    for (int i = 0; i < 11; ++i) mine->AddBlink(20);
    fx.Frames(15);
    EXPECT_EQ(11, mine->AllHelpers());
    mine->Stop();
    fx.Frames(20);
    EXPECT_FALSE(Pfx::Live(static_cast<CharaTask*>(mine)));
}

TEST(WizardMine, BlinkTimeline) {
    Fx fx;
    auto* mine = fx.MakeAs<WiMineFieldEffect>(9);
    ASSERT_NE(nullptr, mine);
    // The helper is built without a manager and stepped by hand, so each LateUpdate() is exactly
    // one frame. Target and duration have to be set before the first step.
    BlinkModelHelperTask blink(nullptr, nullptr, 0);
    blink.target = mine->GetModel();
    blink.duration = 100;
    // The frame counter on leaving each state.
    int32_t leftAt[6] = {-1, -1, -1, -1, -1, -1};
    for (int f = 0; f < 400 && !blink.done; ++f) {
        // State and counter are read before the step, because the counter starts again on the way:
        // state 3 is left at 80 and state 4 at 10. Read afterwards, the counter could already
        // belong to the next state.
        const int32_t s = blink.GetState(), c = blink.frameCounter;
        blink.LateUpdate();
        if (blink.GetState() != s) leftAt[s] = c;
    }
    ASSERT_TRUE(blink.done);
    EXPECT_EQ(10, leftAt[1]) << "waits 10";
    EXPECT_EQ(50, leftAt[2]) << "reaches 50";
    EXPECT_EQ(80, leftAt[3]) << "blinks to 80";
    EXPECT_EQ(10, leftAt[4]) << "holds 10";
    const EffectModelPart* p = mine->GetModel()->Part(0);
    EXPECT_FLOAT_EQ(1.0f, p->add[0]);
    EXPECT_FLOAT_EQ(0.0f, p->add[1]);
    // Durations whose period's denominator vanishes stay finite; 0 is done at once.
    for (int32_t n : {1, 2, 10, 22}) {
        BlinkModelHelperTask b(nullptr, nullptr, 0);
        b.target = mine->GetModel();
        b.duration = n;
        for (int f = 0; f < 3 * n + 40; ++f) b.LateUpdate();
        // Short blinks have to go on without finishing, here for up to 3 * 22 + 40 = 106 steps. A
        // mine therefore cannot wait for its blinks and has to remove them when it goes.
        EXPECT_FALSE(b.done) << n;
        EXPECT_TRUE(std::isfinite(p->add[0]) && std::isfinite(p->add[3])) << n;
    }
    BlinkModelHelperTask zero(nullptr, nullptr, 0);
    zero.target = mine->GetModel();
    zero.LateUpdate();
    EXPECT_TRUE(zero.done);
}

TEST(WizardMine, FlashDelaysFadesAndSkipsAMissingPart) {
    Fx fx;
    auto* mine = fx.MakeAs<WiMineFieldEffect>(9);
    ASSERT_NE(nullptr, mine);
    EffectModelPart* part = mine->GetModel()->Part(0);
    struct Case {
        int32_t delay, duration, framesToDone;
    };
    // A flash without delay is done after its duration plus 3 steps: 4 + 3 = 7, and 0 + 3 = 3. A
    // delay adds its own length and one step more for the waiting state: 4 + 3 + 3 + 1 = 11.
    for (const Case& c : {Case{0, 4, 7}, Case{3, 4, 11}, Case{0, 0, 3}}) {
        MeshFlashHelperTask flash(nullptr, nullptr, 0);
        flash.target = part;
        flash.delay = c.delay;
        flash.duration = c.duration;
        flash.LateUpdate();
        EXPECT_EQ(c.delay ? 1 : 2, flash.GetState()) << "delay 0 goes straight to the fade";
        // The step above already counts, hence the start at 1; the cap of 50 turns a flash that
        // does not finish into a failed check instead of a hang.
        int n = 1;
        while (!flash.done && n < 50) flash.LateUpdate(), ++n;
        EXPECT_EQ(c.framesToDone, n) << c.delay << "/" << c.duration;
        // A finished flash has to leave the part's added colour at 0 and its fourth value at 1,
        // since the mine goes on drawing the same model.
        EXPECT_FLOAT_EQ(0.0f, part->add[0]);
        EXPECT_FLOAT_EQ(1.0f, part->add[3]);
    }
    MeshFlashHelperTask none(nullptr, nullptr, 0);
    none.target = mine->GetModel()->Part(7);
    none.duration = 3;
    for (int i = 0; i < 10; ++i) none.LateUpdate();
    // Without a part the helper stays in its first state and does not report itself done, so it
    // neither writes through the null target nor ends by itself.
    EXPECT_EQ(0, none.GetState());
    EXPECT_FALSE(none.done);
}

TEST(WizardMine, HitStopHoldsTheHelpers) {
    Fx fx;
    auto* mine = fx.MakeAs<WiMineFieldEffect>(9);
    ASSERT_NE(nullptr, mine);
    mine->AddBlink(100);
    fx.Frames(5);
    WiMineFieldHelperTask* h = mine->helpers[0];
    ASSERT_NE(nullptr, h);
    const int32_t before = h->frameCounter;
    mine->SetHitStop(5);
    // Setting the hit stop does not reach the helpers; the mine's own LateUpdate() hands it on to
    // them as paused, and takes it back the same way once the count is 0.
    mine->LateUpdate();
    EXPECT_EQ(1, h->paused);
    for (int i = 0; i < 4; ++i) h->LateUpdate();
    EXPECT_EQ(before, h->frameCounter);
    mine->SetHitStop(0);
    mine->LateUpdate();
    EXPECT_EQ(0, h->paused);
}

TEST(WizardMine, RoundResultDismissesDuringTheFadeInElseEnds) {
    Fx fx;
    EffectEvent e = fx.Event(9);
    e.fadeIn = 5;
    auto* mine = fx.MakeAs<WiMineFieldEffect>(e);
    ASSERT_NE(nullptr, mine);
    CharaEvent result;
    result.type = CharaEventType::RoundResult;
    // The result arrives before any frame has run, so the fade-in of 5 is still going. In that
    // phase the mine marks itself dismissed and fades away over some 30 to 40 frames instead of
    // ending at once.
    mine->OnCharaEvent(result);
    EXPECT_EQ(1, mine->dismissed);
    int frames = 0;
    float lastAlpha = 2.0f;
    bool falling = true;
    while (!Pfx::Ended(mine) && frames < 100) {
        fx.Frame();
        ++frames;
        if (Pfx::Ended(mine)) break;
        // Alpha may still rise during the fade-in, so it is compared from the end of that on. The
        // start value of 2 lets the first comparison pass.
        if (!mine->IsFadingIn()) {
            falling = falling && mine->GetAlpha0() <= lastAlpha;
            lastAlpha = mine->GetAlpha0();
        }
    }
    EXPECT_TRUE(falling);
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 40);
    // Later in its life the result asks for the end.
    auto* late = fx.MakeAs<WiMineFieldEffect>(9);
    ASSERT_NE(nullptr, late);
    fx.Frames(3);
    late->OnCharaEvent(result);
    EXPECT_EQ(0, late->dismissed);
    EXPECT_TRUE(late->IsFadingOut() || Pfx::Ended(late));
}

// --- star dust, meteor, big bang ---------------------------------------------------------------

TEST(WizardStarDust, HitsSlowItAndCameraRuleIsItsOwn) {
    Fx fx;
    EffectEvent e = fx.Event(0);
    e.velocity[0] = 2.0f;
    e.velocity[1] = 1.0f;
    e.position[1] = 5.0f;
    auto* group = dynamic_cast<EffectTaskGroup*>(fx.Make(e));
    ASSERT_NE(nullptr, group);
    WiStarDust3DEffect* dust = nullptr;
    int parts = 0;
    EachPart(group, [&](IEffect& p) {
        ++parts;
        if (auto* d = dynamic_cast<WiStarDust3DEffect*>(&p)) dust = d;
        else EXPECT_NE(nullptr, dynamic_cast<WiStarDustPart3DEffect*>(&p));
    });
    EXPECT_EQ(3, parts);
    ASSERT_NE(nullptr, dust);
    fx.Frames(2);
    EXPECT_NE(nullptr, dust->companion) << "the sparkle trail follows";
    EXPECT_EQ(4, dust->GetFadeOut());
    // The velocity is read after the two frames and not taken from the event, so the tenth is
    // measured against what the dust has at the moment of the hit.
    const float vx = dust->velocity[0], vy = dust->velocity[1];
    EXPECT_EQ(1, dust->OnHitAccepted());
    EXPECT_FLOAT_EQ(vx / 10.0f, dust->velocity[0]);
    EXPECT_FLOAT_EQ(vy / 10.0f, dust->velocity[1]);
    // A group end request reaches the member, which ends the group again: once.
    group->RequestEnd();
    // The member's end asks the group to end, and the group asks its members, so the flag is what
    // breaks the circle. The trail is let go in the same call.
    EXPECT_EQ(1, dust->ended);
    EXPECT_EQ(nullptr, dust->companion);
    fx.Frames(8);
    EXPECT_TRUE(Pfx::Ended(group));

    // Off camera a star dust stops at once.
    auto* second = fx.MakeAs<EffectTaskGroup>(0);
    ASSERT_NE(nullptr, second);
    auto* member = dynamic_cast<WiStarDust3DEffect*>(second->GetPart(0));
    ASSERT_NE(nullptr, member);
    member->OnLeftCamera();
    EXPECT_FALSE(member->IsRunning());
    fx.Frames(2);

    auto* meteor = fx.MakeAs<EffectTaskGroup>(27);
    ASSERT_NE(nullptr, meteor);
    WiMeteorEffect* m = nullptr;
    EachPart(meteor, [&](IEffect& p) {
        if (auto* d = dynamic_cast<WiMeteorEffect*>(&p)) m = d;
    });
    ASSERT_NE(nullptr, m);
    fx.Frames(2);
    m->OnLeftCamera();
    EXPECT_TRUE(m->IsRunning()) << "a meteor flies on off camera";
    ASSERT_NE(nullptr, m->companion);
    // The trail is kept aside because the knock-out clears the companion pointer, and its own link
    // back can then no longer be checked through the meteor.
    IEffect* trail = m->companion;
    m->OnKnockedOut();
    EXPECT_EQ(ActionKey{"HitOver"}, m->actionKey);
    EXPECT_TRUE(m->IsFadingOut());
    EXPECT_EQ(4, m->GetFadeOut());
    EXPECT_EQ(nullptr, m->companion) << "the trail is asked to end and let go";
    // The trail may already have been removed, so it is looked up before its link is read. If it
    // lives on, it must not point back at a meteor that may go first.
    if (Pfx::Live(trail->AsTask())) {
        EXPECT_EQ(nullptr, trail->GetLinkedFrom());
    }
    fx.Frames(8);
    EXPECT_TRUE(Pfx::Ended(meteor));
}

TEST(WizardStarDust, ReleaseWaitHoldsAfterNFramesOrARelease) {
    Fx fx;
    auto* group = fx.MakeAs<EffectTaskGroup>(0);
    ASSERT_NE(nullptr, group);
    WiStarDust3DEffect* dust = nullptr;
    EachPart(group, [&](IEffect& p) {
        if (auto* d = dynamic_cast<WiStarDust3DEffect*>(&p)) dust = d;
    });
    ASSERT_NE(nullptr, dust);
    int holdsAt = 0;
    // The wait counts calls, not frames of the fixture: with a limit of 20 the first twenty calls
    // answer 0 and the twenty-first answers 1.
    for (int i = 1; i <= 30 && !holdsAt; ++i)
        if (dust->WaitRelease(0, 20.0f)) holdsAt = i;
    EXPECT_EQ(21, holdsAt);
    // The hold is given for one call, and then the wait starts over. These two zeros also show
    // that the next 1 comes from the release message and not from the count.
    EXPECT_EQ(0, dust->WaitRelease(0, 20.0f));
    EXPECT_EQ(0, dust->WaitRelease(0, 20.0f));
    EffectMessage release;
    release.type = 0;
    dust->SendMessage(release);
    EXPECT_EQ(1, dust->WaitRelease(0, 20.0f)) << "right after the release";
    EXPECT_EQ(0, dust->WaitRelease(1, 20.0f)) << "other kinds never hold";
    group->Stop();
}

TEST(WizardStarDust, BigBangEndsOnce) {
    Fx fx;
    auto* bang = fx.MakeAs<WiBigBangEffect>(15);
    ASSERT_NE(nullptr, bang);
    // The hit stop switch serves as a probe. The first end request turns it off; it is turned on
    // again by hand, and since the second request leaves it on, that request did no work.
    bang->SetTakesHitStop(1);
    bang->RequestEnd();
    EXPECT_FALSE(bang->TakesHitStop());
    bang->SetTakesHitStop(1);
    bang->RequestEnd();
    EXPECT_TRUE(bang->TakesHitStop()) << "the second request does nothing";
    EXPECT_LE(bang->switches, 1);
    EXPECT_FALSE(bang->IsFadingOut()) << "it does not fade";
}

// --- charge aura, blow, slash ------------------------------------------------------------------

struct Aura {
    WizardChargeLevelEffect* e;
    // Kind 0 carries a charge level, where 0 releases the aura; kind 1 hides it with 0 and shows
    // it again with 1.
    void Send(int32_t kind, int32_t v) {
        EffectMessage m;
        m.type = kind;
        m.args[0] = v;
        e->SendMessage(m);
    }
    void Steps(int n) {
        // The aura is stepped directly and not through the manager, so the tests can count its
        // steps exactly.
        for (int i = 0; i < n; ++i) e->StepEffect();
    }
};

TEST(WizardCharge, LevelsGlideAndRelease) {
    Fx fx;
    auto* e = fx.MakeAs<WizardChargeLevelEffect>(33);
    ASSERT_NE(nullptr, e);
    Aura a{e};
    a.Send(0, 2);
    EXPECT_EQ(WizardChargeLevelEffect::kRising, e->GetState());
    a.Steps(40);
    EXPECT_EQ(WizardChargeLevelEffect::kCharged, e->GetState());
    EXPECT_FLOAT_EQ(1.0f, e->current[2]) << "blue";
    EXPECT_TRUE(e->IsVisible());
    // A new level on a charged aura does not start the rise again: the state stays and the colour
    // glides from blue to red, with an alpha that must not dip on the way.
    a.Send(0, 3);
    EXPECT_EQ(WizardChargeLevelEffect::kCharged, e->GetState());
    float alpha = e->current[3];
    bool rising = true;
    for (int i = 0; i < 30; ++i) {
        a.Steps(1);
        rising = rising && e->current[3] >= alpha;
        alpha = e->current[3];
    }
    EXPECT_TRUE(rising);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(i == 0 || i == 3 ? 1.0f : 0.0f, e->current[i]) << i;
    // Ten steps more show that the glide stops on its target and does not run past it.
    a.Steps(10);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(i == 0 || i == 3 ? 1.0f : 0.0f, e->current[i]) << "stays " << i;
    // Level 0 plays the 15-frame release and hides.
    a.Send(0, 0);
    EXPECT_EQ(WizardChargeLevelEffect::kReleasing, e->GetState());
    int frames = 0;
    while (e->GetState() == WizardChargeLevelEffect::kReleasing && frames < 50) a.Steps(1), ++frames;
    // Fifteen steps play the release, and one more finds it finished and hides the aura.
    EXPECT_EQ(16, frames);
    EXPECT_EQ(WizardChargeLevelEffect::kHidden, e->GetState());
    EXPECT_FALSE(e->IsVisible());
    e->RequestEnd();
    EXPECT_FALSE(e->IsRunning()) << "hidden: stops at once";
}

TEST(WizardCharge, HideWhileRisingResumesAndEndWaitsForTheRelease) {
    Fx fx;
    auto* e = fx.MakeAs<WizardChargeLevelEffect>(33);
    ASSERT_NE(nullptr, e);
    Aura a{e};
    a.Send(0, 2);
    a.Steps(4);
    const int32_t counter = e->riseCounter;
    EXPECT_GT(counter, 0);
    a.Send(1, 0);
    EXPECT_EQ(WizardChargeLevelEffect::kHidden, e->GetState());
    // The steps spent hidden must not count. The check below expects counter + 1; a counter that
    // ran on would give counter + 4, and one that was reset would fall short of it.
    a.Steps(3);
    a.Send(1, 1);
    EXPECT_EQ(WizardChargeLevelEffect::kRising, e->GetState());
    a.Steps(1);
    EXPECT_EQ(counter + 1, e->riseCounter) << "the counter goes on";
    a.Steps(20);
    EXPECT_EQ(WizardChargeLevelEffect::kCharged, e->GetState());
    // A visible aura has to play its release before it stops, so the request just changes the
    // state. After 10 steps it still runs; after 20 the release of 16 steps is over.
    e->RequestEnd();
    EXPECT_EQ(WizardChargeLevelEffect::kReleasing, e->GetState());
    a.Steps(10);
    EXPECT_TRUE(e->IsRunning());
    a.Steps(10);
    EXPECT_FALSE(e->IsRunning()) << "stops after the release";
}

TEST(WizardCharge, BlowScaleAndSlashDetach) {
    Fx fx;
    EffectEvent ev = fx.Event(26);
    ev.fadeIn = 10;
    ev.scale[0] = ev.scale[1] = ev.scale[2] = 2.0f;
    auto* blow = fx.MakeAs<WizardHighBlowEffect>(ev);
    ASSERT_NE(nullptr, blow);
    for (int i = 0; i < 40 && blow->GetElapsed() < 5; ++i) fx.Frame();
    ASSERT_EQ(5, blow->GetElapsed());
    // The extra step works out the scale for exactly 5 elapsed frames. At 5 of the 10 fade-in
    // frames the size is a quarter and not a half, which is the square of 5 / 10, so the event's
    // scale of 2 gives 0.5.
    blow->StepEffect();
    float s[3];
    blow->GetScale(&s[0], &s[1], &s[2]);
    EXPECT_FLOAT_EQ(2.0f * 0.25f, s[0]);

    auto* slash = fx.MakeAs<WizardHighSlashEffect>(13);
    ASSERT_NE(nullptr, slash);
    slash->RequestEnd();  // none links to it: nothing happens
    EXPECT_TRUE(slash->IsRunning());
    auto* linker = fx.MakeAs<WizardSummonCircleEffect>(17);
    ASSERT_NE(nullptr, linker);
    EffectAttach at;
    at.type = 1;
    at.bone = 4;
    linker->SetAttachment(at);
    slash->SetLinkedFrom(linker);
    slash->RequestEnd();
    // The end request of a slash acts on the effect that links to it: that one's attachment type
    // goes to 0, while the bone number is left as it was.
    EXPECT_EQ(0, linker->GetAttachment()->type);
    EXPECT_EQ(4, linker->GetAttachment()->bone);
    EXPECT_TRUE(slash->IsRunning()) << "the slash neither fades nor stops";
    // The link was set by hand, so it is taken off by hand before the fixture clears both effects
    // away.
    slash->SetLinkedFrom(nullptr);
}

}  // namespace
