// The scripted actor base: the chain, the counter pass, history, links and
// distances, broadcast events and the movement steps.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "ActorTestUtil.h"
#include "actor/HitDetect.h"

using namespace actortest;

namespace {

class Actor : public ActorTest {};

// Actors join the chain in their constructor and leave it in their destructor, so creating and
// resetting them is enough to fill it and to free a node. The vector keeps the 512 alive while the
// extra one is tried.
TEST_F(Actor, ChainHoldsFiveHundredTwelveAndReusesFreedNodes) {
    std::vector<std::unique_ptr<RecordingActor>> actors;
    for (int i = 0; i < 512; ++i) actors.push_back(std::make_unique<RecordingActor>(i));
    EXPECT_EQ(512, CharaChain::Instance().Count());
    RecordingActor extra(999);
    EXPECT_FALSE(extra.IsChained()) << "the 513th actor stays outside";
    extra.freeze = 2;
    TickAllCharaTasks();
    EXPECT_EQ(2, extra.freeze) << "no counter pass for an unchained actor";
    // Frees a node in the middle of the full chain. The actor made next takes the free place but
    // is linked last, so walk order follows age and not the place in storage.
    actors[100].reset();
    RecordingActor late(1000);
    EXPECT_TRUE(late.IsChained());
    EXPECT_EQ(&late, CharaChain::Instance().Last()->actor) << "appended at the end";
}

TEST_F(Actor, ResetWhileActorsLiveLetsThemDieQuietly) {
    auto a = std::make_unique<RecordingActor>(1);
    CharaChain::Reset();
    EXPECT_FALSE(a->IsChained());
    // b has to be built between the chain reset and a's destruction. It then holds a node at the
    // moment a dies, which is the case where a stale link in a could do damage.
    RecordingActor b(2);
    a.reset();
    EXPECT_TRUE(b.IsChained()) << "a's destruction must not unchain the node b now holds";
    EXPECT_EQ(1, CharaChain::Instance().Count());
}

// The pass that brings one counter to zero already lets the next one step. A freeze of 3 therefore
// holds hitStop at 5 for two ticks, and the third tick lowers it to 4. In the same way stunCount
// drops in the seventh tick, together with the last step of hitStop, and the first clear follows
// in that same tick.
TEST_F(Actor, FreezeHoldsHitStopWhichHoldsStun) {
    RecordingActor a;
    a.freeze = 3;
    a.hitStop = 5;
    a.stunCount = 1;
    const int hitStop[] = {5, 5, 4, 3, 2, 1, 0, 0};
    const int stun[] = {1, 1, 1, 1, 1, 1, 0, 0};
    const int clears[] = {0, 0, 0, 0, 0, 0, 1, 2};
    for (int f = 0; f < 8; ++f) {
        TickAllCharaTasks();
        EXPECT_EQ(hitStop[f], a.hitStop) << "frame " << f;
        EXPECT_EQ(stun[f], a.stunCount) << "frame " << f;
        EXPECT_EQ(clears[f], a.stunClears) << "frame " << f << ": runs every free frame";
    }
}

TEST_F(Actor, HistoryNewestFirst) {
    RecordingActor a;
    for (const ActionKey& k : a.actionHistory) EXPECT_EQ(kNotEntryKey, k);
    a.ChangeAction("Stand0");
    a.ChangeAction("FWalk");
    EXPECT_EQ(ActionKey("FWalk"), a.actionHistory[0]);
    EXPECT_EQ(ActionKey("Stand0"), a.actionHistory[1]);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(kNotEntryKey, a.actionHistory[i]);
    EXPECT_EQ(ActionKey("Stand0"), a.prevActionKey);
}

TEST_F(Actor, LinksAndDistances) {
    RecordingActor a(1), b(2), c(3);
    EXPECT_EQ(0.0f, a.GetDistanceTo(nullptr, false));
    a.facing = 0;
    EXPECT_EQ(0, a.GetTargetSide()) << "no target: the facing";
    a.TurnToTarget();
    EXPECT_EQ(0, a.facing);
    // AddLink returns the number of links held afterwards, so a third call still reports 2.
    // GetTarget gives the first link, which stays b.
    EXPECT_EQ(1, a.AddLink(&b));
    EXPECT_EQ(2, a.AddLink(&c));
    EXPECT_EQ(2, a.AddLink(&c)) << "room for two links";
    EXPECT_EQ(&b, a.GetTarget());
    b.position[0] = 10;
    a.TurnToTarget();
    EXPECT_EQ(1, a.facing);
    // Push-box fronts: a at 0 facing +x (half-width 3, centre 0.5), b at 10
    // facing a (half-width 2, centre 0).
    a.SetParamF(CharaParam::StandHalfWidth, 3);
    a.SetParamF(CharaParam::StandCentre, 0.5f);
    b.SetParamF(CharaParam::StandHalfWidth, 2);
    b.AddLink(&a);
    // The front of a is at 0 + 0.5 + 3 = 3.5 and the front of b at 10 - 2 = 8, which leaves 4.5.
    // With true the boxes are ignored and the plain distance of 10 is returned.
    EXPECT_FLOAT_EQ(4.5f, a.GetDistanceTo(&b, false));
    EXPECT_FLOAT_EQ(10.0f, a.GetDistanceTo(&b, true));
    a.actionFlag.Set(ActionBit::Crouching);
    a.SetParamF(CharaParam::SitHalfWidth, 1);
    // The crouching half-width puts a's front at 1, and 8 - 1 = 7. The standing centre of 0.5 no
    // longer counts.
    EXPECT_FLOAT_EQ(7.0f, a.GetDistanceTo(&b, false)) << "the crouching box";
}

TEST_F(Actor, YawAndStops) {
    RecordingActor a;
    EXPECT_FLOAT_EQ(-std::atan2(3.0f, 4.0f), a.GetScaledYawTo(3, 4)) << "negated to the right";
    // The sign of the result comes from the first argument alone. A target behind, at -4, gives
    // the same angle as one at +4.
    EXPECT_FLOAT_EQ(std::atan2(3.0f, 4.0f), a.GetScaledYawTo(-3, -4));
    SetYawScale(0.5f);
    EXPECT_FLOAT_EQ(0.5f * std::atan2(3.0f, 4.0f), a.GetScaledYawTo(-3, 4));
    // The scale is set without naming an actor, so it is shared state. Ending on a value that
    // counts as 1 leaves the scale that the first expectations ran with.
    SetYawScale(7.0f);
    EXPECT_FLOAT_EQ(std::atan2(3.0f, 4.0f), a.GetScaledYawTo(-3, 4)) << "above 1 counts as 1";
    EXPECT_FALSE(a.IsStopped());
    a.freeze = 1;
    EXPECT_TRUE(a.IsStopped());
}

TEST_F(Actor, OwnerChainFindsTheFighter) {
    RecordingActor fighter(1), effect(2), spark(3);
    fighter.player = true;
    effect.owner = &fighter;
    spark.owner = &effect;
    EXPECT_EQ(&fighter, spark.FindPlayerOwner());
    fighter.owner = &spark;  // a loop must not hang the walk
    // With the flag cleared no actor on the ring spark, effect, fighter, spark can end the walk
    // early, so the walk itself has to give up and return null.
    fighter.player = false;
    EXPECT_EQ(nullptr, spark.FindPlayerOwner());
}

// --- events --------------------------------------------------------------------

class Receiver : public RecordingActor {
public:
    using RecordingActor::RecordingActor;
    // Optional hook for tests that act in the middle of a delivery, for example by posting events
    // or destroying other actors.
    std::function<void(const CharaEvent&)> onEvent;
    void OnCharaEvent(const CharaEvent& e) override {
        // The base call records the event first, so events is already up to date when the hook
        // runs.
        RecordingActor::OnCharaEvent(e);
        // Calling an empty std::function throws, so receivers without a hook have to be skipped.
        if (onEvent) onEvent(e);
    }
};

TEST_F(Actor, EventsReachEveryActorInOrder) {
    Receiver a(1), b(2);
    FlushCharaEvents();
    EXPECT_TRUE(a.events.empty()) << "an empty flush calls nobody";
    PostCharaEvent7(3);
    PostCharaEvent9(4, 5);
    std::vector<std::string> order;
    a.onEvent = [&](const CharaEvent& e) { order.push_back(Fmt("a%u", e.type)); };
    b.onEvent = [&](const CharaEvent& e) { order.push_back(Fmt("b%u", e.type)); };
    FlushCharaEvents();
    // One event goes to the whole chain before the next is taken: both actors see 7 before either
    // sees 9.
    EXPECT_EQ((std::vector<std::string>{"a7", "b7", "a9", "b9"}), order);
    // Payload words count from 0, so I(1) is the second argument of PostCharaEvent9(4, 5).
    EXPECT_EQ(5, b.events[1].I(1));
    EXPECT_EQ(0u, GetCharaEventCount());
}

TEST_F(Actor, EventPostedDuringAFlushIsDeliveredInIt) {
    Receiver a(1), b(2);
    b.onEvent = [](const CharaEvent& e) {
        // Answers type 8 alone; without the check the posted 15 would post another 15 on its own
        // delivery.
        if (e.type == 8) PostCharaEvent15(1);
    };
    PostCharaEvent8(1, 2, 3);
    FlushCharaEvents();
    // a was already past its turn for event 8 when b posted, yet it receives 15 as its second
    // event, so the new event gets a full walk from the start of the chain.
    ASSERT_EQ(2u, a.events.size());
    EXPECT_EQ(15u, a.events[1].type);
    EXPECT_EQ(0u, GetCharaEventCount());
}

TEST_F(Actor, LightEventIsImmediate) {
    Receiver a(1);
    const uint32_t w[4] = {1, 2, 3, 4};
    const float v[3] = {0.5f, 1.5f, 2.5f};
    BroadcastCharaEvent(w, v);
    ASSERT_EQ(1u, a.events.size());
    EXPECT_EQ(12u, a.events[0].type);
    // The three floats follow the four integers in the payload, so v[2] is word 4 + 2 = 6.
    EXPECT_EQ(2.5f, a.events[0].F(6));
    EXPECT_EQ(0u, GetCharaEventCount());
}

TEST_F(Actor, QueueIsBoundedEvenAgainstReceiversThatRepost) {
    for (int i = 0; i < kCharaEventQueueSize; ++i) EXPECT_TRUE(PostCharaEvent16());
    EXPECT_FALSE(PostCharaEvent1(1, 0, 0, 0));
    EXPECT_EQ(uint32_t(kCharaEventQueueSize), GetCharaEventCount());
    // Empties the full queue before the receiver exists; otherwise the next flush would deliver
    // the old events as well and spoil the count.
    ClearCharaEvents();
    Receiver a(1);
    int delivered = 0;
    a.onEvent = [&](const CharaEvent&) {
        ++delivered;
        PostCharaEvent17();
    };
    PostCharaEvent17();
    FlushCharaEvents();
    // Each delivery posts a successor, so the flush would not end by itself. The limit covers the
    // whole flush, counting the event posted before it.
    EXPECT_EQ(kCharaEventQueueSize, delivered);
}

TEST_F(Actor, WalksSurviveActorsDyingAndBeingBornMeanwhile) {
    auto a = std::make_unique<Receiver>(1);
    auto b = std::make_unique<Receiver>(2);
    auto c = std::make_unique<Receiver>(3);
    std::unique_ptr<Receiver> born;
    a->onEvent = [&](const CharaEvent&) {
        b.reset();                               // the next actor of the walk dies
        born = std::make_unique<Receiver>(4);    // a new one joins
    };
    PostCharaEvent14();
    FlushCharaEvents();
    // c still gets the event although b, the actor after a, was destroyed while a was being
    // visited.
    EXPECT_EQ(1u, c->events.size());
    EXPECT_TRUE(born->events.empty()) << "actors made during a walk are not visited by it";
    // The hook would run again in the next flush and replace born with a new actor whose event
    // list is empty.
    a->onEvent = nullptr;
    // An actor that deletes itself while it handles an event.
    struct SelfDeleting : CharaTask {
        SelfDeleting() : CharaTask(5, nullptr, nullptr, 0) {}
        void OnCharaEvent(const CharaEvent&) override { delete this; }
    };
    // Left without an owner because the actor deletes itself on the first event; an owning pointer
    // would delete it a second time.
    new SelfDeleting();
    auto last = std::make_unique<Receiver>(6);
    PostCharaEvent14();
    PostCharaEvent14();
    FlushCharaEvents();
    EXPECT_EQ(2u, last->events.size()) << "the walk goes on past the actor that died";
    EXPECT_EQ(2u, born->events.size());
    // The four are a, c, born and last. b and the self-deleting actor have left the chain.
    EXPECT_EQ(4, CharaChain::Instance().Count());
}

// --- movement --------------------------------------------------------------------

TEST_F(Actor, JumpArcRisesPeaksAndLands) {
    RecordingActor a;
    a.velocity[1] = 5.0f;
    a.StepVertical();
    // The position moves by the old velocity before gravity acts: 0 + 5 = 5, then 5 - 0.5 = 4.5.
    EXPECT_EQ(5.0f, a.position[1]);
    EXPECT_EQ(4.5f, a.velocity[1]);
    EXPECT_TRUE(a.jumpFlag.Test(JumpBit::Rising));
    bool sawApex = false, sawLanding = false;
    // The bound of 40 steps makes an arc that does not land fail the expectations below instead of
    // hanging the test.
    for (int f = 0; f < 40 && a.position[1] > 0.0f; ++f) {
        a.StepVertical();
        if (a.jumpFlag.Test(JumpBit::NearApex)) {
            sawApex = true;
            EXPECT_LT(a.velocity[1], 2.0f);
        }
        // Gathered after each step because the phase bits are clear again once the actor is down,
        // so a look after the loop would miss the landing phase.
        sawLanding |= a.jumpFlag.Test(JumpBit::Landing) != 0;
    }
    EXPECT_TRUE(sawApex);
    EXPECT_TRUE(sawLanding);
    EXPECT_EQ(0.0f, a.position[1]);
    EXPECT_EQ(0.0f, a.velocity[1]);
    EXPECT_EQ(0u, a.jumpFlag.Get() & JumpBit::Phases);
    EXPECT_FALSE(a.actionFlag.Test(ActionBit::Airborne)) << "a non-player lands by itself";
}

TEST_F(Actor, VerticalSwitches) {
    RecordingActor a;
    a.velocity[1] = 2.0f;
    a.jumpFlag.Set(JumpBit::NoVertical);
    a.StepVertical();
    EXPECT_EQ(0.0f, a.position[1]);
    EXPECT_EQ(2.0f, a.velocity[1]);
    // Assign replaces the whole flag word and so drops NoVertical; Set would have left both
    // switches on.
    a.jumpFlag.Assign(JumpBit::FreeVertical);
    a.StepVertical();
    EXPECT_EQ(2.0f, a.position[1]);
    EXPECT_EQ(2.0f, a.velocity[1]) << "no gravity";
}

TEST_F(Actor, PushBackDecaysAndSnaps) {
    RecordingActor a;
    a.pushBack = 1.0f;
    a.pushBackDecay = 0.5f;
    // The decay comes before the move, so a push of 1 moves 0.5 in the first step. After 0.0625
    // the next value would be 0.03125, which snaps to 0, and the actor comes to rest at 0.9375.
    const float steps[] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.0f};
    float x = 0.0f;
    for (float s : steps) {
        a.ApplyPushBack();
        x += s;
        EXPECT_FLOAT_EQ(x, a.position[0]);
    }
    RecordingActor b;
    b.pushBack = 1.0f;
    b.pushBackDecay = 0.5f;
    b.actionFlag.Set(ActionBit::Airborne);
    // Both conditions are needed to reach the case: the Airborne bit and a horizontal velocity
    // that is not zero.
    b.velocity[0] = 0.1f;
    b.ApplyPushBack();
    EXPECT_EQ(0.0f, b.position[0]) << "not while airborne and moving";
    EXPECT_EQ(0.5f, b.pushBack) << "but it decays";
}

TEST_F(Actor, SlideAndFrictionHoldDuringStops) {
    RecordingActor a;
    a.slideVelocity = 1.0f;
    a.knockVelocityX = 1.0f;
    a.hitStop = 1;
    a.SlideStep();
    a.ApplyFriction(0.5f, true, true);
    EXPECT_EQ(1.0f, a.slideVelocity);
    EXPECT_EQ(1.0f, a.knockVelocityX);
    a.hitStop = 0;
    a.SlideStep();
    // The slide velocity shrinks first and the move uses the result, so the position is 0.8 and
    // not 1.
    EXPECT_FLOAT_EQ(0.8f, a.slideVelocity);
    EXPECT_FLOAT_EQ(0.8f, a.position[0]);
    a.ApplyFriction(0.5f, true, false);
    EXPECT_FLOAT_EQ(0.5f, a.knockVelocityX);
}

TEST_F(Actor, HorizontalStepAndSetters) {
    RecordingActor a;
    a.facing = 0;
    a.velocity[0] = -1.0f;
    a.accelX = 0.25f;
    a.StepHorizontal();
    EXPECT_EQ(-1.0f, a.position[0]);
    // The move used the old velocity of -1. Facing -x then turns the acceleration of 0.25 into
    // -0.25, which gives -1.25.
    EXPECT_EQ(-1.25f, a.velocity[0]) << "acceleration along the facing";
    a.actionFlag.Set(ActionBit::ForwardStep);
    a.SetParamF(CharaParam::ForwardStepStop, 2.0f);
    a.StepHorizontal();
    EXPECT_EQ(0.0f, a.velocity[0]);
    // The comparison above treats -0 and +0 as equal, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit(a.velocity[0])) << "negative zero facing -x";
    a.actionFlag.Set(ActionBit::NoHorizontalStep);
    const float x = a.position[0];
    a.velocity[0] = 5.0f;
    a.StepHorizontal();
    EXPECT_EQ(x, a.position[0]);

    RecordingActor b;
    b.SetKnockBack(2.0f, false);
    EXPECT_EQ(-2.0f, b.velocity[0]);
    EXPECT_EQ(-2.0f, b.knockVelocityX);
    // Zeroing the record leaves slot 1 as the one knock speed with a value, so a result of -3
    // shows that this slot was read.
    AttackRecord r{};
    r.knockSpeed[1] = 3.0f;
    r.flags = AttackFlag::KeepKnockSpeed;
    b.SetKnockBackFromAttack(r, true);
    EXPECT_EQ(-3.0f, b.velocity[0]);
    // KeepKnockSpeed lets the attack set velocity but leaves knockVelocityX at the -2 from the
    // earlier SetKnockBack.
    EXPECT_EQ(-2.0f, b.knockVelocityX);
    b.facing = 0;
    b.SetPushBack(1.0f, false);
    EXPECT_EQ(-1.0f, b.pushBack);
    b.AddPushBack(1.0f, true);
    EXPECT_EQ(0.0f, b.pushBack);
    b.MoveForward(2.0f);
    EXPECT_EQ(-2.0f, b.position[0]);
    b.pendingX1 = 1.0f;
    b.pendingX2 = 0.5f;
    b.xLocked = 1;
    b.ApplyPendingX();
    EXPECT_EQ(-2.0f, b.position[0]) << "held while anchored";
    b.xLocked = 0;
    b.ApplyPendingX();
    // Both pending amounts apply together along the facing: -2 - (1 + 0.5) = -3.5. The locked call
    // before it had kept them, and this one clears them.
    EXPECT_EQ(-3.5f, b.position[0]);
    EXPECT_EQ(0.0f, b.pendingX1);
}

// --- effect placement -------------------------------------------------------------

TEST_F(Actor, PlacementResolvesBaseOffsetsAndOrientation) {
    RecordingActor a;
    a.facing = 0;
    a.position[0] = 20;
    a.position[1] = 3;
    Script s(InAction("_EffectPosBase(0, 0, 0x3);\n_EffectPos(10, 5, 0, 0x3);\n_Effect(1, 0);\n"
                      "_EffectPosBase(0, 0, 0x8);\n_EffectPos(0, -9, 0, 0x2);\n_Effect(2, 0);\n"
                      "_EffectPosBase(0, 0, 0x11);\n_EffectPos(100, 0, 0, 0x1);\n_Effect(3, 0);\n"
                      "_EffectStack(2);\n_Effect(4, 0);"));
    std::vector<EffectEvent> made;
    struct Catcher : RecordingActor {
        // Set by hand after construction and used in CreateEffect, so it must point at the vector
        // before the script runs.
        std::vector<EffectEvent>* out;
        void CreateEffect(const EffectEvent& e) override { out->push_back(e); }
    } c;
    c.out = &made;
    c.facing = 0;
    c.position[0] = 20;
    c.position[1] = 3;
    c.AttachScript(s.script);
    c.ChangeAction("T");
    c.RunScript();
    ASSERT_EQ(4u, made.size());
    // Facing -x mirrors the x offset: 20 - 10 = 10. Height is not mirrored: 3 + 5 = 8.
    EXPECT_EQ(10.0f, made[0].position[0]);
    EXPECT_EQ(8.0f, made[0].position[1]);
    EXPECT_EQ(0.0f, made[1].position[1]) << "never below the floor";
    float lo, hi;
    GetStageLimits(&lo, &hi);
    // Unclamped, the third effect would land at 20 - 100 = -80. A stage limit above that makes
    // sure the next check really sees the clamp.
    ASSERT_GT(lo, -80.0f);
    EXPECT_EQ(lo, made[2].position[0]) << "clamped after the offsets";
    EXPECT_LT(hi, 1000.0f);
    EXPECT_EQ(0.0f, made[3].position[0]) << "a reset block places at the origin";
    EXPECT_EQ(0, made[3].facing);
    EXPECT_EQ(1.0f, made[3].scale[1]);

    // Orientation from a bone: rows normalised, translation dropped.
    a.boneMatrix[0] = 2;
    a.boneMatrix[5] = 0;  // a degenerate row stays as it is
    a.boneMatrix[12] = 7;
    EffectPlacement p{};
    p.Reset();
    p.orientKind = 1;
    EffectEvent out{};
    a.ResolvePlacement(p, out);
    EXPECT_EQ(1.0f, out.matrix[0]);
    EXPECT_EQ(0.0f, out.matrix[5]);
    // Dividing a row of length zero by its length would give NaN, and that would spread through
    // later matrix products.
    EXPECT_FALSE(std::isnan(out.matrix[5]));
    EXPECT_EQ(0.0f, out.matrix[12]);
    EXPECT_EQ(1.0f, out.matrix[15]);

    // Base type 4: the bone's position moved by position.x along the bone's
    // (1, 0, 0) taken as a point.
    RecordingActor b;
    b.bonePos[0] = 1;
    b.bonePos[1] = 2;
    b.bonePos[2] = 3;
    const float m[16] = {0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1.5f, 0, 1};
    std::memcpy(b.boneMatrix, m, sizeof m);
    EffectPlacement q{};
    q.Reset();
    q.baseType = 4;
    q.baseBone = 7;
    q.offsetFlags = 0x7;
    q.event.position[0] = 2;
    q.event.position[1] = 1;
    b.ResolvePlacement(q, out);
    EXPECT_TRUE(b.Logged("GetBonePosition(7)"));
    EXPECT_FLOAT_EQ(1.0f, out.position[0]);
    // Row 0 plus the translation row takes the point (1, 0, 0) to (0, 2, 0), which counts as the
    // unit direction +y. Times position.x of 2 it lifts the bone's y from 2 to 4, and position.y
    // adds 1. x stays at the bone's 1, since position.x went into the move.
    EXPECT_FLOAT_EQ(2.0f + 2.0f + 1.0f, out.position[1]);
    EXPECT_FLOAT_EQ(3.0f, out.position[2]);
    // Base type 5 without a target uses the origin.
    q.baseType = 5;
    b.ResolvePlacement(q, out);
    EXPECT_EQ(2.0f, out.position[0]);
    EXPECT_EQ(1.0f, out.position[1]);
}

}  // namespace
