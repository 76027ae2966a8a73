// Ground hit reactions: the ordinary reaction chosen by posture and attack,
// the knock-back, and the reaction handlers driven without a script (the
// test stands in for the script's end).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "actor/CharaServices.h"
#include "actor/PlayerTask.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/GameServices.h"
#include "app/BattleState.h"

namespace {

struct Tint {
    int32_t a, b, c;
    float d;
    int32_t priority;
};

// Stands in for the fighter's outer hooks: the overrides count or store the call and do not pass
// it on to the base class, so the tests see what a handler asked for without any model behind it.
class ReactFighter : public PlayerTask {
public:
    using PlayerTask::PlayerTask;
    void SpawnMoveDustEffect() override { ++dust; }
    bool HoldsCurrentAction() override { return hold; }
    void SetModelTint(int32_t a, int32_t b, int32_t c, float d, int32_t p) override {
        tints.push_back({a, b, c, d, p});
    }
    void ClearColorLayer(int32_t n) override { clearedLayers.push_back(n); }

    int32_t dust = 0;
    bool hold = false;
    std::vector<Tint> tints;
    std::vector<int32_t> clearedLayers;
};

class Reactions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PlayerTask::BindMoveActions();
        PlayerTask::BindReactionActions();
    }
    // The global words are put back before the fighter is built, so its constructor cannot see
    // what another test left. Rule switch 0 with mode 7 is the pair under which the sweep test
    // expects no count.
    void SetUp() override {
        CharaChain::Reset();
        GetBattleState() = BattleState{};
        GetGameOptions().rules.ruleSwitch = 0;
        GameStateMode() = 7;
        f = std::make_unique<ReactFighter>(0, nullptr, nullptr, 0);
        f->facing = 1;
        f->comboCounter = &combo;
    }
    void TearDown() override {
        f.reset();
        GetBattleState() = BattleState{};
        GetGameOptions().rules.ruleSwitch = 0;
        GameStateMode() = 7;
    }
    // The reaction as the damage reaction request starts it; its script has
    // not ended and its first frames are over unless a test says otherwise.
    void Go(ActionKey key) {
        // passEnded is lowered after the change, so an end flag from an earlier case cannot finish
        // the new reaction on its first frame. firstFrameCountdown stays as the change leaves it;
        // a test that wants the later frames writes 0 itself.
        f->ChangeAction(key);
        f->scriptState.passEnded = 0;
    }
    void Frame() { f->CallActionHandler(); }
    void FrameEnded() {
        // The end flag is up for exactly one handler call. Left up, it would also be seen by the
        // action the handler has just changed to.
        f->scriptState.passEnded = 1;
        f->CallActionHandler();
        f->scriptState.passEnded = 0;
    }
    // The row's exit handler, as leaving the action runs it.
    void RunExit(ActionKey key) {
        // A row without an exit handler yields null and nothing runs. The handler is looked up by
        // the key given, not by the current action, so it can be run after the fighter has moved
        // on.
        if (CharaHandler exit = f->GetActionExitHandler(key)) (f.get()->*exit)();
    }
    std::string Action() const { return std::string(f->actionKey.Text()); }

    // The fighter keeps a raw pointer to this counter, so it is declared before f and is destroyed
    // after it.
    NullComboCounter combo;
    std::unique_ptr<ReactFighter> f;
};

HitRecord Attack(int32_t level, uint32_t flags) {
    HitRecord h{};
    h.hit.level = level;
    h.hit.flags = flags;
    h.hit.atkParamE = 17;
    h.hit.atkParamF = 23;
    return h;
}

// The number in the name is the clamped level plus one: level 2 gives dg3, -3 is raised to 0 and
// gives dg1, 9 is lowered to 4 and gives dgsit5. Flag 0x40 gives the standing row whatever the
// posture or 0x2 say; otherwise sitting wins, then 0x2 picks the half-sitting row unless 0x4 is
// set too. The length goes with the row chosen: a sitting fighter hit with 0x40 gets dg3 and 17,
// not 23.
TEST_F(Reactions, OrdinaryReactionByPostureFlagsAndLevel) {
    const struct {
        uint32_t flags;
        bool sitting;
        int32_t level;
        const char* name;
        int32_t length;  // 17 from atkParamE, 23 from atkParamF
    } cases[] = {
        {0x0, false, 2, "dg3", 17},
        {0x0, true, 2, "dgsit3", 23},
        {0x2, false, 2, "dghfsit3", 17},
        {0x2 | 0x4, false, 2, "dg3", 17},
        {0x2, true, 2, "dgsit3", 23},  // sitting comes before half-sitting
        {0x40, false, 2, "dg3", 17},
        {0x40, true, 2, "dg3", 17},
        {0x40 | 0x2, false, 2, "dg3", 17},
        {0x0, false, 0, "dg1", 17},
        {0x0, true, 4, "dgsit5", 23},
        {0x2, false, 4, "dghfsit5", 17},
        // Levels outside the table are clamped to its columns.
        {0x0, false, -3, "dg1", 17},
        {0x0, true, 9, "dgsit5", 23},
    };
    for (const auto& c : cases) {
        f->actionFlag.Assign(c.sitting ? FighterBit::Crouching : 0u);
        f->hitReactionLength = -1;
        const ActionKey got = f->GetDamageActionName(Attack(c.level, c.flags));
        EXPECT_EQ(std::string(c.name), std::string(got.Text())) << std::hex << c.flags << " level " << c.level;
        EXPECT_EQ(c.length, f->hitReactionLength) << c.name;
    }
}

TEST_F(Reactions, UnguardedGroundHitRequestsTheOrdinaryReaction) {
    for (const bool sitting : {false, true}) {
        f->actionFlag.Assign(sitting ? FighterBit::Crouching : 0u);
        f->keptRequests[KeptRequest::DamageReaction] = ActionKey{};
        HitRecord h = Attack(2, 0x0);
        f->SelectDamageAction(h, false);
        EXPECT_EQ(sitting ? "dgsit3" : "dg3",
                  std::string(f->keptRequests[KeptRequest::DamageReaction].Text()));
        EXPECT_FALSE(f->actionFlag.Test(FighterBit::Airborne)) << "a ground reaction is no launch";
    }
}

// Facing 1 negates the x component and facing 0 keeps it, so a positive value pushes the fighter
// backwards either way: 0.5 becomes -0.5 or stays 0.5. The third component replaces gravity only
// when it is a positive number of normal size; -1, 0, a value below FLT_MIN and NaN fall back to
// the Gravity14 parameter.
TEST_F(Reactions, KnockbackAwayFromFacingWithGravityOverride) {
    const float base = 0.35f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int32_t facing;
        float vec[3];
        float vx, vy, gravity;
    } cases[] = {
        {1, {0.5f, 1.2f, 0.08f}, -0.5f, 1.2f, 0.08f},
        {0, {0.5f, 1.2f, 0.08f}, 0.5f, 1.2f, 0.08f},
        {1, {0.5f, 1.2f, -1.0f}, -0.5f, 1.2f, base},       // the level default
        {0, {-0.25f, 0.0f, 0.0f}, -0.25f, 0.0f, base},
        {1, {0.0f, 0.7f, FLT_MIN / 2.0f}, -0.0f, 0.7f, base},  // below the normal range
        {1, {0.0f, 0.7f, nan}, -0.0f, 0.7f, base},
    };
    for (const auto& c : cases) {
        f->SetParamF(CharaParam::Gravity14, base);
        f->facing = c.facing;
        // Neither the default 0.35 nor an override, so the check proves that gravity was written
        // even when the default applies.
        f->gravity = 9.0f;
        for (int i = 0; i < 3; ++i) f->reactionVector[i] = c.vec[i];
        f->ApplyKnockback();
        EXPECT_FLOAT_EQ(c.vx, f->velocity[0]) << "facing " << c.facing << " x " << c.vec[0];
        EXPECT_FLOAT_EQ(c.vy, f->velocity[1]);
        EXPECT_FLOAT_EQ(c.gravity, f->gravity) << "override " << c.vec[2];
    }
}

// While the script runs the reaction locks the commands, drops the posture
// bits and slides out; at its end the fighter is back in neutral at once,
// then safe from throws for 5 frames.
TEST_F(Reactions, OrdinaryReactionsEndInNeutralWithThrowProtection) {
    const struct {
        const char* action;
        const char* neutral;
        bool sitting;
    } cases[] = {
        {"dg1", "Stand0", false},      {"dg5", "Stand0", false},   {"dghfsit3", "Stand0", false},
        {"dgsit1", "Sit1", true}, {"dgsit5", "Sit1", true},
    };
    for (const auto& c : cases) {
        f->throwProtection = 0;
        f->facing = 0;
        Go(c.action);
        f->firstFrameCountdown = 0;
        // Assigned after Go and without Crouching, so for the sitting rows it must be the handler
        // that sets the bit.
        f->actionFlag.Assign(FighterBit::InHitReaction | FighterBit::GuardHit | FighterBit::Crouching200 |
                             FighterBit::GuardStance);
        // All bits are on, so the value after the frame shows exactly which ones the handler takes
        // away: 0x40 and 0x80, leaving 0xFFFFFF3F.
        f->enableCommand.Assign(0xFFFFFFFFu);
        f->velocity[0] = 0.5f;
        f->knockVelocityX = -1.0f;
        Frame();
        EXPECT_EQ(c.action, Action());
        EXPECT_EQ(0xFFFFFFFFu, f->ignoreCommand.Get()) << c.action;
        EXPECT_EQ(~uint32_t(0x40 | 0x80), f->enableCommand.Get()) << c.action;
        EXPECT_EQ(c.sitting, f->actionFlag.Test(FighterBit::Crouching) != 0) << c.action;
        EXPECT_EQ(0u, f->actionFlag.Get() & (FighterBit::GuardHit | FighterBit::Crouching200 | FighterBit::GuardStance))
            << c.action;
        EXPECT_FLOAT_EQ(0.4f, f->velocity[0]) << "friction on the velocity";
        EXPECT_FLOAT_EQ(-0.8f, f->knockVelocityX) << "and on the knock-back";
        EXPECT_TRUE(f->CanBeThrown());

        FrameEnded();
        EXPECT_EQ(c.neutral, Action()) << c.action;
        EXPECT_FALSE(f->actionFlag.Test(FighterBit::InHitReaction)) << c.action;
        EXPECT_EQ(0.0f, f->knockVelocityX);
        // EXPECT_EQ accepts -0 as 0, so the sign needs its own check; the sweep test expects -0
        // for facing 1.
        EXPECT_FALSE(std::signbit(f->knockVelocityX)) << "+0 while facing word 0";
        // Each pass checks before LateUpdate counts down, so five checks see the protection and
        // the fifth update ends it.
        for (int frame = 0; frame < 5; ++frame) {
            EXPECT_FALSE(f->CanBeThrown()) << c.action << " protected frame " << frame;
            f->LateUpdate();
        }
        EXPECT_TRUE(f->CanBeThrown()) << c.action;
    }
}

TEST_F(Reactions, HeldReactionStaysAfterItsScriptEnded) {
    f->hold = true;
    for (const char* action : {"dg3", "dghfsit2", "dgsit4", "sdmgwi41"}) {
        Go(action);
        FrameEnded();
        EXPECT_EQ(action, Action());
    }
}

// The two halves differ in firstFrameCountdown: Go leaves it running for the first Frame, and
// writing 0 ends the first frames for the second.
TEST_F(Reactions, FirstFramesOfAStandingReactionResetTheMotionFlags) {
    const uint32_t motionFlags = 0x10000000 | FighterBit::ThrowPrepared | FighterBit::DefenceStance;
    Go("dg2");
    f->actionFlag.Set(motionFlags);
    f->jugglePoints = 3;
    Frame();  // still in the first frames
    EXPECT_EQ(0u, f->actionFlag.Get() & motionFlags);
    EXPECT_EQ(PlayerTask::kJugglePointsFull, f->jugglePoints);
    f->firstFrameCountdown = 0;
    f->actionFlag.Set(motionFlags);
    Frame();
    EXPECT_EQ(motionFlags, f->actionFlag.Get() & motionFlags) << "only during the first frames";
}

// Dust needs three things at once: a frame count divisible by 3, a velocity other than zero in
// either direction, and no hit stop. Frame 3 at 0.5 gives one puff, frame 4 none; frame 0 counts
// as divisible; frame 6 gives none when the fighter stands still or hit stop is 2.
TEST_F(Reactions, DustEveryThirdFrameWhileSlidingAndRunning) {
    const struct {
        const char* action;
        uint32_t frame;
        float vx;
        int32_t hitStop;
        int32_t dust;
    } cases[] = {
        {"dg1", 3, 0.5f, 0, 1},      {"dg1", 4, 0.5f, 0, 0},      {"dg1", 6, 0.0f, 0, 0},
        {"dg1", 6, 0.5f, 2, 0},      {"dgsit2", 0, -0.5f, 0, 1},  {"dgsit2", 5, -0.5f, 0, 0},
        {"dmgspinX", 9, 0.3f, 0, 1}, {"dmgspinX", 9, 0.3f, 1, 0},
    };
    for (const auto& c : cases) {
        Go(c.action);
        f->dust = 0;
        f->actionFrameCount = c.frame;
        f->velocity[0] = c.vx;
        f->hitStop = c.hitStop;
        Frame();
        EXPECT_EQ(c.dust, f->dust) << c.action << " frame " << c.frame << " vx " << c.vx << " stop " << c.hitStop;
    }
}

TEST_F(Reactions, StunEndsOnItsFirstUpdate) {
    f->speed = 0.25f;
    f->pushBack = 2.0f;
    f->velocity[0] = 1.0f;
    Go("dgstun");
    EXPECT_EQ(0u, f->enableCommand.Get());
    Frame();
    EXPECT_EQ("Stand0", Action());
    EXPECT_FLOAT_EQ(1.0f, f->speed);
    EXPECT_EQ(0.0f, f->velocity[0]);
    EXPECT_EQ(0.0f, f->pushBack);
    // The first frames clear both colour layers before the neutral entry
    // clears them again.
    const std::vector<int32_t> firstFrames = f->clearedLayers;
    f->clearedLayers.clear();
    Go("dgstun");
    // Past its first frames the stun adds no clears of its own, so this second run records the
    // neutral entry alone. Putting 1 and 2 in front of that list must give the first run, without
    // the test having to know what neutral clears.
    f->firstFrameCountdown = 0;
    Frame();
    std::vector<int32_t> expected{1, 2};
    expected.insert(expected.end(), f->clearedLayers.begin(), f->clearedLayers.end());
    EXPECT_EQ(expected, firstFrames);

    // A reserved action takes over and the stun does nothing more.
    f->clearedLayers.clear();
    Go("dgstun");
    // Set after Go, while the first frames still run. The empty list below shows that the reserved
    // action is taken before the colour layers would be cleared.
    f->reservedAction = "win1";
    Frame();
    EXPECT_EQ("win1", Action());
    EXPECT_TRUE(f->clearedLayers.empty());
}

TEST_F(Reactions, SpinsEndInTheirFalls) {
    Go("dgspnstd");
    f->actionFlag.Set(FighterBit::InHitReaction);
    Frame();
    EXPECT_EQ("dgspnstd", Action());
    FrameEnded();
    EXPECT_EQ("dgftd", Action());
    EXPECT_FALSE(f->actionFlag.Test(FighterBit::InHitReaction));

    // Set before Go this time, because it is the entry that must drop InHitReaction and
    // 0x10000000; Crouching is checked only after the handler has run.
    f->actionFlag.Assign(FighterBit::InHitReaction | 0x10000000 | FighterBit::Crouching);
    Go("dmgspinX");
    EXPECT_EQ(0u, f->actionFlag.Get() & (FighterBit::InHitReaction | 0x10000000)) << "enter";
    f->knockVelocityX = 2.0f;
    Frame();
    EXPECT_EQ(0.0f, f->knockVelocityX);
    EXPECT_FALSE(f->actionFlag.Test(FighterBit::Crouching));
    EXPECT_EQ(0u, f->enableCommand.Get());
    FrameEnded();
    EXPECT_EQ("dgfonf2d", Action());
    EXPECT_FLOAT_EQ(0.2f, f->velocity[1]);
    EXPECT_TRUE(f->actionFlag.Test(FighterBit::NoJuggle)) << "cannot be hit while falling out";
}

// All rows lock the commands; the columns say what else differs. They do not follow from one
// another: sdmgdw33 ends the hold without resetting the tint, and hdmgdw13 does both but leaves
// the speed alone.
TEST_F(Reactions, ScriptedReactionsLockCommandsAndEndTheirHold) {
    const uint32_t hold = FighterBit::InThrow | FighterBit::ThrowPrepared | FighterBit::Held;
    const struct {
        const char* action;
        bool tint;         // first-frame tint
        bool exitClears;   // the exit ends the hold
        bool exitResetsTint;
        bool exitSpeed;
    } cases[] = {
        {"sdmgdw11", false, false, false, false}, {"sdgdw991", false, false, false, false},
        {"hdmgdw11", false, false, false, false}, {"hdmgdw12", false, false, false, false},
        {"hdmgdw13", false, true, true, false},   {"sdmgdw13", false, true, true, true},
        {"sdgdw993", false, true, true, true},    {"sdmgdw31", false, false, false, false},
        {"sdmgdw32", false, false, false, false}, {"sdmgdw33", false, true, false, false},
        {"hdmgdw23", false, true, true, false},   {"sdmgas11", false, true, false, false},
        {"sdmgas71", false, true, false, false},  {"sdmgdw12", true, false, false, false},
        {"sdgdw992", true, false, false, false},  {"hdmgdw22", true, false, false, false},
        {"hdmgdw21", true, false, false, false},
    };
    for (const auto& c : cases) {
        Go(c.action);
        f->tints.clear();
        f->enableCommand.Assign(0xFFu);
        Frame();  // first frames
        EXPECT_EQ(0xFFFFFFFFu, f->ignoreCommand.Get()) << c.action;
        EXPECT_EQ(0u, f->enableCommand.Get()) << c.action;
        ASSERT_EQ(c.tint ? 1u : 0u, f->tints.size()) << c.action;
        if (c.tint) {
            EXPECT_EQ(2, f->tints[0].a);
            EXPECT_EQ(3, f->tints[0].b);
            EXPECT_EQ(0, f->tints[0].c);
            EXPECT_FLOAT_EQ(1.0f, f->tints[0].d);
        }
        f->firstFrameCountdown = 0;
        Frame();
        EXPECT_EQ(c.tint ? 1u : 0u, f->tints.size()) << c.action << ": only the first frames tint";
        FrameEnded();
        // The Assassin's holds lie the held fighter down once their pass
        // (and the throw's hit at its end) is over; a class may choose
        // another way down. The others' scripts move on, not the handler.
        const bool liesDown = std::string(c.action).rfind("sdmgas", 0) == 0;
        EXPECT_EQ(liesDown ? "downf" : c.action, Action()) << c.action;

        // The hold bits, speed and tint list are set up afresh, so the checks below see the exit's
        // work alone. It runs by the case's name even when the fighter is already in downf.
        f->actionFlag.Set(hold);
        f->speed = 0.5f;
        f->tints.clear();
        RunExit(c.action);
        EXPECT_EQ(c.exitClears ? 0u : hold, f->actionFlag.Get() & hold) << c.action;
        EXPECT_EQ(c.exitResetsTint, !f->tints.empty() && f->tints[0].a == 0 && f->tints[0].c == 0) << c.action;
        EXPECT_FLOAT_EQ(c.exitSpeed ? 1.0f : 0.5f, f->speed) << c.action;
    }
}

TEST_F(Reactions, ThrownReactionIsUnhittableUntilItsExit) {
    Go("hdmgso2");
    f->actionFlag.Set(FighterBit::Crouching | FighterBit::ThrowPrepared);
    Frame();
    EXPECT_EQ(0u, f->enableCommand.Get());
    EXPECT_FALSE(f->actionFlag.Test(FighterBit::Crouching));
    EXPECT_TRUE(f->actionFlag.Test(FighterBit::InThrow));
    EXPECT_TRUE(f->actionFlag.Test(FighterBit::Held));
    RunExit("hdmgso2");
    EXPECT_EQ(0u, f->actionFlag.Get() & (FighterBit::InThrow | FighterBit::ThrowPrepared | FighterBit::Held));
}

// A sweep is counted on entry when the rule switch is 1 or the mode is 8 or 11; switch 0 with mode
// 7 leaves the count at 0.
TEST_F(Reactions, SweepReactionCountsUnderSurvivalRulesAndEndsStanding) {
    const struct {
        int32_t ruleSwitch, mode, count;
    } rules[] = {{0, 7, 0}, {1, 7, 1}, {0, 8, 1}, {0, 11, 1}};
    for (const auto& r : rules) {
        GetGameOptions().rules.ruleSwitch = r.ruleSwitch;
        GameStateMode() = r.mode;
        f->sweepReactionCount = 0;
        f->actionFlag.Assign(FighterBit::Crouching);
        Go("sdmgwi42");
        EXPECT_EQ(r.count, f->sweepReactionCount) << r.ruleSwitch << " mode " << r.mode;
        EXPECT_TRUE(f->actionFlag.Test(FighterBit::InHitReaction) && f->actionFlag.Test(FighterBit::Bit40000000));
    }
    // With 0x40000000 (set on entry) the knock-back stops; without it it slides.
    f->facing = 1;
    // The fighter is still in the reaction the last loop case entered, with the bit from its
    // entry, so the speed of 1 is dropped to zero instead of slowed.
    f->knockVelocityX = 1.0f;
    Frame();
    EXPECT_EQ(0.0f, f->knockVelocityX);
    EXPECT_TRUE(std::signbit(f->knockVelocityX)) << "-0 while facing word 1";
    EXPECT_FALSE(f->actionFlag.Test(FighterBit::Crouching));
    f->actionFlag.Clear(FighterBit::Bit40000000);
    f->knockVelocityX = 1.0f;
    Frame();
    EXPECT_FLOAT_EQ(0.8f, f->knockVelocityX);
    FrameEnded();
    EXPECT_EQ("Stand0", Action());
    f->RunDeferredExit();
    EXPECT_FALSE(f->actionFlag.Test(FighterBit::Bit40000000)) << "exit";
}

}  // namespace
