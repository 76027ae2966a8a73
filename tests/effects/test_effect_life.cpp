// An effect's life frame by frame: delays and holds, fades and phases,
// RequestEnd and Stop in each phase, endless effects, event 17, the request's
// copy, links, BG-off and the action table.
#include <cmath>

#include "EffectTestUtil.h"
#include "effects/EffectTask.h"

using namespace fxtest;

namespace {

// The tests name these entries by index, so a new one belongs at the end. The length given to
// Add2D includes the fades: entry 3 has 20 frames in all, of which 20 - 4 - 6 = 10 are steady.
std::shared_ptr<const EffectSetDesc> LifeSet() {
    EffectSetBuilder b;
    Add2D(b, 10);           // 0: total 10
    Add3D(b, 10);           // 1: total 10
    AddEndless2D(b);        // 2
    Add2D(b, 20, 4, 6);     // 3: fades 4 and 6
    Add2D(b, 30, 0, 0, EffectEntryFlag::BGOff);   // 4
    Add2D(b, 30, 10, 0, EffectEntryFlag::BGOff);  // 5
    Add2D(b, 30, 0, 5, EffectEntryFlag::BGOff);   // 6
    return b.Build();
}

}  // namespace

// The two kinds differ by one frame. A 2D effect stops once elapsed exceeds its total, a 3D effect
// once it equals it, and in both cases the deletion follows one frame later.
TEST(EffectLife, TwoDStopsPastItsTotalAndThreeDOnIt) {
    struct Case {
        int32_t entry, delay;
        int32_t gone;  // frame in which the effect is deleted
    } cases[] = {
        // 2D: runs frames 1..11 (elapsed 1..11), stops at 11, deleted in 12.
        {0, 0, 12},
        // 3D: stops when elapsed reaches 10, deleted in 11.
        {1, 0, 11},
        {0, 3, 15},
        {1, 5, 16},
    };
    for (const Case& c : cases) {
        Fx fx(LifeSet());
        EffectEvent e = fx.Event(c.entry);
        e.delay = c.delay;
        IEffect* eff = fx.Make(e);
        ASSERT_NE(nullptr, eff);
        // The counter holds one more than the requested delay, because the frame that brings it to
        // zero is already the first running frame.
        EXPECT_EQ(c.delay + 1, eff->GetDelay()) << "entry " << c.entry;
        EXPECT_EQ(10, eff->GetTotalFrames());
        for (int f = 1; f <= c.delay; ++f) {
            fx.Frame();
            EXPECT_EQ(0, eff->GetElapsed()) << "waiting, frame " << f;
        }
        fx.Frame();
        EXPECT_EQ(1, eff->GetElapsed()) << "first running frame of entry " << c.entry;
        // Frames already run plus frames still to come. For entry 0 with delay 3 that is 3 + 1 +
        // 11 = 15, for entry 1 with delay 5 it is 5 + 1 + 10 = 16.
        EXPECT_EQ(c.gone, c.delay + 1 + fx.RunUntilGone()) << "entry " << c.entry << " delay " << c.delay;
    }
}

// Hit stop also holds the delay counter, so the two waits add up and do not overlap: 3 held
// frames, then the 2 + 1 of the delay, with elapsed first leaving 0 in frame 6.
TEST(EffectLife, HitStopWhileWaitingAddsFramesAndFreezeSkipsThePausedStep) {
    Fx fx(LifeSet());
    EffectEvent e = fx.Event(0);
    e.delay = 2;
    IEffect* eff = fx.Make(e);
    eff->SetHitStop(3);
    // Held three frames (the counter pass takes the hit stop down), then 3
    // frames of wait.
    int f = 0;
    // The limit of 20 turns an effect that never starts into a failed check instead of a hang.
    while (eff->GetElapsed() == 0 && f < 20) {
        fx.Frame();
        ++f;
    }
    EXPECT_EQ(6, f);
    // A frozen running effect keeps its elapsed count.
    eff->SetFreeze(2);
    const int32_t before = eff->GetElapsed();
    fx.Frame();
    EXPECT_EQ(before, eff->GetElapsed());
    // An effect that ignores hit stop answers 0 and keeps aging.
    fx.Frame();
    // Both freeze frames have passed by now, so the hit stop is the only thing that could still
    // hold the effect.
    eff->SetTakesHitStop(0);
    eff->SetHitStop(5);
    EXPECT_EQ(0, eff->GetHitStop());
    const int32_t now = eff->GetElapsed();
    fx.Frame();
    EXPECT_EQ(now + 1, eff->GetElapsed());
}

// The phases are half-open: fade-in covers elapsed 0 to 3, steady 4 to 13, and the fade-out begins
// at 4 + 10 = 14. The in rate is elapsed / 4, so 2 gives 0.5; the out rate is what remains over 6,
// so 17 gives (20 - 17) / 6 = 0.5.
TEST(EffectLife, PhasesAndRatesOfAFadedEffect) {
    Fx fx(LifeSet());
    auto* eff = dynamic_cast<EffectTaskBase*>(fx.Make(3));
    ASSERT_NE(nullptr, eff);
    ASSERT_EQ(4, eff->GetFadeIn());
    ASSERT_EQ(6, eff->GetFadeOut());
    ASSERT_EQ(10, eff->GetLength());
    struct Row {
        int32_t elapsed;
        bool fadingIn, steady, fadingOut;
        float inRate, outRate;
    } rows[] = {
        {0, true, false, false, 0.0f, 1.0f},  {2, true, false, false, 0.5f, 1.0f},
        {4, false, true, false, 1.0f, 1.0f},  {13, false, true, false, 1.0f, 1.0f},
        {14, false, false, true, 1.0f, 1.0f}, {17, false, false, true, 1.0f, 0.5f},
        {20, false, false, true, 1.0f, 0.0f},
    };
    // The rows must stay in rising order of elapsed, since frames can only move the effect
    // forward. The last row at 20 can still be read because a 2D effect stops past its total, not
    // on it.
    for (const Row& r : rows) {
        while (eff->GetElapsed() < r.elapsed) fx.Frame();
        EXPECT_EQ(r.fadingIn, eff->IsFadingIn()) << "elapsed " << r.elapsed;
        EXPECT_EQ(r.steady, eff->IsSteady()) << "elapsed " << r.elapsed;
        EXPECT_EQ(r.fadingOut, eff->IsFadingOut()) << "elapsed " << r.elapsed;
        EXPECT_FLOAT_EQ(r.inRate, eff->GetFadeInRate()) << "elapsed " << r.elapsed;
        EXPECT_FLOAT_EQ(r.outRate, eff->GetFadeOutRate()) << "elapsed " << r.elapsed;
        EXPECT_FLOAT_EQ(float(r.elapsed) / 20.0f, eff->GetProgress()) << "elapsed " << r.elapsed;
    }
}

// RequestEnd jumps elapsed to the start of the fade-out at 14. From there 7 frames lead to 21,
// past the total of 20, and the eighth deletes the effect. Stop leaves elapsed as it is, skips the
// fade, and the effect is gone one frame later.
TEST(EffectLife, RequestEndAndStopInEachPhase) {
    // Entry 3: fade-in 4, length 10, fade-out 6 (total 20).
    struct Case {
        int32_t atElapsed;  // -1: still waiting
        bool stop;
        int32_t elapsedAfter;  // right after the call
        int32_t framesToGone;
    } cases[] = {
        {-1, false, 14, 8},  // waiting: the fade-out starts with the first frames
        {2, false, 14, 8},   // fade-in
        {8, false, 14, 8},   // steady
        {16, false, 16, 6},  // fading out already: nothing changes
        {-1, true, 0, 1},    {2, true, 2, 1}, {8, true, 8, 1}, {16, true, 16, 1},
    };
    for (const Case& c : cases) {
        Fx fx(LifeSet());
        EffectEvent ev = fx.Event(3);
        ev.delay = 3;
        IEffect* e = fx.Make(ev);
        // A value of -1 runs no frame at all, so the call below meets an effect that is still in
        // its delay.
        if (c.atElapsed >= 0)
            while (e->GetElapsed() < c.atElapsed) fx.Frame();
        if (c.stop) e->Stop();
        else e->RequestEnd();
        EXPECT_EQ(c.elapsedAfter, e->GetElapsed()) << "at " << c.atElapsed << " stop " << c.stop;
        EXPECT_EQ(!c.stop, e->IsRunning());
        // RequestEnd does not cancel the delay. The counter reads 3 + 1 = 4, and one is taken off
        // because its last frame already counts among the 8 of the fade-out, so this case needs 3
        // + 8 = 11 frames.
        const int32_t wait = c.atElapsed < 0 && !c.stop ? e->GetDelay() - 1 : 0;
        EXPECT_EQ(c.framesToGone + wait, fx.RunUntilGone()) << "at " << c.atElapsed << " stop " << c.stop;
    }
}

// Without a length the total reads 0, so progress and fade-out rate must answer 0 and not divide
// by it. The fade-out rate is 0 here even though the effect is not fading, unlike the 1 of an
// effect with a length.
TEST(EffectLife, EndlessEffectEndsOnlyWhenAsked) {
    Fx fx(LifeSet());
    EffectEvent ev = fx.Event(2);
    ev.timeSwitch = 0;  // no length
    auto* e = dynamic_cast<EffectTaskBase*>(fx.Make(ev));
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(-1, e->GetLength());
    EXPECT_EQ(0, e->GetTotalFrames());
    for (int f = 0; f < 300; ++f) {
        fx.Frame();
        ASSERT_TRUE(fx.Alive()) << "frame " << f;
        ASSERT_FALSE(e->IsFadingOut());
        ASSERT_FLOAT_EQ(0.0f, e->GetFadeOutRate());
    }
    EXPECT_FLOAT_EQ(0.0f, e->GetProgress());
    e->RequestEnd();
    // RequestEnd gives the effect a length that ends now. One frame takes elapsed to 301, past the
    // new total of 300, and the next deletes it, hence the 2 below.
    EXPECT_EQ(300, e->GetLength());  // elapsed 300 - fade-in 0
    EXPECT_EQ(2, fx.RunUntilGone());
}

// The event acts like Stop and not like RequestEnd: entry 3 has a fade-out of 6 frames, yet both
// effects are gone one frame later. An endless effect is included because it would not end by
// itself.
TEST(EffectLife, RoundEndEventStopsEveryEffect) {
    Fx fx(LifeSet());
    EffectEvent ev = fx.Event(2);
    ev.timeSwitch = 0;
    fx.Make(ev);
    fx.Make(3);
    fx.Frame();
    ASSERT_EQ(2, fx.owner->effects.Count());
    ASSERT_TRUE(PostCharaEvent17());
    // Posting only queues the event; the effects hear of it when the queue is flushed.
    FlushCharaEvents();
    EXPECT_EQ(1, fx.RunUntilGone());
}

// Facing 0 negates the rotations about y and z and the screen roll, while x stays as given.
// Priority and offset are added, 30 + 2 = 32.
TEST(EffectLife, TheRequestIsCopiedByFacing) {
    Fx fx(LifeSet());
    for (int32_t facing : {0, 1}) {
        EffectEvent ev = fx.Event(3);
        ev.facing = facing;
        ev.rotation[0] = 0.1f, ev.rotation[1] = 0.2f, ev.rotation[2] = 0.3f;
        ev.screenRot = 0.5f;
        // The colour is packed as alpha, red, green, blue from the top byte down: alpha 0x80, red
        // 0xFF, green 0x40, blue 0. Each byte is divided by 255, and alpha is read apart from the
        // colour.
        ev.colour[0] = 0x80FF4000u;
        ev.priGroup = 7;
        ev.priority = 30;
        ev.priOffset = 2;
        ev.side = 1;
        ev.hitParam = 1;
        ev.extraA = 0;
        ev.extraB = 0;
        ev.drawFlag = 1;
        auto* e = dynamic_cast<EffectTaskBase*>(fx.Make(ev));
        const float s = facing ? 1.0f : -1.0f;
        float x, y, z;
        e->GetRotation(&x, &y, &z);
        EXPECT_FLOAT_EQ(0.1f, x);
        EXPECT_FLOAT_EQ(0.2f * s, y);
        EXPECT_FLOAT_EQ(0.3f * s, z);
        // The roll getter returns a sum: 0.5 + 0.3 = 0.8 for facing 1 and -0.8 for facing 0.
        EXPECT_FLOAT_EQ(0.5f * s + 0.3f * s, e->GetRoll()) << "roll plus rotation z";
        EXPECT_FLOAT_EQ(1.0f, e->GetColor0()[0]);
        EXPECT_FLOAT_EQ(float(0x40) / 255.0f, e->GetColor0()[1]);
        EXPECT_FLOAT_EQ(0.0f, e->GetColor0()[2]);
        EXPECT_FLOAT_EQ(float(0x80) / 255.0f, e->GetAlpha0());
        EXPECT_EQ(7, e->GetSubId());
        EXPECT_EQ(32, e->GetDrawPriority());
        EXPECT_EQ(1, e->side);
        EXPECT_TRUE(e->PausesOnStun());
        EXPECT_FALSE(e->TakesHitStop());
        EXPECT_TRUE(e->IgnoresOwnerStun());
        EXPECT_EQ(1, e->actionFlag.Test(0x4000000u));
        EXPECT_EQ(&fx.owner->effects, e->GetOwnerList());
        EXPECT_EQ(3, e->GetEffectIndex());
        EXPECT_EQ(0, e->GetCharaIndex());
    }
}

// Added y rotation takes the opposite sign to the one in the request: facing 1 negates it here,
// while the copy of the request keeps it. z, roll and x velocity are negated for facing 0, so
// GetRoll gives -1 + -1 = -2 there.
TEST(EffectLife, AddRotationRollAndVelocityByFacing) {
    Fx fx(LifeSet());
    struct Case {
        int32_t facing;
        float ry, rz, roll, vx;
    } cases[] = {{0, 1, -1, -1, -1}, {1, -1, 1, 1, 1}};
    for (const Case& c : cases) {
        EffectEvent ev = fx.Event(3);
        ev.facing = c.facing;
        IEffect* e = fx.Make(ev);
        e->AddRotation(0, 1, 1);
        e->AddRoll(1);
        e->AddVelocity(1, 2, 3);
        float x, y, z;
        e->GetRotation(&x, &y, &z);
        EXPECT_FLOAT_EQ(c.ry, y) << "facing " << c.facing;
        EXPECT_FLOAT_EQ(c.rz, z) << "facing " << c.facing;
        EXPECT_FLOAT_EQ(c.roll + c.rz, e->GetRoll());
        e->GetVelocity(&x, &y, &z);
        EXPECT_FLOAT_EQ(c.vx, x);
        EXPECT_FLOAT_EQ(2.0f, y);
        EXPECT_FLOAT_EQ(3.0f, z);
    }
}

// Builds the chain a to b to c. Each link is set in both directions by hand, forward with
// SetLinkedEffect and back with SetLinkedFrom.
TEST(EffectLife, LinkedEffectsMirrorSettersAndRefuseCycles) {
    Fx fx(LifeSet());
    IEffect* a = fx.Make(3);
    IEffect* b = fx.Make(3);
    IEffect* c = fx.Make(3);
    ASSERT_TRUE(a->SetLinkedEffect(b));
    b->SetLinkedFrom(a);
    ASSERT_TRUE(b->SetLinkedEffect(c));
    c->SetLinkedFrom(b);
    EXPECT_FALSE(c->SetLinkedEffect(a)) << "a link closing a cycle";
    EXPECT_FALSE(a->SetLinkedEffect(a));
    // Set on a and read from c, so the position has to pass through both links.
    a->SetPosition(4, 5, 6);
    float x, y, z;
    c->GetPosition(&x, &y, &z);
    EXPECT_FLOAT_EQ(5.0f, y);
    // RequestEnd in the fade-out changes nothing and does not reach b.
    while (a->GetElapsed() < 16) fx.Frame();
    const int32_t be = b->GetElapsed();
    a->RequestEnd();
    EXPECT_EQ(be, b->GetElapsed());
    // Unlike the RequestEnd above, Stop runs down the whole chain and also clears b's link back to
    // a, so b keeps no pointer to an effect about to be deleted.
    a->Stop();
    EXPECT_FALSE(b->IsRunning());
    EXPECT_FALSE(c->IsRunning());
    EXPECT_EQ(nullptr, b->GetLinkedFrom());
    EXPECT_EQ(1, fx.RunUntilGone());
}

// The count is taken after the fade-in and given back when the fade-out starts, each seen one past
// the boundary: fade-in 10 gives 11, and 30 - 5 = 25 gives 26. With no fade-out the count is held
// until the effect is deleted.
TEST(EffectLife, BGOffCountsAtTheFadeAndGivesItBack) {
    struct Case {
        int32_t entry;
        int32_t pushAt;  // elapsed after the frame that takes the count
        int32_t popAt;   // elapsed after the frame that gives it back (-1: at death)
    } cases[] = {{4, 1, -1}, {5, 11, -1}, {6, 1, 26}};
    for (const Case& c : cases) {
        Fx fx(LifeSet());
        auto* e = dynamic_cast<EffectTaskBase*>(fx.Make(c.entry));
        int32_t pushed = -1, popped = -1;
        while (fx.Alive()) {
            fx.Frame();
            // If the count is given back by the deletion itself, e can no longer be asked for its
            // elapsed, so popped keeps its -1.
            if (!fx.Alive()) break;
            if (pushed < 0 && BGOffCounter::Count() == 1) pushed = e->GetElapsed();
            if (pushed >= 0 && popped < 0 && BGOffCounter::Count() == 0) popped = e->GetElapsed();
        }
        EXPECT_EQ(c.pushAt, pushed) << "entry " << c.entry;
        EXPECT_EQ(c.popAt, popped) << "entry " << c.entry;
        EXPECT_EQ(0, BGOffCounter::Count()) << "entry " << c.entry;
    }
}

// Events are posted only when the count leaves 0 or returns to it. The first push posts word 0,
// the second push and the first pop post nothing, and the pop from 1 to 0 posts word 1.
TEST(EffectLife, BGOffEventsOnlyAtTheEdges) {
    // The event queue and the counter are global, so what earlier tests left in them would upset
    // the counts below.
    ClearCharaEvents();
    BGOffCounter::Reset();
    BGOffCounter::Push();
    BGOffCounter::Push();
    BGOffCounter::Pop();
    ASSERT_EQ(1u, GetCharaEventCount());
    EXPECT_EQ(10u, GetCharaEvent(0)->type);
    EXPECT_EQ(0u, GetCharaEvent(0)->words[0]);
    BGOffCounter::Pop();
    ASSERT_EQ(2u, GetCharaEventCount());
    EXPECT_EQ(1u, GetCharaEvent(1)->words[0]);
    // A surplus pop must not take the count below 0, or the next push would no longer be seen as
    // the first.
    BGOffCounter::Pop();  // at 0: nothing
    EXPECT_EQ(2u, GetCharaEventCount());
    EXPECT_EQ(0, BGOffCounter::Count());
    ClearCharaEvents();
}

namespace {
// Counts handler calls through overrides, which shows that the table's member pointers dispatch
// virtually and reach a derived class.
struct StandCounter : EffectTask {
    using EffectTask::EffectTask;
    int stands = 0, hitOvers = 0;
    void OnStandAction() override { ++stands; }
    void OnHitOverAction() override { ++hitOvers; }
};
}  // namespace

TEST(EffectLife, ActionTableNamesTheVirtualHandlers) {
    // The table is sorted before the first lookup by key.
    EffectTaskBase::SortActionTable();
    StandCounter e(nullptr, nullptr, 0);
    for (const char* key : {"Stand3", "DrChrgH", "HitOver"}) {
        // Two of the keys, Stand3 and DrChrgH, lead to the same stand handler, which is why stands
        // ends at 2. A key without an entry gives null, so callers have to check before they call.
        CharaHandler h = e.GetActionHandler(ActionKey{key});
        ASSERT_NE(nullptr, h) << key;
        (e.*h)();
    }
    EXPECT_EQ(2, e.stands);
    EXPECT_EQ(1, e.hitOvers);
    EXPECT_EQ(nullptr, e.GetActionHandler(ActionKey{"Walk0"}));
}
