// The companion models on the null device: Yusya's heat-up dragon (its
// appearance, steering, commands, charge, breath, turn and leaving) and
// Hime's heat-up dove (approach, hover, commanded flights and leaving), each
// from the kit's sample model with its clips.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/CharaModelEffects.h"
#include "tests/effects/EffectTestUtil.h"
#include "tools/kit/CharaEffectArt.h"

using namespace fxtest;

namespace {

// Drives two companion models and a standing bird through their states and checks each change
// against a frame count. DragonFx and DoveFx build a one-entry set, make the effect for the
// fixture's owner and keep a raw pointer to it. The owner's effect list decides how long that
// pointer is valid, so tests ask Alive, which reads only the list, before using it late in a run.
// Commands go in as messages: some take effect inside the call, while others wait for the next
// Frame. The coordinates here are the dragon's rest point.
constexpr float kRestX = -5.0f, kRestY = 16.0f;

// Entry 0 the kit's model under the key.
std::shared_ptr<const EffectSetDesc> CompanionSet(bool dragon, const char* key) {
    EffectSetBuilder b;
    b.AddEntry(1);
    if (dragon) kit::SetDragonEntry(b, 0);
    else kit::SetDoveEntry(b, 0);
    // Written after the kit has filled the entry, so the caller's key is the one the factory looks
    // up.
    b.Entry(0).models[0].name = ActionKey(key);
    return b.Build();
}

struct DragonFx : Fx {
    YusyaHeatupDragonEffect* dragon = nullptr;
    // The comma expression registers the modules before the Fx base is built, which a statement in
    // the constructor's body would be too late for.
    DragonFx() : Fx((RegisterCharaEffectModules(), CompanionSet(true, "27")), 0) {
        EffectEvent e = Event(0);
        e.position[0] = kRestX, e.position[1] = kRestY;
        e.attachA = 1;
        e.offset2[0] = kRestX, e.offset2[1] = kRestY;
        e.owner = e.ownerTask = owner.get();
        e.facing = owner->facing = 1;
        dragon = dynamic_cast<YusyaHeatupDragonEffect*>(Make(e));
        // Sets the point the dragon steers to. The null test keeps a failed cast from crashing
        // here, so that each test can report it with its own ASSERT.
        if (dragon) dragon->SetPosition(kRestX, kRestY, 0.0f);
    }
    bool Alive() const { return owner->effects.Count() > 0; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Delivers the command inside the call. The dragon notes it at once but changes its state only
    // on the next Frame.
    void Send(int32_t kind) {
        EffectMessage m;
        m.type = kind;
        dragon->SendMessage(m);
    }
    // Gives 1 when a new command can be taken and 0 while the dragon is busy. The -1 marks a query
    // nobody answered, so it cannot be mistaken for busy.
    float Ready() {
        EffectQuery q;
        q.type = YusyaHeatupDragonEffect::kQueryReady;
        dragon->QueryMessage(q);
        return q.answered ? q.answer : -1.0f;
    }
    // The appearance takes 31 steps, and the last of them switches to idle.
    void ToIdle() {
        for (int i = 0; i < 31; ++i) Frame();
    }
};

float ScaleAxis(IEffect* e, int axis) {
    float s[3];
    e->GetScale(&s[0], &s[1], &s[2]);
    return s[axis];
}

}  // namespace

TEST(HeatupDragon, RisesIntoViewOverThirtyOneSteps) {
    DragonFx fx;
    ASSERT_NE(nullptr, fx.dragon);
    EXPECT_EQ(8, fx.dragon->GetModel()->PartCount());
    EXPECT_EQ(1.0f, fx.Ready()) << "no attack, end or finish: ready while it rises";
    fx.Frame();
    // The first step already moves the dragon, so its height is 16 - 5 = 11 plus the velocity of
    // that step.
    EXPECT_FLOAT_EQ(kRestY - 5.0f + fx.dragon->velocity[1], fx.dragon->position[1]) << "from 5 below its rest";
    EXPECT_EQ(0.0f, ScaleAxis(fx.dragon, 1));
    // Counting starts at 2 because step 1 ran above.
    for (int step = 2; step <= 31; ++step) {
        fx.Frame();
        // Checked one step early as well, so a scale that fills too soon fails just like one that
        // fills too late. The pairs 15 and 16, and 30 and 31, work in the same way.
        if (step == 5) {
            EXPECT_LT(ScaleAxis(fx.dragon, 1), 1.0f);
        }
        if (step == 6) {
            EXPECT_FLOAT_EQ(1.0f, ScaleAxis(fx.dragon, 1)) << "scale y on step 6";
        }
        if (step == 15) {
            EXPECT_LT(ScaleAxis(fx.dragon, 0), 1.0f);
        }
        if (step == 16) {
            EXPECT_FLOAT_EQ(1.0f, ScaleAxis(fx.dragon, 0)) << "x and z on step 16";
            EXPECT_FLOAT_EQ(1.0f, ScaleAxis(fx.dragon, 2));
        }
        if (step == 30) {
            EXPECT_EQ(YusyaHeatupDragonEffect::kAppearing, fx.dragon->GetState());
        }
    }
    EXPECT_EQ(YusyaHeatupDragonEffect::kIdle, fx.dragon->GetState()) << "idle on step 31";
    EXPECT_EQ(0.0f, fx.dragon->GetColor1()[3]);
    EXPECT_EQ(1.0f, fx.dragon->GetAlpha0());
    EXPECT_EQ(1.0f, fx.Ready());
}

TEST(HeatupDragon, SteersWithinItsSpeedAndLandsExactly) {
    DragonFx fx;
    ASSERT_NE(nullptr, fx.dragon);
    YusyaHeatupDragonEffect& d = *fx.dragon;
    // Skips the appearance, so Steer can be called directly on hand-set positions and velocities.
    d.ChangeState(YusyaHeatupDragonEffect::kIdle);
    // Lifts the height limit out of the way, so that it cannot bend the cases that move along y.
    d.heightCap = 1000.0f;
    struct Case {
        float from[3], velocity[3], target[3];
        float expect[3];
        const char* what;
    };
    // The speed changes by at most 0.04 a step and stays within 0.5. From rest that gives 0.04
    // towards a target 10 above; at 0.4 with only 0.5 left it brakes to 0.36. When the step would
    // reach the target, as with 0.3 left at a speed of 0.35, the velocity becomes the remaining
    // difference.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 10, 0}, {0, 0.04f, 0}, "from rest all the acceleration is gained"},
        {{0, 0, 0}, {0.35f, 0, 0}, {0.3f, 0, 0}, {0.3f, 0, 0}, "the whole remaining difference"},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "on the target: still"},
        {{0, 0, 0}, {0.5f, 0, 0}, {100, 0, 0}, {0.5f, 0, 0}, "at the speed limit"},
        {{0, 0, 0}, {0.4f, 0, 0}, {0.5f, 0, 0}, {0.36f, 0, 0}, "braking near the target"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) d.position[i] = c.from[i], d.velocity[i] = c.velocity[i], d.target[i] = c.target[i];
        d.Steer();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.expect[i], d.velocity[i], 1e-6f) << c.what << " axis " << i;
        // In the case that starts on its target the direction has zero length, and dividing by
        // that length would give NaN.
        for (float v : d.velocity) EXPECT_FALSE(std::isnan(v)) << c.what;
    }
    // Landing exactly: the step's velocity is the difference itself.
    d.position[0] = 99.7f, d.position[1] = 0.0f, d.velocity[0] = 0.35f, d.velocity[1] = 0.0f;
    d.target[0] = 100.0f, d.target[1] = 0.0f;
    d.Steer();
    // Compared exactly, not within a tolerance: a leftover fraction would keep the dragon
    // correcting around its target.
    EXPECT_EQ(100.0f, d.position[0] + d.velocity[0]);
}

TEST(HeatupDragon, TakesOneCommandAtATimeAndAnswersReadiness) {
    DragonFx fx;
    ASSERT_NE(nullptr, fx.dragon);
    fx.ToIdle();
    fx.Send(6);
    // Command 6 is stored as the pending attack before any frame has run, which is what already
    // turns readiness off.
    EXPECT_EQ(YusyaHeatupDragonEffect::kHighCharge, fx.dragon->pendingAttack);
    EXPECT_EQ(0.0f, fx.Ready()) << "from the moment a command is taken";
    fx.Send(8);
    EXPECT_EQ(YusyaHeatupDragonEffect::kHighCharge, fx.dragon->pendingAttack) << "ignored while busy";
    fx.Frame();
    EXPECT_EQ(YusyaHeatupDragonEffect::kCharging, fx.dragon->GetState());
    // Without a script the charge lasts its clip (30 frames) and never
    // carries the dragon 80 away: it ends with the action, then returns.
    int frames = 0;
    while (fx.dragon->GetState() == YusyaHeatupDragonEffect::kCharging && frames < 100) fx.Frame(), ++frames;
    // The clip's 30 frames plus two for the changes of state.
    EXPECT_LE(frames, 32) << "a short charge does not hold the dragon for ever";
    EXPECT_EQ(YusyaHeatupDragonEffect::kChargeReturn, fx.dragon->GetState());
    // The way back still counts as busy; readiness returns only with the idle state.
    EXPECT_EQ(0.0f, fx.Ready());
    frames = 0;
    while (fx.dragon->GetState() != YusyaHeatupDragonEffect::kIdle && frames < 300) fx.Frame(), ++frames;
    EXPECT_EQ(YusyaHeatupDragonEffect::kIdle, fx.dragon->GetState());
    EXPECT_EQ(1.0f, fx.Ready()) << "back in state 1 with the attack cleared";
    EXPECT_EQ(0, fx.dragon->pendingAttack);
    // A far charge: 80 units from the target puts it high above it.
    fx.Send(0);
    // Lets the pending command start the charge, so that the position set next is judged in the
    // charging state.
    fx.Frame();
    // 85 from the rest point's x, just over the 80 that ends a charge by distance.
    fx.dragon->position[0] = kRestX + 85.0f;
    fx.Frame();
    EXPECT_EQ(YusyaHeatupDragonEffect::kChargeReturn, fx.dragon->GetState());
    // The tolerance of 1 leaves room for movement within the same frame.
    EXPECT_NEAR(YusyaHeatupDragonEffect::kChargeHeight, fx.dragon->position[1], 1.0f);
    // Command 2 clears the attack bit at once and keeps it off.
    fx.dragon->actionFlag.Set(ActionBit::AttackActive);
    // Unlike the attack commands, this one is obeyed while the dragon is busy, here on its way
    // back from the charge.
    fx.Send(2);
    EXPECT_FALSE(fx.dragon->actionFlag.Test(ActionBit::AttackActive));
    // Set again by hand to show that the frame clears it too, not only the message.
    fx.dragon->actionFlag.Set(ActionBit::AttackActive);
    fx.Frame();
    EXPECT_FALSE(fx.dragon->actionFlag.Test(ActionBit::AttackActive));
}

TEST(HeatupDragon, AnEndDuringTheBreathLetsItFinishAndLeavesFromTheReturn) {
    DragonFx fx;
    ASSERT_NE(nullptr, fx.dragon);
    fx.ToIdle();
    fx.Send(7);
    fx.Frame();
    ASSERT_EQ(YusyaHeatupDragonEffect::kBreathing, fx.dragon->GetState());
    EXPECT_EQ(YusyaHeatupDragonEffect::kBreathClip, fx.dragon->GetMotionNo());
    fx.Frames(5);
    EXPECT_GE(fx.dragon->breathCounter, 5) << "the breath counts its frames while clip 4 plays";
    // BreathHeld asks whether the breath has lasted at least the given number of frames: true for
    // 5 after the five run above, false for 500.
    EXPECT_TRUE(fx.dragon->BreathHeld(5.0f));
    EXPECT_FALSE(fx.dragon->BreathHeld(500.0f));
    fx.dragon->RequestEnd();
    EXPECT_TRUE(fx.Alive());
    fx.Frames(10);
    EXPECT_EQ(YusyaHeatupDragonEffect::kBreathing, fx.dragon->GetState()) << "the breath goes on";
    int frames = 0;
    bool sawReturn = false;
    while (fx.Alive() && frames < 200) {
        // The state is read before the frame runs, while Alive has just confirmed that the dragon
        // is in the list. After the frame the pointer may no longer be valid.
        sawReturn = sawReturn || fx.dragon->GetState() == YusyaHeatupDragonEffect::kBreathReturn;
        fx.Frame(), ++frames;
    }
    EXPECT_TRUE(sawReturn);
    EXPECT_FALSE(fx.Alive()) << "it leaves through state 7 and stops";
}

TEST(HeatupDragon, LeavesOverThirtyOneStepsAndFollowsItsOwnersTurn) {
    DragonFx fx;
    ASSERT_NE(nullptr, fx.dragon);
    fx.ToIdle();
    // The owner turns: the dragon plays its turn and takes the facing.
    fx.owner->facing = 0;
    fx.Frame();
    EXPECT_EQ(YusyaHeatupDragonEffect::kTurning, fx.dragon->GetState());
    int frames = 0;
    while (fx.dragon->GetState() == YusyaHeatupDragonEffect::kTurning && frames < 100) fx.Frame(), ++frames;
    EXPECT_EQ(YusyaHeatupDragonEffect::kIdle, fx.dragon->GetState());
    // The new facing must be in place once the turn has ended and the dragon is idle again.
    EXPECT_EQ(0, fx.dragon->GetFacing());
    fx.dragon->RequestEnd();
    // This frame only switches to leaving; the 31 leaving steps are counted from the next one.
    fx.Frame();
    EXPECT_EQ(YusyaHeatupDragonEffect::kLeaving, fx.dragon->GetState());
    for (int i = 0; i < 30; ++i) fx.Frame();
    EXPECT_TRUE(fx.dragon->IsRunning());
    // On step 30 one of the last five steps remains, so y stands at 1/5, while x has already
    // shrunk to 0.
    EXPECT_FLOAT_EQ(0.2f, ScaleAxis(fx.dragon, 1)) << "scale y shrinks over the last five steps";
    EXPECT_FLOAT_EQ(0.0f, ScaleAxis(fx.dragon, 0));
    EXPECT_EQ(1.0f, fx.dragon->GetColor1()[3]) << "lit up";
    fx.Frame();
    EXPECT_FALSE(fx.dragon->IsRunning()) << "stops on the 31st leaving step";
    // Stopping and removal are separate: the dragon stops in one frame and leaves the owner's list
    // in the following one. That is why IsRunning could still be asked above.
    fx.Frame();
    EXPECT_FALSE(fx.Alive());
}

TEST(HeatupDragon, TheTargetShiftsOnlyForAGroundedOwnerFacingAway) {
    DragonFx fx;
    ASSERT_NE(nullptr, fx.dragon);
    // A local that dies before the fixture does, so the owner's pointer to it is cleared at the
    // end of the test.
    Owner foe;
    foe.position[0] = 50.0f;
    fx.owner->target = &foe;
    fx.owner->facing = 0;  // the foe stands to the right
    fx.dragon->SetPosition(kRestX, kRestY, 0.0f);
    // The shift adds twice the rest offset: -5 - 10 = -15. It applies because the owner faces left
    // while the foe stands to the right.
    EXPECT_FLOAT_EQ(kRestX + 2.0f * kRestX, fx.dragon->target[0]);
    fx.owner->actionFlag.Set(ActionBit::Airborne);
    // The target is worked out when the position is set, so the call is repeated after the
    // airborne flag has changed.
    fx.dragon->SetPosition(kRestX, kRestY, 0.0f);
    EXPECT_FLOAT_EQ(kRestX, fx.dragon->target[0]) << "an airborne owner's target is not shifted";
    fx.owner->target = nullptr;
}

TEST(HeatupDragon, EndedMidChargeWithTheManager) {
    // Held by pointer so that the whole fixture can be destroyed at a chosen moment, here in the
    // middle of a charge.
    auto fx = std::make_unique<DragonFx>();
    ASSERT_NE(nullptr, fx->dragon);
    fx->ToIdle();
    fx->Send(5);
    fx->Frames(3);
    EXPECT_EQ(YusyaHeatupDragonEffect::kCharging, fx->dragon->GetState());
    fx.reset();  // under the sanitizers: no use after free, no leak
}

// --- the dove ------------------------------------------------------------------------------

namespace {

struct DoveFx : Fx {
    HimeHeatupHatoEffect* dove = nullptr;
    DoveFx() : Fx((RegisterCharaEffectModules(), CompanionSet(false, "16")), 1) {
        EffectEvent e = Event(0);
        e.owner = e.ownerTask = owner.get();
        dove = dynamic_cast<HimeHeatupHatoEffect*>(Make(e));
    }
    void Command(float x, float y, float z, int32_t frames) {
        EffectMessage m;
        m.type = 0;
        // The message carries integers only, so the coordinates travel as the bit patterns of
        // their floats. The fourth argument is a true integer, the delay in frames.
        m.args[0] = std::bit_cast<int32_t>(x), m.args[1] = std::bit_cast<int32_t>(y);
        m.args[2] = std::bit_cast<int32_t>(z), m.args[3] = frames;
        dove->SendMessage(m);
    }
    bool Alive() const { return owner->effects.Count() > 0; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
};

}  // namespace

TEST(HeatupDove, ApproachesThenHoversAndFliesOnCommand) {
    DoveFx fx;
    ASSERT_NE(nullptr, fx.dove);
    // The distance from the origin is the root of 100 + 25, about 11.2, which takes 12 steps at a
    // speed of 1. The bound of 13 below leaves one frame for the change of state.
    fx.dove->SetPosition(10.0f, 5.0f, 0.0f);
    EXPECT_EQ(0.0f, fx.dove->position[0]) << "the point moves, not the dove";
    int frames = 0;
    while (fx.dove->GetState() == HimeHeatupHatoEffect::kApproach && frames < 100) fx.Frame(), ++frames;
    EXPECT_EQ(HimeHeatupHatoEffect::kHover, fx.dove->GetState());
    EXPECT_LE(frames, 13) << "about 11.2 units at the approach speed of 1";
    fx.Frames(60);
    // A command of 0 frames leaves at once; a second one is ignored.
    fx.Command(100.0f, 5.0f, -3.0f, 0);
    EXPECT_EQ(HimeHeatupHatoEffect::kCommanded, fx.dove->GetState());
    fx.Command(-50.0f, 0.0f, 0.0f, 0);
    // The second command asked for x -50, so a 100 here shows that it left the stored point alone.
    EXPECT_EQ(100.0f, fx.dove->commandedPoint[0]);
    EffectQuery q;
    fx.dove->QueryMessage(q);
    // The dove answers 1 while it is flying a command.
    EXPECT_EQ(1.0f, q.answer);
    frames = 0;
    while (fx.dove->GetState() == HimeHeatupHatoEffect::kCommanded && frames < 1000) fx.Frame(), ++frames;
    EXPECT_EQ(HimeHeatupHatoEffect::kHover, fx.dove->GetState()) << "float steps near x 100 still arrive";
    EXPECT_FLOAT_EQ(100.0f, fx.dove->position[0]);
    // The countdown starts on arrival and refuses commands for a while, even though the dove
    // already hovers.
    EXPECT_EQ(HimeHeatupHatoEffect::kBusyAfterReturn, fx.dove->busyCountdown);
    fx.Command(-50.0f, 0.0f, 0.0f, 0);
    EXPECT_EQ(HimeHeatupHatoEffect::kHover, fx.dove->GetState()) << "busy just after its return";
    // A delayed command waits its frames in the hover.
    fx.Frames(200);
    EXPECT_EQ(0, fx.dove->busy);
    // With a delay of 5 the dove still hovers after four frames and sets off on the fifth.
    fx.Command(20.0f, 5.0f, 0.0f, 5);
    fx.Frames(4);
    EXPECT_EQ(HimeHeatupHatoEffect::kHover, fx.dove->GetState());
    fx.Frame();
    EXPECT_EQ(HimeHeatupHatoEffect::kCommanded, fx.dove->GetState());
    float bob[3];
    fx.dove->GetUserTriple(&bob[0], &bob[1], &bob[2]);
    // The user triple gives the hover's bob; its y must stay within a quarter unit either way.
    EXPECT_LE(std::fabs(bob[1]), 0.25f);
}

TEST(HeatupDove, LeavesOnlyWithItsClip) {
    DoveFx fx;
    ASSERT_NE(nullptr, fx.dove);
    fx.Frames(3);
    fx.dove->RequestEnd();
    EXPECT_EQ(HimeHeatupHatoEffect::kLeaving, fx.dove->GetState());
    // Neither event may cut the leaving short or restart it: the frame counts below hold as if
    // they had not come.
    fx.dove->OnFloor();
    fx.dove->OnKnockedOut();
    fx.Frames(29);
    EXPECT_TRUE(fx.Alive()) << "the leaving clip is 30 frames";
    fx.Frames(3);
    EXPECT_FALSE(fx.Alive());
}

// --- the standing bird ---------------------------------------------------------------------

TEST(StandBird, EndsWithItsClipAndHeedsAnEndOnlyWhileFadingIn) {
    RegisterCharaEffectModules();
    auto birdSet = [] {
        kit::EffectSetBuilder b = kit::SampleHimeSet();
        return b.Build();
    };
    // Makes entry 6 for the given side. The owner's side must be set before Make, because the mask
    // mode checked right after creation follows from it.
    auto make = [](Fx& fx, int32_t side, int32_t fadeIn) {
        EffectEvent e = fx.Event(6);
        fx.owner->side = side;
        e.owner = e.ownerTask = fx.owner.get();
        e.fadeIn = fadeIn;
        e.attachA = 1;
        return dynamic_cast<HimeStandBirdEffect*>(fx.Make(e));
    };
    {
        Fx fx(birdSet(), 1);
        HimeStandBirdEffect* bird = make(fx, 1, 10);
        ASSERT_NE(nullptr, bird);
        EXPECT_EQ(2, bird->GetModel()->maskMode) << "side 1 masks with mode 2";
        bird->SetPosition(5.0f, 6.0f, 7.0f);
        // SetPosition goes to the locked root position, and the bird's own position does not
        // simply take the same x.
        EXPECT_EQ(5.0f, bird->lockedX) << "the placement goes to the root position";
        EXPECT_NE(5.0f, bird->position[0]);
        // 15 frames outlast the fade-in of 10, so the end request below comes too late to have an
        // effect.
        for (int i = 0; i < 15; ++i) fx.Frame();
        EXPECT_EQ(0, bird->GetAttachment()->type) << "free of its bone after the fade-in";
        bird->RequestEnd();
        EXPECT_EQ(0, bird->GetMotionNo()) << "an end after the fade-in does nothing";
        // Starts at 15 to include the frames already run, so that the total can be set against the
        // 90-frame clip.
        int frames = 15;
        while (fx.owner->effects.Count() > 0 && frames < 300) fx.Frame(), ++frames;
        EXPECT_GE(frames, 88);
        EXPECT_LE(frames, 93) << "it ends with its 90-frame clip";
    }
    {
        Fx fx(birdSet(), 1);
        HimeStandBirdEffect* bird = make(fx, 0, 30);
        ASSERT_NE(nullptr, bird);
        EXPECT_EQ(1, bird->GetModel()->maskMode);
        // Only 5 of the 30 fade-in frames have passed, so this end request is heeded.
        for (int i = 0; i < 5; ++i) fx.Frame();
        bird->RequestEnd();
        EXPECT_EQ(1, bird->GetMotionNo()) << "while fading in it flies off";
        EXPECT_EQ(0, bird->GetAttachment()->type);
        int frames = 0;
        while (fx.owner->effects.Count() > 0 && frames < 300) fx.Frame(), ++frames;
        // Counted from the end request, since that is when the second clip starts.
        EXPECT_LE(frames, 33) << "with its 30-frame clip";
    }
}
