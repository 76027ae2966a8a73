// 2D steps and mirror tests; 3D end modes, attachments and bones.
#include "EffectTestUtil.h"
#include "effects/DamageFont.h"
#include "effects/Effect3DTask.h"
#include "effects/EffectTask.h"
#include "effects/EffectTaskGroup.h"

using namespace fxtest;

namespace {


// Adds an entry with one sprite that plays the given steps, and returns the entry index the tests
// spawn it by. The length of 1000 lies far beyond the 200 frames RunSteps allows, so a stop seen
// there comes from the steps and not from the end of the life.
int32_t AddStepped(EffectSetBuilder& b, std::initializer_list<EffectStep> steps, int32_t facing = 1) {
    const int32_t n = b.AddEntry(0, 0, facing);
    EffectSpriteDef& d = b.AddSprite(n);
    d.length = 1000;  // the steps end it
    d.steps.assign(steps);
    return n;
}

// Short form for step lists. For a loop step, target is the index to jump back to and repeat is
// the number of plays in all, with 0 meaning endless.
EffectStep S(int32_t duration, uint32_t flags = 0, int32_t target = 0, int32_t repeat = 0) {
    return EffectSetBuilder::Step(duration, 16, 16, flags, target, repeat);
}

struct StepRun {
    int32_t entriesInto1 = 0;
    int32_t stoppedAt = -1;  // frame whose step stopped the effect
};

// Runs the effect for up to 200 frames and notes how often step 1 is entered and in which frame
// the effect stops. A stopped effect is deleted one frame later, so its state can still be read in
// the frame of the stop.
StepRun RunSteps(Fx& fx, EffectTask* e, int32_t triggerAt = -1) {
    StepRun r;
    int32_t prev = e->GetStepIndex();
    for (int32_t f = 1; f <= 200 && fx.Alive(); ++f) {
        // Set before the frame runs, so that a step switch in frame f already sees the signal.
        if (f == triggerAt) e->SetJumpTrigger();
        fx.Frame();
        // The frame may have deleted the effect. From then on e dangles, so this test must come
        // before any read through it.
        if (!fx.Alive()) break;
        // Counts changes of step, not frames spent in it: a step 1 that lasts several frames adds
        // one.
        if (e->GetStepIndex() == 1 && prev != 1) ++r.entriesInto1;
        prev = e->GetStepIndex();
        if (!e->IsRunning() && r.stoppedAt < 0) r.stoppedAt = f;
    }
    return r;
}

}  // namespace

// With durations of 2, the step switches fall on frames 3, 5, 7 and so on. Counted three times,
// step 1 is entered at 3, 7 and 11, step 2 follows at 13 and the stop at 15. The endless loop
// enters step 1 every 4 frames from 3 to 199, which makes 50 entries.
TEST(Effect2D, StepLoopsAndTheLastStep) {
    enum { CountedThree, CountedOne, Forever, Signalled, Unsignalled, EndFlag, BadTarget };
    EffectSetBuilder b;
    AddStepped(b, {S(2), S(2, EffectStepFlag::Loop, 0, 3), S(2)});
    AddStepped(b, {S(2), S(2, EffectStepFlag::Loop, 0, 1), S(2)});
    AddStepped(b, {S(2), S(2, EffectStepFlag::Loop, 0, 0), S(2)});
    AddStepped(b, {S(2), S(2, EffectStepFlag::LoopSig, 0), S(2)});
    AddStepped(b, {S(2), S(2, EffectStepFlag::LoopSig, 0), S(2)});
    AddStepped(b, {S(2), S(2, EffectStepFlag::End), S(2)});
    AddStepped(b, {S(2), S(2, EffectStepFlag::Loop, 9, 0), S(2)});
    auto set = b.Build();
    // The signalled row sets its trigger in frame 5, just as step 1 runs out: back to step 0 at 5,
    // step 1 again at 7, step 2 at 9, stop at 11. The second pass does not loop, so one signal
    // buys one jump. Without a signal the steps run straight through and stop at 7.
    struct Case {
        int32_t entry;
        int32_t trigger;
        int32_t intoStep1;
        int32_t stoppedAt;  // -1: still running after 200 frames
    } cases[] = {
        // Steps show frames 1-2, then 3 frames each with the switch frame.
        {CountedThree, -1, 3, 15},
        {CountedOne, -1, 1, 7},  // one play, no endless loop
        {Forever, -1, 50, -1},
        {Signalled, 5, 2, 11},
        {Unsignalled, -1, 1, 7},
        {EndFlag, -1, 1, 5},
        {BadTarget, -1, 1, 5},  // a loop target outside the steps stops
    };
    // Each case gets its own Fx, so frame counts start from zero and no effect of an earlier case
    // is left running.
    for (const Case& c : cases) {
        Fx fx(set);
        auto* e = dynamic_cast<EffectTask*>(fx.Make(c.entry));
        ASSERT_NE(nullptr, e);
        const StepRun r = RunSteps(fx, e, c.trigger);
        EXPECT_EQ(c.intoStep1, r.entriesInto1) << "entry " << c.entry;
        EXPECT_EQ(c.stoppedAt, r.stoppedAt) << "entry " << c.entry;
    }
}

// A definition facing of 1 mirrors when the event faces 0, and a definition facing of 2 mirrors
// for neither. The third entry has the same facing as the first, but NotRevScale keeps its scale
// positive.
TEST(Effect2D, MirrorTestsByFacing) {
    EffectSetBuilder b;
    AddStepped(b, {S(100)}, 1);
    AddStepped(b, {S(100)}, 2);
    const int32_t noRevScale = AddStepped(b, {S(100)}, 1);
    // Has to happen before Build, which hands out the set as const.
    b.Entry(noRevScale).sprites[0].flags = EffectDefFlag::NotRevScale;
    auto set = b.Build();
    struct Case {
        int32_t entry, facing;
        bool mirrored;
    } cases[] = {{0, 1, false}, {0, 0, true}, {1, 0, false}, {1, 1, false}, {2, 0, false}};
    for (const Case& c : cases) {
        Fx fx(set);
        EffectEvent ev = fx.Event(c.entry);
        ev.facing = c.facing;
        auto* e = dynamic_cast<EffectTask*>(fx.Make(ev));
        fx.Frame();
        EXPECT_EQ(c.mirrored, e->MirrorsScale()) << "entry " << c.entry << " facing " << c.facing;
        // Checks the outcome as well as the query: a mirrored sprite is drawn with a negative x
        // scale.
        EXPECT_EQ(c.mirrored, e->GetSprite()->GetScaleX() < 0.0f) << "entry " << c.entry;
        if (c.entry == 1) {
            EXPECT_FALSE(e->MirrorsRotation());
            EXPECT_FALSE(e->MirrorsOffset());
            EXPECT_FALSE(e->MirrorsScreenX());
        }
    }
}

// A sprite effect has no motion or skeleton, yet callers may use the whole interface on it.
// Durations of zero and below are accepted and progress stays 0, the motion number is -1, and a
// bone query for any index such as 7 gives the effect's own position.
TEST(Effect2D, MotionQueriesWithoutAMotion) {
    EffectSetBuilder b;
    AddStepped(b, {S(100)});
    Fx fx(b.Build());
    auto* e = dynamic_cast<EffectTask*>(fx.Make(0));
    e->SetMotionDuration(0);
    e->SetMotionDuration(-5);
    EXPECT_FLOAT_EQ(0.0f, e->GetMotionProgress());
    EXPECT_EQ(-1, e->GetMotionNo());
    float p[3];
    e->SetPosition(1, 2, 3);
    e->GetBonePosition(7, p);
    EXPECT_FLOAT_EQ(2.0f, p[1]);
}

// An entry without parts still yields an object, so a null check does not catch it. The effect is
// already stopped when it is returned, and the next frame deletes it.
TEST(Effect2D, AnInvalidInstanceStopsAtOnce) {
    EffectSetBuilder b;
    b.AddEntry(0);  // an entry without parts
    Fx fx(b.Build());
    IEffect* e = fx.Make(0);
    ASSERT_NE(nullptr, e);
    EXPECT_FALSE(e->IsRunning());
    EXPECT_EQ(1, fx.RunUntilGone());
}

// The event's length excludes the fades, so the total is 5 + 30 + 5 = 40 frames. The 20-frame
// motion is spread over all of them, which gives a speed of 20 / 40 = 0.5.
TEST(Effect3D, EndFrameStretchesTheMotionOverTheLife) {
    EffectSetBuilder b;
    const int32_t n = b.AddEntry(1);
    EffectModelDef& d = b.AddModel(n);
    d.endMode = EffectEndMode::Frame;
    d.motion = 0;
    d.motionFrames = {20.0f};
    Fx fx(b.Build());
    EffectEvent ev = fx.Event(n);
    ev.length = 30;
    ev.fadeIn = 5;
    ev.fadeOut = 5;
    auto* e = dynamic_cast<Effect3DTask*>(fx.Make(ev));
    ASSERT_EQ(40, e->GetTotalFrames());
    EXPECT_FLOAT_EQ(0.5f, e->GetMotionHolder().speed);
    // Frame 39 ends at motion frame 19.5 with the effect still running; frame 40 reaches 20.0, and
    // the motion and the life end together.
    for (int32_t f = 1; f <= 39; ++f) {
        fx.Frame();
        ASSERT_FLOAT_EQ(0.5f * float(f), e->GetMotionFrame()) << "frame " << f;
        ASSERT_TRUE(e->IsRunning());
    }
    fx.Frame();
    EXPECT_FLOAT_EQ(20.0f, e->GetMotionFrame());
    EXPECT_TRUE(e->IsMotionEnd());
    EXPECT_FALSE(e->IsRunning()) << "stops when elapsed reaches its total";
}

// In Fin mode the motion sets the total, and the fades are taken out of it: 24 - 2 - 2 leaves a
// length of 20. An endless effect reports a length of -1.
TEST(Effect3D, LengthsFromTheDefinition) {
    EffectSetBuilder b;
    Add3D(b, 0);  // 0: ENDSTOP with no length: endless
    const int32_t fin = b.AddEntry(1);
    EffectModelDef& d = b.AddModel(fin);
    d.endMode = EffectEndMode::Fin;
    d.motion = 0;
    d.motionFrames = {24.0f};
    d.fadeIn = 2;
    d.fadeOut = 2;
    Fx fx(b.Build());
    EXPECT_EQ(-1, fx.Make(0)->GetLength());
    IEffect* e = fx.Make(fin);
    EXPECT_EQ(20, e->GetLength());
    EXPECT_EQ(24, e->GetTotalFrames());
}

TEST(Effect3D, ChildrenFollowTheirAttachmentOnALeftFacingParent) {
    EffectSetBuilder b;
    const int32_t parent = b.AddEntry(1);
    EffectModelDef& d = b.AddModel(parent);
    d.endMode = EffectEndMode::Stop;
    // A skeleton of a single bone, so index 0 is valid and the 5 and 9 used below lie outside it.
    d.bones = {m3d::Translation(1, 2, 3)};
    const int32_t child = Add2D(b, 100);
    Fx fx(b.Build());
    EffectEvent pe = fx.Event(parent);
    pe.facing = 0;
    pe.position[0] = 10, pe.position[1] = 20, pe.position[2] = 30;
    auto* p = dynamic_cast<Effect3DTask*>(fx.Make(pe));
    ASSERT_NE(nullptr, p);
    struct Case {
        int32_t type, bone;
        float x, y, z;
    } cases[] = {
        {2, 0, 7, 20, 30},    // parent position, x offset mirrored, y and z offsets unused
        {1, 0, 6, 26, 38},    // bone 0 mirrored with the parent: (9, 22, 33) + (-3, 4, 5)
        {1, 5, -3, 4, 5},     // outside the skeleton: the bone sits at 0
        {0, 0, 50, 50, 50},   // none: left alone
    };
    for (const Case& c : cases) {
        EffectEvent ce = fx.Event(child);
        // Putting the child in the parent's own effect list is what makes the parent its
        // attachment target.
        ce.ownerList = &p->effects;
        ce.attachA = c.type;
        ce.attachC = c.bone;
        ce.offset2[0] = 3, ce.offset2[1] = 4, ce.offset2[2] = 5;
        // A start position that none of the attached cases can produce, so a 50 left over shows
        // that the attachment was not applied.
        ce.position[0] = ce.position[1] = ce.position[2] = 50;
        IEffect* ch = fx.Make(ce);
        fx.Frame();
        fx.Frame();
        float x, y, z;
        ch->GetPosition(&x, &y, &z);
        EXPECT_FLOAT_EQ(c.x, x) << "type " << c.type << " bone " << c.bone;
        EXPECT_FLOAT_EQ(c.y, y) << "type " << c.type << " bone " << c.bone;
        EXPECT_FLOAT_EQ(c.z, z) << "type " << c.type << " bone " << c.bone;
        // Ends this child so that the next case does not run beside it in the parent's list.
        ch->Stop();
    }
    // A bone outside the skeleton fills the matrix with identity values, a scale of 1 and no x
    // translation, and does not leave m unset.
    float m[16];
    p->GetBoneMatrix(9, m);
    EXPECT_FLOAT_EQ(1.0f, m[0]);
    EXPECT_FLOAT_EQ(0.0f, m[12]);
}

// The mesh argument is an index from 0 up or a negative command word. -1 reaches parts that were
// not named, -2 leaves part 0 shown although the value passed is 0, and -3 hides the effect as a
// whole.
TEST(Effect3D, MeshDisplayWords) {
    EffectSetBuilder b;
    const int32_t n = Add3D(b, 50);
    b.Entry(n).models[0].partCount = 3;
    Fx fx(b.Build());
    auto* e = dynamic_cast<Effect3DTask*>(fx.Make(n));
    EffectModel& m = *e->GetModel();
    e->SetMeshDisplay(1, 0);
    EXPECT_EQ(0, m.Part(1)->display);
    e->SetMeshDisplay(-1, 0);
    EXPECT_EQ(0, m.Part(2)->display);
    e->SetMeshDisplay(-2, 0);
    EXPECT_EQ(1, m.Part(0)->display);
    e->SetMeshDisplay(7, 0);  // past the last part: nothing
    e->SetMeshDisplay(-3, 0);
    EXPECT_FALSE(e->IsVisible());
    // An alpha above the range reads back as 1, here through part index -1, which also covers part
    // 2.
    m.SetPartAlpha(2.0f, -1);
    EXPECT_FLOAT_EQ(1.0f, m.Part(2)->alpha);
}

TEST(Effect2D, DamageNumbersReadLeftToRightForEitherFacing) {
    // Must come before Make, which is expected to build a DamageFontGroup for entry 16.
    RegisterDamageNumbers();
    EffectSetBuilder b;
    // Entries 0 to 15 are only fillers that bring the damage entry to index 16.
    for (int32_t i = 0; i <= 16; ++i) b.AddEntry(0);
    EffectSpriteDef& d = b.AddSprite(16, "16");
    for (int k = 0; k < 10; ++k) d.steps.push_back(EffectSetBuilder::Step(1000, 20, 30));
    auto set = b.Build();
    for (int32_t facing : {0, 1}) {
        Fx fx(set, 15);
        EffectEvent ev = fx.Event(16);
        ev.facing = facing;
        ev.position[0] = 300.0f;
        ev.exParam[0] = 25.0f;
        auto* group = dynamic_cast<DamageFontGroup*>(fx.Make(ev));
        ASSERT_NE(nullptr, group);
        fx.Frame();
        // The group does not hold the digits itself: they are the parts of a row effect linked to
        // it, read here after the first frame.
        auto* row = dynamic_cast<EffectTaskGroup*>(group->GetLinkedEffect());
        ASSERT_NE(nullptr, row);
        ASSERT_EQ(2, row->GetPartCount());
        float x[2];
        for (int32_t j = 0; j < 2; ++j) {
            auto* digit = dynamic_cast<DamageFontEffect*>(row->GetPart(j)->AsTask());
            ASSERT_NE(nullptr, digit);
            EXPECT_FALSE(digit->MirrorsScale() || digit->MirrorsOffset() || digit->MirrorsScreenX() ||
                         digit->MirrorsRotation())
                << "facing " << facing;
            EXPECT_GT(digit->GetSprite()->GetScaleX(), 0.0f) << "facing " << facing;
            // Part 0 is the units digit. For 25 that is the 5, so x[0] must be the larger value.
            x[j] = digit->GetSprite()->GetX();
        }
        EXPECT_GT(x[0], x[1]) << "the units digit right of the tens, facing " << facing;
    }
}

// A 3D effect whose attack lands pauses for the hit's stun like a fighter:
// its life stands still for that many frames, an attached child with it;
// an effect made not to take hit stop runs on; a negative stun is no pause.
TEST(Effect3D, ALandedAttackPausesTheEffectForTheHitsStun) {
    struct Case {
        int32_t takesHitStop, stun, expectPause;
    } cases[] = {{1, 6, 6}, {0, 6, 0}, {1, -4, 0}, {1, 0, 0}};
    for (const Case& c : cases) {
        EffectSetBuilder b;
        const int32_t n = Add3D(b, 50);
        const int32_t child = Add2D(b, 50);
        Fx fx(b.Build());
        EffectEvent ev = fx.Event(n);
        ev.extraA = c.takesHitStop;
        auto* e = dynamic_cast<Effect3DTask*>(fx.Make(ev));
        ASSERT_NE(nullptr, e);
        EffectEvent ce = fx.Event(child);
        // Lets the child take hit stop in every case, whatever the parent's own setting is.
        ce.extraA = 1;
        ce.ownerList = &e->effects;
        IEffect* ch = fx.Make(ce);
        ASSERT_NE(nullptr, ch);
        for (int f = 0; f < 3; ++f) fx.Frame();
        const int32_t before = e->GetElapsed(), childBefore = ch->GetElapsed();

        AttackRecord hit{};
        // Every slot gets the case's stun except index 2, whose 99 would show up in GetHitStop if
        // the wrong slot were read.
        for (int32_t& s : hit.stunFrames) s = c.stun;
        hit.stunFrames[2] = 99;  // a guarded hit's value: not the landed pause
        e->actionFlag.Set(0x20);
        EXPECT_EQ(0, e->OnAttackLanded(&hit, nullptr, fx.owner.get()));
        EXPECT_FALSE(e->actionFlag.Test(0x20)) << "the attack is spent";
        EXPECT_EQ(1, e->GetHitCount());
        EXPECT_EQ(1, e->landedHit.valid);
        EXPECT_EQ(c.expectPause, e->GetHitStop()) << "takes " << c.takesHitStop << " stun " << c.stun;

        // The child's pause depends on the stun alone. In the case {0, 6, 0} the parent runs on
        // while the child still stands for 6 frames.
        const int32_t childPause = c.stun > 0 ? c.stun : 0;
        EXPECT_EQ(childPause, ch->GetHitStop()) << "the attached child, stun " << c.stun;

        // Longer than the longest pause, so the effect is also seen to resume: with a stun of 6,
        // elapsed grows by 8 - 6 = 2. The life of 50 is not used up within the test.
        constexpr int32_t kFrames = 8;
        for (int f = 0; f < kFrames; ++f) fx.Frame();
        EXPECT_EQ(before + kFrames - c.expectPause, e->GetElapsed()) << "takes " << c.takesHitStop << " stun " << c.stun;
        EXPECT_EQ(childBefore + kFrames - childPause, ch->GetElapsed()) << "the child, stun " << c.stun;
    }
}
