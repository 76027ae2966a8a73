// The opponent memory: use counts, learned stretches and lengths, the
// prediction of the next active frame, the pool's limits, and a guard held
// on what was learned.
#include <climits>

#include "CpuTestUtil.h"
#include "actor/CollisionSet.h"

namespace {

using cputest::CpuTest;

// An opponent whose attack ID, attacking flag and attack collision the test
// sets frame by frame.
class Attacker : public PlayerTask {
public:
    Attacker() : PlayerTask(4, nullptr, nullptr, 0) {}
    // The collision exists only while the attacker is active, so memory never sees one during
    // startup or recovery.
    const CCollision* GetAttackCollision() override { return active ? &collision_ : nullptr; }
    // Changes ID, collision switch and action flag 0x20 together, so that no frame shows an attack
    // half begun.
    void Set(int32_t id, bool attacking) {
        attackId = id;
        active = attacking;
        actionFlag.Put(0x20, attacking);
    }
    bool active = false;

private:
    CCollision collision_;
};

// Puts an Attacker in the place of the fixture's b and feeds it to the memory frame by frame. Use
// builds whole attacks out of Frame calls, and the tests then read the stored record or the
// prediction. Learned chains take their nodes from the pool, so its InUse count shows whether any
// were left behind.
class MemoryTest : public CpuTest {
protected:
    void SetUp() override {
        CpuTest::SetUp();
        b.reset();
        auto* o = new Attacker();
        // b owns the attacker; opp is only a typed pointer to reach Set, valid as long as b holds
        // this object.
        b.reset(o);
        opp = o;
        Link(*b, *a, 1, 10.0f, 0);
        // The fighter b held before is deleted, so all three of these pointers have to name the
        // new one.
        a->links[0] = a->target = a->opponent = opp;
        pool.Clear();
        memory.SetPool(&pool);
        memory.ResetAll();
    }
    void TearDown() override {
        memory.ResetAll();
        CpuTest::TearDown();
    }
    void Frame(int32_t id, bool attacking) {
        // The frame's state must be in place before Update looks at it.
        opp->Set(id, attacking);
        memory.Update(a.get(), opp);
    }
    // One use of an attack: startup frames, active frames, recovery, then
    // `after` frames of no attack.
    void Use(int32_t id, int startup, int active, int recovery, int after) {
        // Frames count from 1, so a startup of 9 makes frame 10 the first active one. With `after`
        // at 0 no idle frame follows: the next call adds a second stretch if it has the same ID,
        // or cancels this attack if it has another.
        for (int i = 0; i < startup; ++i) Frame(id, false);
        for (int i = 0; i < active; ++i) Frame(id, true);
        for (int i = 0; i < recovery; ++i) Frame(id, false);
        for (int i = 0; i < after; ++i) Frame(-1, false);
    }

    Attacker* opp = nullptr;
    // Declared before memory and therefore destroyed after it, so the pool outlives the memory
    // that uses it.
    cpu::CpuIntervalPool pool;
    cpu::CpuOpponentMemory memory;
};

TEST_F(MemoryTest, UseCountsDecayByOneEvery200QuietFrames) {
    Use(500, 0, 3, 2, 5);
    Use(500, 0, 3, 2, 5);
    Use(500, 0, 1, 0, 0);  // the third use starts now: its timer is full
    EXPECT_EQ(3, memory.UseCount(500));
    EXPECT_EQ(0, memory.UseCount(-1));
    EXPECT_EQ(0, memory.UseCount(501));
    int quiet = 0;
    // `until` is a running total, not a span: wait(200) after wait(199) adds a single frame. The
    // count drops at quiet frames 200, 400 and 600.
    auto wait = [&](int until) {
        for (; quiet < until; ++quiet) Frame(-1, false);
    };
    wait(199);
    EXPECT_EQ(3, memory.UseCount(500));
    wait(200);
    EXPECT_EQ(2, memory.UseCount(500));
    wait(599);
    EXPECT_EQ(1, memory.UseCount(500));
    wait(600);
    EXPECT_EQ(0, memory.UseCount(500));
}

TEST_F(MemoryTest, AFirstUsePredictsNothingAndTheSecondCountsDownToTheActiveFrame) {
    for (int i = 0; i < 10; ++i) {
        Frame(700, false);
        EXPECT_EQ(-1, memory.FramesUntilActive());
        EXPECT_EQ(-1, memory.LearnedId());
    }
    // Startup is 0 because the loop above already supplied ten frames of this same use, which puts
    // the first active frame at 11. The idle frames at the end close the use, and only then is it
    // filed.
    Use(700, 0, 5, 5, 3);
    const cpu::CpuAttackRecord* r = memory.StoredRecord(700);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->filed);
    EXPECT_EQ(1, r->learnedStretches);
    ASSERT_NE(nullptr, r->chain);
    EXPECT_EQ(11, r->chain->start) << "active from the eleventh frame";

    // Starts at the largest value so that the first prediction passes; from then on each must be
    // strictly smaller than the one before.
    int32_t last = INT32_MAX;
    for (int i = 0; i < 10; ++i) {
        Frame(700, false);
        EXPECT_EQ(700, memory.LearnedId());
        EXPECT_EQ(1, memory.LearnedStretches());
        EXPECT_LT(memory.FramesUntilActive(), last) << "frame " << i;
        last = memory.FramesUntilActive();
    }
    Frame(700, true);
    EXPECT_EQ(1, memory.FramesUntilActive()) << "the active frame was foreseen";
    EXPECT_EQ(1, memory.Stretches());
}

TEST_F(MemoryTest, UsesEndingAtDifferentFramesMakeTheLengthUnusable) {
    Use(800, 29, 0, 0, 2);  // ends on its own at frame 30
    const cpu::CpuAttackRecord* r = memory.StoredRecord(800);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(30, r->endFrame);
    EXPECT_EQ(0u, r->flags & 0x2);
    // The record is changed in place, so r shows the second use without another lookup. The
    // differing end sets flag 0x2 but leaves the stored 30 alone.
    Use(800, 33, 0, 0, 2);  // and at 34
    EXPECT_NE(0u, r->flags & 0x2);
    EXPECT_EQ(30, r->endFrame);
    Frame(800, false);
    EXPECT_EQ(INT_MAX, memory.LearnedStretches());
    EXPECT_EQ(-1, memory.FramesUntilActive());
}

TEST_F(MemoryTest, AnOpponentInHitStopAddsNoFrames) {
    for (int i = 0; i < 4; ++i) Frame(900, false);
    const int32_t before = memory.Elapsed();
    // The stop is set and cleared by hand: Elapsed must stand still for all five updates, however
    // small the number is.
    opp->hitStop = 3;
    for (int i = 0; i < 5; ++i) Frame(900, false);
    EXPECT_EQ(before, memory.Elapsed());
    opp->hitStop = 0;
    Frame(900, false);
    EXPECT_EQ(before, memory.Elapsed()) << "the frame after the stop is not counted either";
    Frame(900, false);
    EXPECT_EQ(before + 1, memory.Elapsed());
}

TEST_F(MemoryTest, AFullPoolRefusesNodesWithoutHarm) {
    std::vector<cpu::CpuInterval*> taken;
    for (int i = 0; i < cpu::CpuIntervalPool::kNodes; ++i) taken.push_back(pool.Take());
    for (cpu::CpuInterval* n : taken) ASSERT_NE(nullptr, n);
    EXPECT_EQ(nullptr, pool.Take()) << "the 513th node";
    // A record outside the memory's own storage lets AddPoint be tried alone against the empty
    // pool.
    cpu::CpuAttackRecord r;
    memory.AddPoint(r, 5, 1);
    EXPECT_EQ(nullptr, r.chain);
    // Attacks go on being followed; nothing is learned.
    Use(600, 2, 3, 1, 2);
    Use(600, 2, 3, 1, 2);
    const cpu::CpuAttackRecord* s = memory.StoredRecord(600);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(nullptr, s->chain);
    // These nodes were never chained to a record, so each is given back by clearing its own mark,
    // which is what InUse counts.
    for (cpu::CpuInterval* n : taken) n->inUse = 0;
    EXPECT_EQ(0, pool.InUse());
}

TEST_F(MemoryTest, AStretchAfterAGapIsNotAdded) {
    cpu::CpuAttackRecord r;
    // The arguments are the frame and then the stretch number, counted from 1. Frames 5 and 9 in
    // stretch 1 make it span 5 to 9, and frame 3 later widens it to 3 to 9.
    memory.AddPoint(r, 5, 3);
    EXPECT_EQ(nullptr, r.chain) << "stretches 1 and 2 are missing";
    memory.AddPoint(r, 5, 1);
    memory.AddPoint(r, 9, 1);
    ASSERT_NE(nullptr, r.chain);
    EXPECT_EQ(5, r.chain->start);
    EXPECT_EQ(9, r.chain->end);
    memory.AddPoint(r, 3, 1);  // an earlier start moves the stretch
    EXPECT_EQ(3, r.chain->start);
    EXPECT_EQ(9, r.chain->end);
    // The record is local to the test, so its chain has to be released by hand or its nodes would
    // stay taken.
    pool.Release(r.chain);
    EXPECT_EQ(0, pool.InUse());
}

TEST_F(MemoryTest, AnEarlierFirstStretchReplacesARecordThatVaries) {
    // All three uses last 13 frames (9+2+2, 5+2+6 and 2+2+9), so they differ in where the active
    // stretch lies and not in where the attack ends.
    Use(650, 9, 2, 2, 2);  // active from 10
    Use(650, 5, 2, 6, 2);  // from 6: the uses differ (flag 0x1), folded in
    const cpu::CpuAttackRecord* r = memory.StoredRecord(650);
    ASSERT_NE(nullptr, r);
    EXPECT_NE(0u, r->flags & 0x1);
    // Storing the new chain without releasing the old one would raise this count.
    const int32_t inUse = pool.InUse();
    Use(650, 2, 2, 9, 2);  // from 3: replaces the stored chain
    ASSERT_NE(nullptr, r->chain);
    EXPECT_EQ(3, r->chain->start);
    EXPECT_LE(pool.InUse(), inUse) << "the old chain went back to the pool";
    memory.ResetAll();
    EXPECT_EQ(0, pool.InUse());
}

TEST_F(MemoryTest, AGuardIsHeldThroughTheFramesBeforeAKnownActiveFrame) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
    t.memory.ResetAll();
    // Feeds the memory inside t, which RunAction consults; the fixture's own memory plays no part
    // here.
    auto frame = [&](int32_t id, bool attacking) {
        opp->Set(id, attacking);
        t.memory.Update(a.get(), opp);
    };
    // Unlearned: the guard is dropped at once.
    frame(710, false);
    t.StartReaction(1, -1, 200);
    t.RunAction();
    frame(710, false);
    t.RunAction();
    EXPECT_EQ(-1, t.action) << "nothing known of the attack";
    // With the two startup frames above this makes ten, so attack 710 is learned as active from
    // frame 11.
    for (int i = 0; i < 8; ++i) frame(710, false);
    for (int i = 0; i < 4; ++i) frame(710, true);
    for (int i = 0; i < 3; ++i) frame(-1, false);
    // Learned: held from nine frames before the active frame up to it.
    int held = 0;
    for (int i = 0; i < 10; ++i) {
        frame(710, false);
        if (t.action < 0 && t.memory.FramesUntilActive() >= 1 && t.memory.FramesUntilActive() <= 9)
            t.StartReaction(1, -1, 200);
        if (t.action == 1) {
            t.RunAction();
            EXPECT_EQ(1, t.action) << "frame " << i << " until " << t.memory.FramesUntilActive();
            ++held;
        }
    }
    // Without this the test would pass even if the guard never started, as the check inside the
    // loop would not run.
    EXPECT_GE(held, 8);
    t.memory.ResetAll();
}

TEST_F(MemoryTest, AUseCancelledInAStretchPredictsZeroOnceThatStretchIsPassed) {
    // One use in two calls: startup in frames 1-2, active 3-4, gap 5-7, active 8-9, recovery
    // 10-13, then two idle frames that end it.
    auto twoStretches = [&](int32_t id) {
        Use(id, 2, 2, 3, 0);
        Use(id, 0, 2, 4, 2);
    };
    // The prediction in the gap between the two stretches of a third use.
    auto gapPrediction = [&](int32_t id) {
        for (int i = 0; i < 2; ++i) Frame(id, false);
        for (int i = 0; i < 2; ++i) Frame(id, true);
        Frame(id, false);
        Frame(id, false);
        // Read in frame 6, two frames before the second stretch would begin at 8. The idle frames
        // after it close the use, so the value must be taken first.
        const int32_t until = memory.FramesUntilActive();
        for (int i = 0; i < 8; ++i) Frame(-1, false);
        return until;
    };
    twoStretches(730);
    twoStretches(730);
    EXPECT_GT(gapPrediction(730), 0) << "never cancelled: the second stretch is ahead";

    twoStretches(740);
    Use(740, 2, 2, 1, 0);  // cancelled after its first stretch...
    Use(741, 3, 0, 0, 2);  // ...into another attack
    const cpu::CpuAttackRecord* r = memory.StoredRecord(740);
    ASSERT_NE(nullptr, r);
    EXPECT_NE(0u, r->flags & 0x8);
    ASSERT_NE(nullptr, r->chain);
    EXPECT_NE(0u, r->chain->flags & 0x1) << "the stretch it was cancelled in";
    // 0 is an answer of its own, distinct from the -1 given when nothing usable is known.
    EXPECT_EQ(0, gapPrediction(740));
}

// A projectile of the opponent's side.
class Shot : public CharaTask {
public:
    explicit Shot(bool collision) : CharaTask(100, nullptr, nullptr, 0), hasCollision(collision) {}
    bool IsProjectile() const override { return true; }
    const CCollision* GetAttackCollision() override { return hasCollision ? &collision_ : nullptr; }
    bool hasCollision;

private:
    CCollision collision_;
};

TEST_F(MemoryTest, AFreedEntityAndANewOneInItsPlaceAreTwoEntities) {
    opp->Set(3402, true);
    auto* first = new Shot(false);
    // Side 1 is the opponent's. Update is not handed the shot and has to find it by itself.
    first->side = 1;
    memory.Update(a.get(), opp);
    ASSERT_TRUE(memory.SlotsHold(3402));
    delete first;
    // With the address possibly reused, comparing pointers alone could not tell the two shots
    // apart.
    auto* second = new Shot(false);  // likely at the same address
    second->side = 1;
    // Differs from the default 0, so a write into the first shot's slot would show.
    second->position[0] = 3.0f;
    memory.Update(a.get(), opp);
    const cpu::CpuTrackedObject* o = memory.FirstObject(3402);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(0u, o->entity) << "the first shot is gone";
    EXPECT_EQ(0.0f, o->position[0]) << "and nothing of the second was written into it";
    delete second;
    memory.Update(a.get(), opp);
    EXPECT_FALSE(memory.SlotsHold(3402)) << "the slot was learned and emptied";
    opp->Set(3402, false);
}

TEST_F(CpuTest, StillOrDepartingProjectilesAreNotJumpedOver) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
    Shot shot(true);
    shot.side = 1;
    shot.position[0] = 0.0f;
    shot.actionFlag.Set(0x20);
    shot.attack.flags = 0x104000;
    for (float v : {0.0f, 0.5f}) {  // a is on the left: positive x runs away from it
        shot.velocity[0] = v;
        EXPECT_EQ(0u, t.ProjectileJumpTest()) << "speed " << v;
    }
    // Only the velocity has changed since the loop, so the different answer comes from the speed
    // alone.
    shot.velocity[0] = -0.6f;
    EXPECT_NE(0u, t.ProjectileJumpTest()) << "coming in at a standing fighter's feet";
}

}  // namespace
