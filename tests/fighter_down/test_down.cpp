// Launches, falls, wall hits and knock-downs, driven without a script: the
// test stands in for the script end (passEnded) and the vertical integration
// (height, JumpFlag and contact bits).
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "actor/ActionTable.h"
#include "actor/CharaServices.h"
#include "actor/PlayerTask.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/GameServices.h"
#include "app/BattleState.h"

namespace {

// Counts the EndCombo calls, so a test can tell that a recovery or a knock-out closed the
// opponent's combo.
struct ClosingCombo : NullComboCounter {
    int32_t closed = 0;
    void EndCombo() override { ++closed; }
};

// Records what the actions ask for in order, so sounds.front() is the first sound and
// sounds.back() the latest. A buffered defence is refused here, which keeps a stance from
// replacing the action under test, and holds lets a test keep the fighter in its action at the
// script's end.
class DownFighter : public PlayerTask {
public:
    using PlayerTask::PlayerTask;
    void PlaySECommon(int32_t n) override { sounds.push_back(n); }
    void OnKnockOutHook() override { ++koHooks; }
    void OnFallDownHook() override { ++fallHooks; }
    bool HoldsCurrentAction() override { return holds; }
    bool StartBufferedDefense() override { return false; }

    std::vector<int32_t> sounds;
    int32_t koHooks = 0, fallHooks = 0;
    bool holds = false;
};

// f is the fighter under test and o its opponent; they point at each other with raw pointers while
// the fixture owns both. Loops call SetUp again to get a fresh pair, battle state and combo count
// for a row.
class DownTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The move rows are bound along with the down rows because these tests also follow the
        // fighter into actions such as Stand0 and JumpNV2.
        PlayerTask::BindMoveActions();
        PlayerTask::BindDownActions();
    }
    void SetUp() override {
        CharaChain::Reset();
        GetBattleState() = BattleState{};
        GetGameOptions().rules.ruleSwitch = 0;
        GameStateMode() = 7;
        f = std::make_unique<DownFighter>(0, nullptr, nullptr, 0);
        o = std::make_unique<DownFighter>(1, nullptr, nullptr, 0);
        f->opponent = o.get();
        o->opponent = f.get();
        f->target = o.get();
        o->target = f.get();
        f->side = 0;
        o->side = 1;
        f->facing = 1;
        o->facing = 0;
        opponentCombo = ClosingCombo{};
        // o keeps a pointer to a fixture member; TearDown destroys both fighters while that member
        // is still alive.
        o->comboCounter = &opponentCombo;
    }
    void TearDown() override {
        f.reset();
        o.reset();
        GetBattleState() = BattleState{};
    }
    // The action as a hit or the script starts it; its script has not ended.
    void Go(ActionKey key) {
        f->ChangeAction(key);
        f->scriptState.passEnded = 0;
    }
    // One frame: the deferred exit, then the action's handler.
    void Frame() {
        // A change of action leaves the old action's exit for the next frame, so what an exit
        // clears shows one Frame after the change. Running the exit first also keeps it from
        // undoing what the new action's handler sets.
        f->RunDeferredExit();
        f->CallActionHandler();
    }
    void FrameEnded() {
        // The mark is up for one frame and then lowered, or the action entered in that frame would
        // end on its own first frame.
        f->scriptState.passEnded = 1;
        Frame();
        f->scriptState.passEnded = 0;
    }
    std::string Action() const { return std::string(f->actionKey.Text()); }

    std::unique_ptr<DownFighter> f, o;
    ClosingCombo opponentCombo;
};

TEST_F(DownTest, EveryRowOfTheKnockDownIsBound) {
    for (const char* name : {"dgup", "dguloop", "dgspnup", "dgspnulp", "dgutf", "dgfall", "dgftd", "dgfon",
                             "dgfonf", "dgfonf2d", "dg2side", "dgsidelp", "dgspnslp", "dgsidb", "dgsidpe",
                             "dgbndR2U", "dgbndU2L", "dgbndL2D", "dgbndD2R", "dgbrbr", "downf", "downb", "wakef",
                             "wakeb", "passky", "pasland", "paslandb", "paslandf"}) {
        const ActionTableEntry* row = FindCommonActionEntry(name);
        ASSERT_NE(nullptr, row) << name;
        EXPECT_NE(nullptr, row->update) << name;
    }
}

TEST_F(DownTest, LaunchRecoversAtTheApexOnlyWhenAllowed) {
    // Recovery into passky needs four things at once: branch bit 0x4000, no 0x1000 in the state,
    // the apex bit 0x8 and no stun left. If one of the first two fails at the apex, the fighter
    // drops into dgutf; without the apex, or with a stun of 3, the launch goes on.
    const struct {
        const char* launch;
        uint32_t branch, state;
        bool apex;
        int32_t stun;
        const char* next;
    } cases[] = {
        {"dgup", 0x4000, 0, true, 0, "passky"},      {"dgspnup", 0x4000, 0, true, 0, "passky"},
        {"dguloop", 0x4000, 0, true, 0, "passky"},   {"dgup", 0, 0, true, 0, "dgutf"},
        {"dgup", 0x4000, 0x1000, true, 0, "dgutf"},  {"dgup", 0x4000, 0, false, 0, "dgup"},
        {"dgup", 0x4000, 0, true, 3, "dgup"},
    };
    for (const auto& c : cases) {
        SetUp();
        Go(c.launch);
        f->branchFlag.Assign(c.branch);
        // Assign wipes the airborne bit too, so finding 0x4 after the frame shows that it was set
        // again during the frame.
        f->actionFlag.Assign(c.state);
        f->jumpFlag.Assign(c.apex ? 0x8 : 0);
        f->stunCount = c.stun;
        Frame();
        EXPECT_EQ(c.next, Action()) << c.launch << " " << std::hex << c.branch << " " << c.state;
        EXPECT_TRUE(f->actionFlag.Test(0x4)) << c.launch;
        const bool recovered = std::string(c.next) == "passky";
        EXPECT_EQ(recovered ? 1 : 0, opponentCombo.closed) << c.launch;
        if (c.next != std::string(c.launch)) {
            EXPECT_FALSE(f->branchFlag.Test(0x4000)) << c.launch;
        }
    }
    // The recovered fighter may jump again and ends in the jump's fall.
    SetUp();
    Go("passky");
    f->branchFlag.Assign(0x2000);
    f->knockVelocityX = 2.0f;
    f->airActionMark = 1;
    // Makes the next Frame count as the action's first, where the jump bit, the knock speed and
    // the air mark are reset.
    f->firstFrameCountdown = 1;
    Frame();
    EXPECT_FALSE(f->branchFlag.Test(0x2000));
    EXPECT_EQ(0.0f, f->knockVelocityX);
    EXPECT_EQ(0, f->airActionMark);
    FrameEnded();
    EXPECT_EQ("JumpNV2", Action());
}

TEST_F(DownTest, LaunchEndsItsRiseInTheLoop) {
    for (const char* launch : {"dgup", "dgspnup"}) {
        SetUp();
        Go(launch);
        f->actionFlag.Set(0x80000);
        // The launch is started a second time with 0x80000 set. No Frame lies between this and the
        // check, so the start itself has to clear the bit.
        Go(launch);
        EXPECT_FALSE(f->actionFlag.Test(0x80000)) << launch;
        FrameEnded();
        EXPECT_EQ(std::string(launch) == "dgup" ? "dguloop" : "dgspnulp", Action());
    }
}

// A press of GACHI taken `before` falling frames ahead of the landing.
TEST_F(DownTest, PassiveLandingNeedsAPressLessThanFiveFallingFramesBeforeLanding) {
    // The age of a press is fallCounter minus the value copied when it was taken. With a fall of
    // 12, before 4 copies 8, and 12 - 8 = 4 still lands passively; before 5 copies 7 and misses.
    // State bit 0x1000 rules the passive landing out even for a press 2 frames old.
    const struct {
        int32_t before;  // -1: no press at all
        uint32_t state;
        const char* landing;
    } cases[] = {
        {0, 0, "pasland"}, {1, 0, "pasland"},      {4, 0, "pasland"}, {5, 0, "dgftd"},
        {9, 0, "dgftd"},   {-1, 0, "dgftd"},       {2, 0x1000, "dgftd"},
    };
    constexpr int32_t kFall = 12;
    for (const auto& c : cases) {
        SetUp();
        f->branchFlag.Assign(0x200000);
        f->branchCounterCopy = INT32_MAX;
        f->fallCounter = 0;
        Go("dgutf");
        f->actionFlag.Set(c.state | 0x40);
        f->position[1] = 20.0f;
        Frame();
        EXPECT_TRUE(f->branchFlag.Test(0x8)) << "the branch window opens";
        EXPECT_FALSE(f->branchFlag.Test(0x200000));
        // One Frame has run already, so the loop adds 11 to reach 12, and fallCounter equals i at
        // the top of a pass. A press with before 0 would need i = 12, which the loop does not
        // reach, so it is entered afterwards.
        for (int32_t i = 1; i < kFall; ++i) {
            if (c.before >= 0 && kFall - i == c.before) f->branchCounterCopy = f->fallCounter;
            Frame();
        }
        if (c.before == 0) f->branchCounterCopy = f->fallCounter;
        EXPECT_EQ(kFall, f->fallCounter);
        f->position[1] = 0.0f;
        Frame();
        EXPECT_EQ(c.landing, Action()) << "press " << c.before << " before";
        const bool passive = std::string(c.landing) == "pasland";
        EXPECT_EQ(passive, !f->sounds.empty() && f->sounds.front() == 37) << c.before;
        EXPECT_EQ(passive, !f->actionFlag.Test(0x40)) << c.before;
    }
}

TEST_F(DownTest, FallCountsOnlyFramesInWhichTheFighterMoves) {
    Go("dgfall");
    f->position[1] = 5.0f;
    Frame();
    // Two stopped frames lie between two moving ones, so the counter goes 1, 1, 1, 2.
    f->hitStop = 3;
    Frame();
    Frame();
    f->hitStop = 0;
    Frame();
    EXPECT_EQ(2, f->fallCounter);
}

TEST_F(DownTest, HardFallLiesOnTheBackAndRecordsWhereItWentDown) {
    f->branchCounterCopy = INT32_MAX;  // no press taken
    Go("dgfall");
    f->position[0] = 7.0f;
    f->branchFlag.Set(0x100000);
    Frame();
    EXPECT_EQ("dgftd", Action());
    EXPECT_EQ(1, f->fallHooks);
    EXPECT_EQ(70, f->sounds.back());
    EXPECT_TRUE(f->actionFlag.Test(0x10)) << "cannot be hit once down";
    // Putting the fighter back in the air holds it in dgftd for a frame, so the recorded down
    // position can be read before downb takes over.
    f->actionFlag.Set(0x4);
    Frame();
    EXPECT_EQ(1, f->downPosition.flag);
    EXPECT_EQ(7.0f, f->downPosition.position[0]);
    EXPECT_EQ(7.0f, f->downPosition.copy[0]);
    EXPECT_FALSE(f->branchFlag.Test(0x100000));
    EXPECT_EQ("dgftd", Action()) << "still airborne";
    f->actionFlag.Clear(0x4);
    Frame();
    EXPECT_EQ("downb", Action());
    EXPECT_EQ(1, GetBattleState().settled[0]);
}

TEST_F(DownTest, SideBlownFighterMeetsTheWall) {
    // Wall contact is settled ahead of the script's end. Clear of a wall, dg2side goes on to
    // dgspnslp with 0x10000 and to dgsidelp without it. At a wall, bit 0x4 turns dgsidb into
    // dgsidpe, except from dgspnslp, which goes to dgsidb regardless. dgsidelp clear of a wall
    // keeps running past its script's end.
    const struct {
        const char* action;
        bool wall;
        uint32_t branch;
        const char* next;
    } cases[] = {
        {"dg2side", false, 0, "dgsidelp"}, {"dg2side", false, 0x10000, "dgspnslp"},
        {"dg2side", true, 0, "dgsidb"},    {"dg2side", true, 0x4, "dgsidpe"},
        {"dgsidelp", true, 0, "dgsidb"},   {"dgsidelp", true, 0x4, "dgsidpe"},
        {"dgspnslp", true, 0x4, "dgsidb"}, {"dgsidelp", false, 0x4, "dgsidelp"},
    };
    for (const auto& c : cases) {
        SetUp();
        Go(c.action);
        f->branchFlag.Assign(c.branch);
        if (c.wall) f->stageClampFlag.Assign(0x2);
        FrameEnded();
        EXPECT_EQ(c.next, Action()) << c.action << " wall " << c.wall << " " << std::hex << c.branch;
        EXPECT_EQ(c.wall, !f->sounds.empty() && f->sounds.front() == 25) << c.action;
    }
    // The first frame of the flight sends the fighter away from its facing.
    SetUp();
    Go("dg2side");
    Frame();
    EXPECT_EQ(-3.0f, f->velocity[0]);
    EXPECT_TRUE(f->jumpFlag.Test(0x1));
    EXPECT_TRUE(f->actionFlag.Test(0x10000000));
}

TEST_F(DownTest, PinnedFighterLiesFaceDown) {
    Go("dgsidelp");
    f->branchFlag.Assign(0x4);
    // The contact comes from the screen edge here and not from the stage, and it pins the fighter
    // just as well. It is lifted before the next frame, which runs the flight's exit and stops the
    // fighter.
    f->screenClampFlag.Assign(0x1);
    f->velocity[0] = 2.0f;
    f->velocity[1] = 1.0f;
    Frame();
    ASSERT_EQ("dgsidpe", Action());
    f->screenClampFlag.Assign(0);
    Frame();
    EXPECT_FALSE(f->branchFlag.Test(0x4)) << "the flight's exit ran";
    EXPECT_EQ(0.0f, f->velocity[0]);
    EXPECT_EQ(0.0f, f->velocity[1]);
    EXPECT_TRUE(f->actionFlag.Test(0x10));
    FrameEnded();
    EXPECT_EQ("downf", Action());
    EXPECT_EQ(1, GetBattleState().settled[0]);
}

TEST_F(DownTest, WallBounceSpinsAGroundedReelerElseFallsWithTheBaseGravity) {
    // dmgspinX needs 0x800000, no airborne bit 0x4 and no branch bit 0x2000000, and it leaves the
    // reaction's gravity alone. On the way to dgfon a gravity of -1 or 0 is replaced by the base
    // value 0.4, while a positive 0.7 is kept.
    const struct {
        uint32_t state, branch;
        float gravity;
        const char* next;
        float expectGravity;
    } cases[] = {
        {0x800000, 0, -1.0f, "dmgspinX", -1.0f},
        {0x800000 | 0x4, 0, -1.0f, "dgfon", 0.4f},
        {0x800000, 0x2000000, 0.0f, "dgfon", 0.4f},
        {0, 0, 0.7f, "dgfon", 0.7f},
    };
    for (const auto& c : cases) {
        SetUp();
        f->SetParamF(CharaParam::Gravity14, 0.4f);
        Go("dgsidb");
        f->actionFlag.Assign(c.state);
        f->branchFlag.Assign(c.branch | 0x80000);
        f->reactionVector[2] = c.gravity;
        FrameEnded();
        EXPECT_EQ(c.next, Action()) << std::hex << c.state << " " << c.branch;
        EXPECT_EQ(c.expectGravity, f->reactionVector[2]) << c.next;
        EXPECT_FALSE(f->branchFlag.Test(0x80000 | 0x2000000));
    }
}

TEST_F(DownTest, BouncesReverseUntilTheCountRunsOut) {
    Go("dgbndR2U");
    // A contact costs one bounce: 3 drops to 2 at the floor and to 1 at the wall, stays at 1 in
    // the frame without contact and reaches 0 at the last one, where the fighter falls into dgfon
    // instead of bouncing.
    f->bounceCount = 3;
    f->velocity[0] = 1.0f;
    f->velocity[1] = -2.0f;
    f->stageClampFlag.Assign(0x4 | 0x20);
    Frame();
    EXPECT_EQ(2, f->bounceCount);
    EXPECT_EQ(2.0f, f->velocity[1]) << "floor contact reverses the vertical velocity";
    EXPECT_EQ("dgbndR2U", Action());  // rising, d = -1
    f->stageClampFlag.Assign(0x1 | 0x20);
    Frame();
    EXPECT_EQ(1, f->bounceCount);
    EXPECT_EQ(-1.0f, f->velocity[0]) << "wall contact reverses the horizontal velocity";
    EXPECT_EQ("dgbndD2R", Action());
    f->stageClampFlag.Assign(0x20);
    Frame();
    EXPECT_EQ("dgbndD2R", Action()) << "no contact, bounces left";
    f->stageClampFlag.Assign(0x8 | 0x20);
    Frame();
    EXPECT_EQ(0, f->bounceCount);
    EXPECT_EQ("dgfon", Action());
    EXPECT_FALSE(f->stageClampFlag.Test(0x20));
    EXPECT_FALSE(f->jumpFlag.Test(0x40));

    // The next bounce follows the direction of travel.
    const struct {
        int32_t facing;
        float vx, vy;
        const char* next;
    } dirs[] = {
        {1, 1.0f, 2.0f, "dgbndU2L"},   // floor reverses a rise into a fall
        {1, -1.0f, 2.0f, "dgbndL2D"},
        {0, -1.0f, 2.0f, "dgbndU2L"},
        {1, 1.0f, -2.0f, "dgbndR2U"},
        {1, -1.0f, -2.0f, "dgbndD2R"},
    };
    // The contact flips vy first, and the next bounce is chosen from the flipped value, with vx
    // read relative to the facing: facing 1 with vx 1 and facing 0 with vx -1 both give dgbndU2L.
    // A count of 2 leaves one bounce after the contact, so no row ends in dgfon.
    for (const auto& c : dirs) {
        SetUp();
        Go("dgbndR2U");
        f->facing = c.facing;
        f->bounceCount = 2;
        f->velocity[0] = c.vx;
        f->velocity[1] = c.vy;
        f->screenClampFlag.Assign(0x8);
        Frame();
        EXPECT_EQ(c.next, Action()) << c.facing << " " << c.vx << " " << c.vy;
    }
    // A count the reaction left at 0 or below ends at the first frame.
    SetUp();
    Go("dgbndL2D");
    f->bounceCount = -4;
    Frame();
    EXPECT_EQ("dgfon", Action());
    EXPECT_EQ(-4, f->bounceCount);
}

TEST_F(DownTest, LyingTimerWakesTheFighterWithTheReversalWindow) {
    const struct {
        const char* down;
        int32_t timer;
        const char* wake;
    } cases[] = {{"downf", 3, "wakef"}, {"downb", 3, "wakeb"}, {"downf", 0, "wakef"}, {"downb", 1, "wakeb"}};
    for (const auto& c : cases) {
        SetUp();
        Go(c.down);
        EXPECT_EQ(1, GetBattleState().settled[0]) << c.down;
        f->downTimer = c.timer;
        f->hitStop = 1;
        Frame();
        EXPECT_EQ(c.down, Action()) << "a stopped fighter keeps its time";
        f->hitStop = 0;
        // A timer of 3 lasts through two moving frames and wakes the fighter on the third. Timers
        // 0 and 1 skip the loop and wake it on the first moving frame, so 0 does not mean lying
        // for good.
        for (int32_t i = 1; i < c.timer; ++i) Frame();
        EXPECT_EQ(c.down, Action()) << c.down << " " << c.timer;
        Frame();
        EXPECT_EQ(c.wake, Action()) << c.down << " " << c.timer;
        EXPECT_TRUE(f->actionFlag.Test(0x800));
        Frame();
        EXPECT_EQ(0, GetBattleState().settled[0]) << "the down's exit ran";
        EXPECT_FALSE(f->actionFlag.Test(0x40));
    }
}

TEST_F(DownTest, KnockedOutFighterLiesForGoodAndMarksItsSide) {
    for (const char* down : {"downf", "downb"}) {
        for (int32_t side : {0, 1}) {
            SetUp();
            f->side = side;
            Go(down);
            f->actionFlag.Set(0x1000);
            // A timer of 0 would wake a fighter without 0x1000 on the next frame, so staying down
            // for 200 frames shows that the knock-out overrides it.
            f->downTimer = 0;
            for (int i = 0; i < 200; ++i) Frame();
            EXPECT_EQ(down, Action());
            EXPECT_EQ(1, GetBattleState().settled[side]) << down;
            EXPECT_EQ(1, GetBattleState().winPoseDone[side]) << down << " side " << side;
            EXPECT_EQ(0, GetBattleState().winPoseDone[1 - side]) << down << " side " << side;
            EXPECT_EQ(200, f->koHooks);
            EXPECT_GT(opponentCombo.closed, 0);
        }
    }
}

TEST_F(DownTest, WakeUpIsUnhittableAndOpensDefenceThenReversal) {
    for (const char* wake : {"wakef", "wakeb"}) {
        SetUp();
        Go(wake);
        f->wakeUpCounter = 40;
        // The second start finds a count of 40 and has to reset it, or the windows below would be
        // timed from the earlier wake-up.
        Go(wake);
        EXPECT_EQ(0, f->wakeUpCounter);
        for (int32_t frame = 1; frame <= 24; ++frame) {
            Frame();
            EXPECT_TRUE(f->actionFlag.Test(0x10)) << wake << " frame " << frame;
            // Two command bits open one after the other while the fighter cannot be hit: 0x400 is
            // enabled from frame 17, and 0x8000 is ignored through frame 21 and given back at 22.
            EXPECT_EQ(frame >= 17, f->enableCommand.Test(0x400) != 0) << wake << " frame " << frame;
            EXPECT_EQ(frame < 22, f->ignoreCommand.Test(0x8000) != 0) << wake << " frame " << frame;
        }
        f->holds = true;
        FrameEnded();
        EXPECT_EQ(wake, Action()) << "a held action keeps the fighter";
        f->holds = false;
        FrameEnded();
        EXPECT_EQ("Stand0", Action()) << wake;
        EXPECT_EQ(5, f->throwProtection);
    }
}

TEST_F(DownTest, PassiveLandingStandsUpUnderTheSurvivalRules) {
    GameStateMode() = 8;
    Go("pasland");
    f->firstFrameCountdown = 1;
    f->actionFlag.Set(0x20000000 | 0x10 | 0x100);
    Frame();
    EXPECT_EQ(10, f->flashFrames);
    EXPECT_FALSE(f->actionFlag.Test(0x100));
    FrameEnded();
    EXPECT_EQ("Stand0", Action());
    // The exit is run alone here; a full Frame would also call Stand0's handler, which could then
    // have a part in the cleared bits or in the throw protection of 5.
    f->RunDeferredExit();
    EXPECT_FALSE(f->actionFlag.Test(0x20000000 | 0x10));
    EXPECT_EQ(5, f->throwProtection);
}

}  // namespace
