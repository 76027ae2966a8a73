// Standing, sitting, turning, walking and stepping.
#include <cmath>

#include "tests/fighter_moves/MoveTestUtil.h"

namespace movetest {
namespace {

// Steps the grounded actions through entry, update and exit, and checks the command masks, speeds
// and posture bits they leave. Go changes the action and runs the old exit at once, while a switch
// made inside a handler leaves the old exit for RunDeferredExit; several checks rest on that
// difference. In actionFlag, 0x100 goes with sitting and 0x200 with standing up. Survival rules
// here mean ruleSwitch 1 or mode 8 or 11, and they change throw safety and juggle points.
TEST_F(MovesTest, ReservedActionIsTakenOnlyStandingOrSitting) {
    const struct {
        const char* action;
        bool takes;
    } cases[] = {
        {"Stand0", true}, {"Stand1", true}, {"Sit1", true},   {"SitPtn1", true}, {"SitPtn2", true},
        {"FWalk", false}, {"BWalk", false}, {"FStep", false}, {"BStep", false},  {"TurnL", false},
        {"TurnR", false}, {"TurnSL", false}, {"TurnSR", false}, {"Sit0", false}, {"Sit2", false},
    };
    for (const auto& c : cases) {
        f->reservedAction = ActionKey{};
        Go(c.action);
        // Set only after the entry, so that taking the key is the work of the update that follows.
        f->reservedAction = "win1";
        Frame();
        EXPECT_EQ(c.takes ? "win1" : c.action, Action()) << c.action;
        EXPECT_EQ("win1", std::string(f->reservedAction.Text())) << "the key stays set";
    }
}

TEST_F(MovesTest, SettledWordHoldsBetweenStandEnterAndExit) {
    // Side 1 instead of the fixture's 0, so a handler that wrote the first slot whatever the side
    // would fail the checks.
    f->side = 1;
    for (const char* stand : {"Stand0", "Stand1"}) {
        Go(stand);
        EXPECT_EQ(1, GetBattleState().settled[1]) << stand;
        EXPECT_EQ(0, GetBattleState().settled[0]) << "only the fighter's side";
        Frame();
        EXPECT_EQ(1, GetBattleState().settled[1]) << stand;
        Go("FWalk");
        EXPECT_EQ(0, GetBattleState().settled[1]) << "exit of " << stand;
    }
    // A handler's switch runs the exit later, and the word holds until then.
    Go("Stand0");
    f->SwitchAction("BStep");
    EXPECT_EQ(1, GetBattleState().settled[1]);
    f->RunDeferredExit();
    EXPECT_EQ(0, GetBattleState().settled[1]);
    Go("Sit1");
    EXPECT_EQ(0, GetBattleState().settled[1]) << "sitting is not settled";
}

TEST_F(MovesTest, NeutralEntryResetsTheFighter) {
    const struct {
        const char* action;
        bool sitting;
        uint32_t ignore, enable;
    } cases[] = {
        {"Stand0", false, 0x1, ~uint32_t(0x80 | 0x200 | 0x400)},
        {"Stand1", false, 0x1, ~uint32_t(0x80 | 0x200 | 0x400)},
        {"Sit1", true, 0x8, ~uint32_t(0x40 | 0x200 | 0x400)},
        {"SitPtn2", true, 0x8, ~uint32_t(0x40 | 0x200 | 0x400)},
    };
    const uint32_t cleared = 0x8 | 0x80 | 0x200 | 0x10000 | 0x80000 | 0x1000000 | 0x10000000;
    for (const auto& c : cases) {
        Go("FWalk");
        f->facing = 0;
        f->velocity[0] = -0.5f;
        f->jugglePoints = 3;
        f->risingMark = 2;
        f->neutralAction = 0;
        // The bits the entry has to clear are set beforehand; the standing rows also get the
        // sitting bit, so its removal is tested and not just its absence.
        f->actionFlag.Set(cleared | (c.sitting ? 0 : 0x100));
        f->branchFlag.Assign(0xF00 | 0x1);
        // The counter runs on through the whole table, so only the difference across this one
        // entry is compared.
        const int32_t clears = combo.cleared;
        Go(c.action);
        EXPECT_EQ(10, f->jugglePoints) << c.action;
        EXPECT_EQ(0, f->risingMark) << c.action;
        EXPECT_EQ(0u, f->actionFlag.Get() & cleared) << c.action;
        EXPECT_EQ(c.sitting, f->actionFlag.Test(0x100) != 0) << c.action;
        EXPECT_EQ(0x1u, f->branchFlag.Get()) << "buffered defence directions cleared: " << c.action;
        EXPECT_EQ(c.ignore, f->ignoreCommand.Get()) << c.action;
        EXPECT_EQ(c.enable, f->enableCommand.Get()) << c.action;
        EXPECT_EQ(0.0f, f->velocity[0]) << c.action;
        // EXPECT_EQ treats -0.0f and 0.0f as equal, so the line above cannot see the sign that a
        // facing of 0 gives the stop.
        EXPECT_TRUE(std::signbit(f->velocity[0])) << "stopped with the facing's zero: " << c.action;
        EXPECT_EQ(1, f->neutralAction) << c.action;
        EXPECT_EQ(clears + 1, combo.cleared) << "combo hit count cleared: " << c.action;
        f->facing = 1;
    }
}

TEST_F(MovesTest, ReversedWalkKeepsTheOldSpeedUntilItsFourthFrame) {
    // The same literals as the walk parameters in SetUp, since the speeds are compared exactly.
    // For BWalk to FWalk at facing 1 the speed starts at 0.2 and becomes 0.3; facing 0 mirrors
    // this to -0.2 and -0.3. A heavy walker, or one coming from Stand0, has the new speed at once.
    const float fwd = 0.3f, back = 0.2f;
    const struct {
        const char* from;
        const char* walk;
        bool heavy;
        int32_t facing;
        float start, later;
    } cases[] = {
        {"BWalk", "FWalk", false, 1, back, fwd},   {"BWalk", "FWalk", true, 1, fwd, fwd},
        {"Stand0", "FWalk", false, 1, fwd, fwd},   {"BWalk", "FWalk", false, 0, -back, -fwd},
        {"FWalk", "BWalk", false, 1, -fwd, -back}, {"FWalk", "BWalk", true, 1, -back, -back},
        {"FWalk", "BWalk", false, 0, fwd, back},   {"Stand0", "BWalk", false, 0, back, back},
    };
    for (const auto& c : cases) {
        f->heavy = c.heavy;
        f->facing = c.facing;
        Go(c.from);
        Go(c.walk);
        EXPECT_EQ(c.start, f->velocity[0]) << c.from << " -> " << c.walk;
        for (int i = 0; i < 8; ++i) {
            // Read before the call, so a count advanced by the call cannot shift the expectation;
            // counts 0 to 3 keep the starting speed and 4 brings the walk's own.
            const bool fourthOn = f->actionFrameCount > 3;
            Frame();
            EXPECT_EQ(fourthOn ? c.later : c.start, f->velocity[0])
                << c.from << " -> " << c.walk << " heavy " << c.heavy << " call " << i;
        }
        EXPECT_EQ(c.later, f->velocity[0]) << "reached the own speed";
    }
}

TEST_F(MovesTest, ForwardStepOnlyAJumpCutsItsStart) {
    const uint32_t opened = 0x20 | 0x80 | 0x800 | 0x8000;
    Go("FStep");
    ASSERT_TRUE(f->actionFlag.Test(0x4000)) << "step start";
    // Zeroed by hand so that the 1 seen after 0x4000 is cleared has to come from the update.
    f->neutralAction = 0;
    Frame();
    EXPECT_EQ(0u, f->ignoreCommand.Get() & 0x10) << "a jump may cut the step";
    EXPECT_EQ(opened, f->ignoreCommand.Get() & opened) << "attacks, throw, defence, specials wait";
    EXPECT_EQ(0, f->neutralAction);
    f->actionFlag.Clear(0x4000);  // the step's script ends its start
    Frame();
    EXPECT_EQ(0u, f->ignoreCommand.Get() & (opened | 0x10));
    EXPECT_EQ(1, f->neutralAction);
    FrameEnded();
    EXPECT_EQ("Stand0", Action());
}

TEST_F(MovesTest, StepDustEveryThirdFrameAndOnTheBackStepsEnd) {
    // Frame counts seen by the calls after a change: 0, 0, 1, 2, 3, 4, 5, then
    // 6 on the script's last frame; dust on 0, 0, 3 and 6.
    const struct {
        const char* step;
        int32_t hitStop;
        bool airborne;
        int32_t dust;
    } cases[] = {
        {"FStep", 0, false, 4}, {"FStep", 1, false, 0}, {"FStep", 0, true, 0},
        {"BStep", 0, false, 5}, {"BStep", 1, false, 1}, {"BStep", 0, true, 1},
    };
    for (const auto& c : cases) {
        Go(c.step);
        // Reset after the entry, so only the eight calls below count. BStep adds one on the
        // script's end, and that one comes even during hit stop or in the air, hence 1 where FStep
        // has 0.
        f->dust = 0;
        f->hitStop = c.hitStop;
        f->actionFlag.Put(0x4, c.airborne);
        for (int i = 0; i < 7; ++i) Frame();
        FrameEnded();
        EXPECT_EQ(c.dust, f->dust) << c.step << " stop " << c.hitStop << " air " << c.airborne;
        EXPECT_EQ("Stand0", Action()) << c.step;
        f->hitStop = 0;
        f->actionFlag.Clear(0x4);
    }
}

TEST_F(MovesTest, BackStepIsThrowSafeOnlyUnderSurvivalRules) {
    const struct {
        int32_t ruleSwitch, mode;
        bool safe;
    } cases[] = {{0, 7, false}, {2, 7, false}, {1, 7, true}, {0, 8, true}, {0, 11, true}, {0, 10, false}};
    for (const auto& c : cases) {
        Rules(c.ruleSwitch, c.mode);
        Go("BStep");
        // Tested before any frame runs, so the protection has to come from the entry. Rule switch
        // 2 and mode 10 are near misses that must stay throwable.
        EXPECT_EQ(c.safe, !f->CanBeThrown()) << "rules " << c.ruleSwitch << " mode " << c.mode;
        Frame();
        EXPECT_EQ(0xFFFFFFFFu, f->ignoreCommand.Get());
        Go("Stand0");
        EXPECT_TRUE(f->CanBeThrown()) << "rules " << c.ruleSwitch << " mode " << c.mode;
    }
}

TEST_F(MovesTest, PostureChangesAndTurnsEndInTheirNeutral) {
    const struct {
        const char* action;
        const char* end;
        bool sitting;
    } cases[] = {
        {"Sit0", "Sit1", true},    {"Sit2", "Stand0", false}, {"TurnL", "Stand0", false},
        {"TurnR", "Stand0", false}, {"TurnSL", "Sit1", true},  {"TurnSR", "Sit1", true},
    };
    for (const auto& c : cases) {
        Go(c.action);
        Frame();
        EXPECT_EQ(c.action, Action()) << "waits for its script";
        EXPECT_EQ(c.sitting, f->actionFlag.Test(0x100) != 0) << c.action;
        FrameEnded();
        EXPECT_EQ(c.end, Action()) << c.action;
        EXPECT_EQ(c.sitting, f->actionFlag.Test(0x100) != 0) << c.action;
        // These are the masks the neutral's own entry writes, present although RunDeferredExit has
        // not been called for the old action.
        EXPECT_EQ(c.sitting ? 0x8u : 0x1u, f->ignoreCommand.Get()) << "neutral masks after " << c.action;
    }
}

TEST_F(MovesTest, StandingUpKeepsThePostureChangeUntilStandUpdates) {
    Go("Sit2");
    Frame();
    EXPECT_EQ(0x200u, f->actionFlag.Get() & 0x300);
    FrameEnded();
    ASSERT_EQ("Stand0", Action());
    // The switch into Stand0 leaves 0x200 in place; the first update there removes it. Code that
    // reads the posture bits between the two still sees the fighter getting up.
    EXPECT_EQ(0x200u, f->actionFlag.Get() & 0x300);
    Frame();
    EXPECT_EQ(0u, f->actionFlag.Get() & 0x300);
}

TEST_F(MovesTest, RepeatedSweepsKeepSpentJugglePointsUnderSurvivalRules) {
    const struct {
        int32_t ruleSwitch, mode, sweeps, juggle;
    } cases[] = {
        {0, 7, 5, 10}, {1, 7, 2, 3}, {0, 8, 2, 3}, {0, 11, 2, 3}, {1, 7, 1, 10}, {0, 8, 0, 10},
    };
    for (const auto& c : cases) {
        Rules(c.ruleSwitch, c.mode);
        f->sweepReactionCount = c.sweeps;
        f->jugglePoints = 3;
        f->actionFlag.Set(0x10000000 | 0x80000 | 0x10000 | 0x1000000);
        Go("FWalk");
        // Points stay at 3 only with survival rules and at least two sweeps. Five sweeps under
        // mode 7, or one sweep with switch 1, refill them to 10; the four action bits are cleared
        // either way.
        EXPECT_EQ(c.juggle, f->jugglePoints) << "rules " << c.ruleSwitch << " mode " << c.mode << " sweeps "
                                             << c.sweeps;
        EXPECT_EQ(0u, f->actionFlag.Get() & (0x10000000 | 0x80000 | 0x10000 | 0x1000000));
    }
}

}  // namespace
}  // namespace movetest
