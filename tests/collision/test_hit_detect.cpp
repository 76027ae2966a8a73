// Hit detection between posed sample fighters, the hit pass over the actor
// chain, push-apart and the stage and screen clamps.
#include <cmath>

#include <gtest/gtest.h>

#include "actor/CharaServices.h"
#include "actor/HitDetect.h"
#include "engine/NextView.h"
#include "tests/collision/FighterFixture.h"

namespace {

// Runs the hit and clamp code on the generated sample fighter, whose motions these numbers index.
// PosedHits calls Intersect directly on two posed fighters. HitPass lets CheckAllHits walk the
// actor chain, choose the pairs and the attack record, and call the handlers; actors are in the
// chain once constructed, and the one built earlier is taken first. The push-apart and clamp tests
// use Mover, whose working position is kept apart from its stored one. The counter-hit word, the
// clamp switches and the bounds view belong to the whole program, so a test that sets one puts it
// back.
enum Motion : uint32_t { kStand = 0, kSit = 2, kHighAttack = 11, kLowAttack = 12 };

TEST(PosedHits, AttackAgainstBody) {
    // The table brackets each limit from both sides: frames 3 and 8 miss where 4 and 7 hit, and a
    // defender at 5.5 is missed where one at 4.6 is hit. The crouching row keeps the same 4.6, so
    // its miss comes from the pose and not from the distance.
    struct Case {
        const char* what;
        uint32_t attackMotion;
        float frame;
        float ax;
        int32_t aFacing;
        uint32_t bodyMotion;
        float bx;
        int32_t bFacing;
        bool hit;
    } cases[] = {
        {"high attack at its active frame", kHighAttack, 5, -5, 1, kStand, 4.0f, 0, true},
        {"first active frame", kHighAttack, 4, -5, 1, kStand, 4.0f, 0, true},
        {"last active frame", kHighAttack, 7, -5, 1, kStand, 4.0f, 0, true},
        {"just out of reach", kHighAttack, 5, -5, 1, kStand, 5.5f, 0, false},
        {"before the attack starts", kHighAttack, 3, -5, 1, kStand, 4.0f, 0, false},
        {"after the attack ended", kHighAttack, 8, -5, 1, kStand, 4.0f, 0, false},
        {"facing away", kHighAttack, 5, -5, 0, kStand, 4.0f, 0, false},
        {"standing defender at 4.6", kHighAttack, 5, -5, 1, kStand, 4.6f, 0, true},
        {"crouching defender at 4.6 ducks it", kHighAttack, 5, -5, 1, kSit, 4.6f, 0, false},
        {"low attack on a standing defender", kLowAttack, 6, -5, 1, kStand, 4.6f, 0, true},
        {"sides swapped", kHighAttack, 5, 5, 0, kStand, -4.0f, 1, true},
        {"a standing motion has no attack", kStand, 5, -5, 1, kStand, 4.0f, 0, false},
    };
    PosedFighter a, b;
    for (const Case& c : cases) {
        a.Pose(c.attackMotion, c.frame, c.ax, c.aFacing);
        b.Pose(c.bodyMotion, 10, c.bx, c.bFacing);
        CollisionContact contact;
        // Pose mirrors the bones for facing 1, but the sphere offsets are mirrored inside
        // Intersect. The two flags must therefore follow the facings given to Pose, or spheres and
        // bones would point to different sides.
        const bool hit = a.Attack()->Intersect(b.Body(), &contact, c.aFacing == 1, c.bFacing == 1, false);
        EXPECT_EQ(c.hit, hit) << c.what;
        if (hit) {
            EXPECT_EQ(static_cast<uint32_t>(fighter::kHand), contact.ownBone) << c.what;
        }
    }
}

TEST(PosedHits, SweptAttackCatchesABodyPassedThrough) {
    PosedFighter a, b;
    b.Pose(kStand, 0, 0.0f, 0);
    // The hand went from x -13 to x 9 in one frame, through the body at 0.
    a.PoseMoving(kHighAttack, 5, -19.0f, 5, 3.0f, 1);
    // At the end of the frame the hand is at 9, already beyond the body, so the test without the
    // sweep finds nothing.
    EXPECT_FALSE(a.Attack()->Intersect(b.Body(), nullptr, true, false, false));
    EXPECT_TRUE(a.Attack()->Intersect(b.Body(), nullptr, true, false, true));
    // Passing above the head misses either way.
    b.Pose(kStand, 0, 0.0f, 0, -20.0f);
    EXPECT_FALSE(a.Attack()->Intersect(b.Body(), nullptr, true, false, true));
}

TEST(PosedHits, FaceKeysFollowTheAttack) {
    PosedFighter a;
    // The face names are packed into integers and compared as whole values. Frame 5 lies within
    // the attack's active frames 4 to 7 and shows the angry face; frames 2 and 9 lie before and
    // after them.
    const CMotionEvent& ev = *a.events[kHighAttack];
    EXPECT_EQ(kit::PackName8("normal"), ev.FindAtFrame(0, 2)->value1);
    EXPECT_EQ(kit::PackName8("angry"), ev.FindAtFrame(0, 5)->value1);
    EXPECT_EQ(kit::PackName8("normal"), ev.FindAtFrame(0, 9)->value1);
}

class HitPass : public ::testing::Test {
protected:
    // The reset leaves only the test's own actors in the chain. The debug word is cleared because
    // CheckAllHits reads it: a value of 3 there makes even a plain hit use the counter record.
    void SetUp() override {
        CharaChain::Reset();
        GetBattleState().debugWords[BattleState::kDebugCounterHit] = 0;
    }
    // gtest runs this even after a failed ASSERT, so the 3 that CounterVariants writes does not
    // reach other tests.
    void TearDown() override { GetBattleState().debugWords[BattleState::kDebugCounterHit] = 0; }

    // An attacker of side 0 in its high attack at x -5, facing +x.
    void Arm(SetActor& actor, PosedFighter& f, float x = -5.0f) {
        // The pose and the actor's own facing and position are separate data and have to agree:
        // the spheres follow the posed skeleton, while the actor's fields describe the same
        // placement to the hit pass. Frame 5 is one of the active frames.
        f.Pose(kHighAttack, 5, x, 1);
        actor.facing = 1;
        actor.position[0] = x;
        actor.actionFlag.Set(ActionBit::AttackActive);
        // The two powers differ so that receivedHit.hit.power tells which of the records was used.
        actor.attack.power = 10;
        actor.counterAttack.power = 20;
    }
    // A standing defender of side 1 at x, facing -x.
    void Stand(SetActor& actor, PosedFighter& f, float x) {
        f.Pose(kStand, 0, x, 0);
        actor.facing = 0;
        actor.position[0] = x;
    }
};

TEST_F(HitPass, OneDefenderUnlessTheAttackGoesOn) {
    PosedFighter fa, f1, f2;
    for (bool goesOn : {false, true}) {
        // Built inside the loop, so each round begins with counters at 0 and the actors of the
        // round before are gone from the chain.
        SetActor a(0, &fa), d1(1, &f1), d2(1, &f2);
        Arm(a, fa);
        Stand(d1, f1, 4.0f);
        // Nearer to the attacker than d1 and also in reach. It still comes second, so the order of
        // the chain decides and not the distance.
        Stand(d2, f2, 3.5f);
        if (goesOn) a.attack.flags = AttackFlag::TestsFurtherActors;
        d2.receivedHit.valid = 1;  // a pending hit from last frame lapses
        CheckAllHits(GetCharaChainHead());
        EXPECT_EQ(1, d1.received);
        EXPECT_EQ(1, d1.wasHit);
        EXPECT_EQ(1, d1.hitThisFrame);
        EXPECT_EQ(&a, d1.receivedHit.other);
        EXPECT_EQ(goesOn ? 1 : 0, d2.received) << (goesOn ? "with" : "without") << " flag 0x200000";
        EXPECT_EQ(goesOn ? 1 : 0, d2.receivedHit.valid);
        EXPECT_EQ(1, a.hitLanded);
        EXPECT_EQ(1, a.hitLandedInAction);
        EXPECT_EQ(1, a.landedHit.valid);
        EXPECT_EQ(nullptr, a.landedHit.other);
        EXPECT_FLOAT_EQ(10.0f, d1.receivedHit.hit.power);
        EXPECT_EQ(0, d1.receivedHit.hit.counterHit);
    }
}

TEST_F(HitPass, CounterVariants) {
    PosedFighter fa, fd;
    {
        SetActor a(0, &fa), d(1, &fd);
        Arm(a, fa);
        Stand(d, fd, 4.0f);
        d.actionFlag.Set(ActionBit::AttackActive);  // attacking with a standing pose: no spheres
        CheckAllHits(GetCharaChainHead());
        EXPECT_FLOAT_EQ(20.0f, d.receivedHit.hit.power) << "the counter record";
        EXPECT_EQ(1, d.receivedHit.hit.counterHit);
    }
    {
        SetActor a(0, &fa), d(1, &fd);
        Arm(a, fa);
        Stand(d, fd, 4.0f);
        // This defender is not attacking, so only the word can bring in the counter record, and
        // its value 3 is stored in counterHit instead of 1.
        GetBattleState().debugWords[BattleState::kDebugCounterHit] = 3;
        CheckAllHits(GetCharaChainHead());
        EXPECT_FLOAT_EQ(20.0f, d.receivedHit.hit.power);
        EXPECT_EQ(3, d.receivedHit.hit.counterHit) << "the battle's counter-hit word";
    }
}

TEST_F(HitPass, OnlyTheFirstAttackerHitsADefender) {
    PosedFighter f1, f2, fd;
    SetActor a1(0, &f1), a2(0, &f2), d(1, &fd);
    Arm(a1, f1);
    // Half a unit nearer than a1, and a hit at this distance is shown in the test with two
    // defenders. It loses by its place in the chain, not by reach.
    Arm(a2, f2, -4.5f);
    Stand(d, fd, 4.0f);
    CheckAllHits(GetCharaChainHead());
    EXPECT_EQ(1, d.received);
    EXPECT_EQ(1, a1.hitLanded);
    EXPECT_EQ(0, a2.hitLanded);
}

// A defender whose hit handler destroys another actor of the chain.
class Destroyer : public SetActor {
public:
    using SetActor::SetActor;
    // The victim goes before the hit is recorded, while CheckAllHits is still walking the chain.
    // The pass must not continue through a pointer it took before this call.
    int32_t OnReceiveHit(const AttackRecord* r, const HitContact* c, CharaTask* a) override {
        victim.reset();
        return SetActor::OnReceiveHit(r, c, a);
    }
    std::unique_ptr<SetActor> victim;
};

TEST_F(HitPass, AnActorDestroyedDuringThePassIsSkipped) {
    PosedFighter fa, f1, f2;
    SetActor a(0, &fa);
    Destroyer d1(1, &f1);
    // Built after d1, so it would be the next defender to be tested.
    d1.victim.reset(new SetActor(1, &f2));
    Arm(a, fa);
    // Without this flag the attack would stop at d1, and the destroyed actor's turn would never
    // come.
    a.attack.flags = AttackFlag::TestsFurtherActors;
    Stand(d1, f1, 4.0f);
    Stand(*d1.victim, f2, 3.5f);
    CheckAllHits(GetCharaChainHead());
    EXPECT_EQ(1, d1.received);
    EXPECT_EQ(nullptr, d1.victim);
    EXPECT_EQ(1, a.hitLanded);
}

TEST_F(HitPass, WhoCannotBeHit) {
    // In this table hit is what the attacker learns and told is whether the defender's handler
    // runs; they differ only in the last row. The flag 0x400 protects a plain defender, but not a
    // projectile against an attack with HitsProjectiles.
    struct Case {
        const char* what;
        int32_t defenderSide;
        uint32_t defenderFlags;
        bool attackerIsPlayer, defenderIsProjectile;
        uint32_t attackFlags;
        bool hit, told;
    } cases[] = {
        {"a plain defender", 1, 0, false, false, 0, true, true},
        {"the same side", 0, 0, false, false, 0, false, false},
        {"unhittable 0x10", 1, 0x10, false, false, 0, false, false},
        {"unhittable 0x40", 1, 0x40, false, false, 0, false, false},
        {"unhittable 0x400", 1, 0x400, false, false, 0, false, false},
        {"unhittable 0x400000", 1, 0x400000, false, false, 0, false, false},
        {"a fighter on a projectile", 1, 0, true, true, 0, false, false},
        {"a fighter that hits projectiles", 1, 0x400, true, true, AttackFlag::HitsProjectiles, true, true},
        {"the defender is not told", 1, 0, false, false, AttackFlag::DefenderNotTold, true, false},
    };
    PosedFighter fa, fd;
    for (const Case& c : cases) {
        SetActor a(0, &fa), d(c.defenderSide, &fd);
        Arm(a, fa);
        Stand(d, fd, 4.0f);
        d.actionFlag.Set(c.defenderFlags);
        a.player = c.attackerIsPlayer;
        d.projectile = c.defenderIsProjectile;
        a.attack.flags = c.attackFlags;
        CheckAllHits(GetCharaChainHead());
        EXPECT_EQ(c.hit ? 1 : 0, a.hitLanded) << c.what;
        EXPECT_EQ(c.told ? 1 : 0, d.received) << c.what;
        // A defender that is not told is not marked as hit this frame either, although the
        // attacker's hitLanded is 1.
        EXPECT_EQ(c.told ? 1 : 0, d.hitThisFrame) << c.what;
    }
}

TEST_F(HitPass, ReachQueries) {
    // These actors have no fighter and so no collision sets: the queries go by position, side and
    // flags alone.
    SetActor near(0), far(0), d(1);
    near.position[0] = 10;
    // FindNearestTarget returns the attack flags of the actor it finds, so 0x2 and 0x4 serve to
    // identify near and far.
    near.attack.flags = 0x2;
    far.position[0] = -16;
    far.attack.flags = 0x4;
    far.actionFlag.Set(ActionBit::AttackActive);
    // With factor 1 the reach of 17 covers far at distance 16. The factor 0.5 below cuts it to
    // 8.5, short of both actors.
    EXPECT_TRUE(IsAnyAttackerInReach(&d, GetCharaChainHead(), 1.0f, false));
    EXPECT_FALSE(IsAnyAttackerInReach(&d, GetCharaChainHead(), 0.5f, false)) << "reach 17 x 0.5 < 10";
    // near is closer but has neither AttackActive nor Bit1 set, so it is passed over.
    EXPECT_EQ(0x4u, FindNearestTarget(&d, GetCharaChainHead(), 1.0f, false));
    near.actionFlag.Set(ActionBit::Bit1);  // prepared, not yet active
    EXPECT_EQ(0x4u, FindNearestTarget(&d, GetCharaChainHead(), 1.0f, false));
    EXPECT_EQ(0x2u, FindNearestTarget(&d, GetCharaChainHead(), 1.0f, true)) << "the nearer prepared one";
    d.side = 0;
    EXPECT_EQ(0u, FindNearestTarget(&d, GetCharaChainHead(), 1.0f, true)) << "same side";
}

// A fighter whose GetPosition answers a working copy, as fighters do while
// the player manager moves them.
class Mover : public CharaTask {
public:
    explicit Mover(float x, int32_t face) : CharaTask(0, nullptr, nullptr, 0) {
        position[0] = work[0] = x;
        facing = face;
        SetParamF(CharaParam::StandHeight, 9);
        // Two standing movers just touch at a distance of 3 + 3 = 6, the figure behind the
        // push-apart cases.
        SetParamF(CharaParam::StandHalfWidth, 3);
        SetParamF(CharaParam::SitHeight, 6);
        SetParamF(CharaParam::SitHalfWidth, 3);
        SetParamF(CharaParam::AirHeight, 6);
        SetParamF(CharaParam::AirHalfWidth, 2);
        SetParamF(CharaParam::AirLift, 2);
    }
    float* GetPosition() override { return work; }
    // Adds up the shifts without moving anyone, so the clamp test can check how far a held
    // opponent would be carried.
    void ShiftHeldOpponent(float dx) override { shifted += dx; }
    float work[3] = {};
    float shifted = 0;
};

TEST(PushApart, Shares) {
    // At -1 and 1 the movers are 2 apart where 6 is needed, so each gives 2 of the overlap of 4.
    // One held at a wall stays put and the other takes all 4: -57 becomes -53. One in hit-stop
    // also stays, but its share is not passed on: the right one goes only to 3 and an overlap of 2
    // remains.
    struct Case {
        const char* what;
        float lx, rx;
        uint32_t lWall, rWall;
        int32_t lHitStop;
        float ly;
        float expectL, expectR;
    } cases[] = {
        {"overlap 4 in the middle", -1, 1, 0, 0, 0, 0, -3, 3},
        {"left one held at the left wall", -59, -57, 0x1, 0, 0, 0, -59, -53},
        {"right one held at the right wall", 57, 59, 0, 0x2, 0, 0, 53, 59},
        {"left one in hit-stop", -1, 1, 0, 0, 5, 0, -1, 3},
        {"apart already", -4, 4, 0, 0, 0, 0, -4, 4},
        {"one far above the other", -1, 1, 0, 0, 0, 20, -1, 1},
    };
    for (const Case& c : cases) {
        Mover l(c.lx, 1), r(c.rx, 0);
        l.stageClampFlag.Set(c.lWall);
        r.stageClampFlag.Set(c.rWall);
        l.hitStop = c.lHitStop;
        l.work[1] = c.ly;
        // The right one is passed first here and the left one first in the tests below: the side
        // comes from the positions, not from the order of the arguments.
        PushApart(&r, &l);
        EXPECT_FLOAT_EQ(c.expectL, l.work[0]) << c.what;
        EXPECT_FLOAT_EQ(c.expectR, r.work[0]) << c.what;
    }
}

TEST(PushApart, SwitchesAndAnchors) {
    {
        Mover l(-1, 1), r(1, 0);
        // Set on one of the two, and neither moves.
        l.actionFlag.Set(ActionBit::NoPushApart);
        PushApart(&l, &r);
        EXPECT_FLOAT_EQ(-1.0f, l.work[0]);
        EXPECT_FLOAT_EQ(1.0f, r.work[0]);
    }
    {
        Mover l(-1, 1), r(1, 0);
        l.xLocked = 1;
        l.lockedX = -7;
        PushApart(&l, &r);
        EXPECT_FLOAT_EQ(-1.0f, l.work[0]) << "an anchored fighter's push goes into the anchor";
        // The anchor takes the share that work[0] would have taken: -7 - 2.
        EXPECT_FLOAT_EQ(-9.0f, l.lockedX);
        EXPECT_FLOAT_EQ(3.0f, r.work[0]);
    }
    {
        // Crouching box: centre offset along the facing.
        Mover l(-1, 1), r(1, 0);
        l.actionFlag.Set(ActionBit::Crouching);
        l.SetParamF(CharaParam::SitCentre, -1);  // the crouching box sits 1 behind
        // The left box is centred at -1 - 1 = -2, which is 3 from the other's centre where 6 is
        // needed.
        PushApart(&l, &r);
        EXPECT_FLOAT_EQ(-2.5f, l.work[0]) << "overlap 3, each moves 1.5";
        EXPECT_FLOAT_EQ(2.5f, r.work[0]);
    }
}

TEST(PushApart, CrossedFightersGoBack) {
    // Stored positions -1 and +1; both walked past each other this frame.
    Mover a(-1, 1), b(1, 0);
    // Each working x less its velocity gives the stored one: 0.5 - 1.5 = -1. By the working values
    // alone a would be right of b and would be pushed out on the wrong side. The expected result
    // is that of movers at -1 and 1, an overlap of 4 shared as 2 each.
    a.work[0] = 0.5f;
    a.velocity[0] = 1.5f;
    b.work[0] = -0.5f;
    b.velocity[0] = -1.5f;
    PushApart(&a, &b);
    EXPECT_FLOAT_EQ(-3.0f, a.work[0]);
    EXPECT_FLOAT_EQ(3.0f, b.work[0]);
}

TEST(StageClamp, Table) {
    // The request bit 0x10 asks for the clamp in x and 0x20 for the one in y. The results are 0x1
    // at the left edge, 0x2 at the right, 0x4 at the ceiling and 0x8 at the floor. The last column
    // is the correction handed to a held opponent: from 65 back to 60 is -5.
    struct Case {
        const char* what;
        float x, y;
        uint32_t request;
        bool off;
        bool locked;
        float expectX, expectY;
        uint32_t bits;
        float shifted;
    } cases[] = {
        {"past the left edge", -65, 5, 0x10, false, false, -60, 5, 0x1, 5},
        {"past the right edge", 65, 5, 0x10, false, false, 60, 5, 0x2, -5},
        {"x 95 held", 95, 5, 0x10, false, false, 60, 5, 0x2, -35},
        {"x 95 without a request", 95, 5, 0, false, false, 95, 5, 0x40, 0},
        {"x -89 without a request", -89, 5, 0, false, false, -89, 5, 0, 0},
        {"x 95 with the clamp off", 95, 5, 0x10, true, false, 95, 5, 0, 0},
        {"inside", 30, 5, 0x30, false, false, 30, 5, 0, 0},
        {"below the floor", 0, -1, 0x20, false, false, 0, 0, 0x8, 0},
        {"above the ceiling", 0, 130, 0x20, false, false, 0, 120, 0x4, 0},
        {"below the floor, no request", 0, -1, 0x10, false, false, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Mover m(c.x, 1);
        m.work[1] = c.y;
        // The leftover bits make the rows that expect 0, such as the one inside the stage, show
        // that ClampToStage clears old results.
        m.stageClampFlag.Set(c.request | 0x1 | 0x40 | 0x8);  // stale results from last frame
        SetStageClampOff(c.off);
        ClampToStage(&m);
        // The switch holds for the whole program, so it goes back straight after the call and does
        // not affect the next row.
        SetStageClampOff(false);
        EXPECT_FLOAT_EQ(c.expectX, m.work[0]) << c.what;
        if (!c.off) {
            EXPECT_FLOAT_EQ(c.expectY, m.work[1]) << c.what;
        }
        const uint32_t results = m.stageClampFlag.Get() & 0x4F;
        if (!c.off) {
            EXPECT_EQ(c.bits, results) << c.what;
        } else {
            // With the clamp off only 0x1, 0x2 and 0x40 are checked as cleared; the mask leaves
            // out the old 0x8.
            EXPECT_EQ(0u, m.stageClampFlag.Get() & 0x43) << c.what;
        }
        EXPECT_FLOAT_EQ(c.shifted, m.shifted) << c.what;
    }
    Mover anchored(-70, 1);
    anchored.xLocked = 1;
    anchored.stageClampFlag.Set(0x10);
    ClampToStage(&anchored);
    // As in PushApart, the correction of an anchored mover goes into lockedX, and the working x
    // stays outside the edge.
    EXPECT_FLOAT_EQ(-60.0f, anchored.lockedX);
    EXPECT_FLOAT_EQ(-70.0f, anchored.work[0]);

    Mover f(10, 1);
    // Measured in the direction faced: from 10 to the right edge is 60 - 10, and after the turn to
    // the left edge 10 + 60.
    EXPECT_FLOAT_EQ(50.0f, GetDistanceToStageEdge(&f));
    f.facing = 0;
    EXPECT_FLOAT_EQ(70.0f, GetDistanceToStageEdge(&f));
}

TEST(ScreenClamp, HoldsTheFighterInsideTheMargins) {
    CNextView view;
    view.eye = {0, 10, -100};
    view.target = {0, 10, 0};
    view.aspect = HitConst::kScreenWidth / HitConst::kScreenHeight;
    view.Apply(true);
    gfx::Viewport vp;
    vp.width = 1280;
    vp.height = 768;
    // Gives the pixel column of a world position through the same view and a viewport of 1280 by
    // 768. The limits can then be stated in pixels: 120 at the left and 1280 - 120 = 1160 at the
    // right.
    auto screenX = [&](const float* p) {
        return m3d::Project({p[0], p[1], p[2]}, vp, view.projection, view.view, m3d::Mat4{}).x;
    };

    SetFighterBoundsView(&view);
    Mover m(-45, 1);
    m.work[1] = 10;
    m.screenClampFlag.Set(0x10);
    ASSERT_LT(screenX(m.work), 120.0f) << "the fixture starts outside the margin";
    UpdateFighterBounds(&m);
    EXPECT_NEAR(120.0f, screenX(m.work), 0.01f);
    EXPECT_EQ(0x1u, m.screenClampFlag.Get() & 0xF);

    Mover r(45, 1);
    r.work[1] = 10;
    r.screenClampFlag.Set(0x10);
    UpdateFighterBounds(&r);
    EXPECT_NEAR(1160.0f, screenX(r.work), 0.01f);
    EXPECT_EQ(0x2u, r.screenClampFlag.Get() & 0xF);

    // The camera moves: the next fighter is held against the new view, to
    // the bit of what projecting back through that view gives.
    view.eye = {20, 12, -90};
    view.target = {20, 12, 0};
    view.Apply(true);
    Mover moved(-30, 1);
    moved.work[1] = 10;
    moved.screenClampFlag.Set(0x10);
    const m3d::Vec3 start = m3d::Project({-30, 10, 0}, vp, view.projection, view.view, m3d::Mat4{});
    // The expected x is found by projecting the start, replacing its column by the margin and
    // projecting back. Height and depth on the screen are kept, so the point returns at the depth
    // it came from.
    const m3d::Vec3 held =
        m3d::Unproject({HitConst::kScreenMarginX, start.y, start.z}, vp, view.projection, view.view, m3d::Mat4{});
    ASSERT_LT(start.x, 120.0f) << "the fixture starts outside the margin";
    UpdateFighterBounds(&moved);
    EXPECT_EQ(held.x, moved.work[0]);
    EXPECT_EQ(0x1u, moved.screenClampFlag.Get() & 0xF);

    Mover free(-45, 1);
    free.work[1] = 10;
    UpdateFighterBounds(&free);
    EXPECT_FLOAT_EQ(-45.0f, free.work[0]) << "no request";

    SetScreenClampOff(true);
    Mover off(-45, 1);
    // A request together with an old result: with the clamp off the position stays, but the old
    // bit must still be cleared.
    off.screenClampFlag.Set(0x10 | 0x1);
    UpdateFighterBounds(&off);
    EXPECT_FLOAT_EQ(-45.0f, off.work[0]);
    EXPECT_EQ(0u, off.screenClampFlag.Get() & 0x3);
    SetScreenClampOff(false);
    // The view is a local of this test, so the pointer to it is dropped before the object goes out
    // of scope.
    SetFighterBoundsView(nullptr);
}

}  // namespace
