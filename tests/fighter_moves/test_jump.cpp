// Take-off, jump phases and landings.
#include <cmath>

#include "records/LevelInfo.h"
#include "tests/fighter_moves/MoveTestUtil.h"

namespace movetest {
namespace {

// Follows a jump from take-off through the rising, middle and falling actions to the landing. The
// fixture gives each test's fighter two sets of launch values and a base gravity through script
// instructions, after the base fixture has built the fighter they run on. branchFlag carries the
// input: 0x1 forward, 0x2 back, neither for vertical, with 0x8000 choosing HJBegin and the second
// set. The take-off launches when its script ends; the fall writes the landing to use into
// landingAction, and a landing returns to Stand0 when its script ends unless it is locked.
class JumpTest : public MovesTest {
protected:
    void SetUp() override {
        MovesTest::SetUp();
        // vertical up, forward x, forward up, back x, back up
        SetBaseJump(0, 5.0f, 0.6f, 4.0f, 0.7f, 3.5f);
        SetBaseJump(1, 7.0f, 0.9f, 6.0f, 1.1f, 5.5f);
        SetBaseGravity(0.4f);
    }
    // The jump command's part: direction bits and the jump count, then the
    // take-off; its script ends on the second frame.
    void TakeOff(uint32_t branch, int32_t jumpCount = 1) {
        f->branchFlag.Assign(branch);
        f->risingMark = jumpCount;
        Go(branch & 0x8000 ? "HJBegin" : "NJBegin");
        Frame();
        FrameEnded();
    }
};

TEST_F(JumpTest, LaunchVelocitiesByDirectionAndJumpSet) {
    const struct {
        uint32_t branch;
        int32_t facing;
        float vx, vy;
        const char* next;
        int32_t kind;
    } cases[] = {
        // push-back 0.4 gives a base speed of 0.2
        {0x1, 1, 0.8f, 4.0f, "JumpNF0", 1},          {0x1, 0, -0.8f, 4.0f, "JumpNF0", 1},
        {0x2, 1, -0.7f, 3.5f, "JumpNB0", 2},         {0x2, 0, 0.7f, 3.5f, "JumpNB0", 2},
        {0x0, 1, 0.1f, 5.0f, "JumpNV0", 0},          {0x8001, 1, 1.1f, 6.0f, "JumpNF0", 1},
        {0x8002, 1, -1.1f, 5.5f, "JumpNB0", 2},      {0x8000, 1, 0.1f, 7.0f, "JumpNV0", 0},
    };
    for (const auto& c : cases) {
        Go("Stand0");
        f->facing = c.facing;
        f->jumpEffects = 0;
        f->gravity = 0.5f;
        f->pushBack = 0.4f;
        TakeOff(c.branch);
        const uint32_t b = c.branch;
        EXPECT_EQ(c.next, Action()) << std::hex << b;
        // The base speed is half the push-back. Forward gives 0.6 + 0.2 = 0.8, vertical keeps half
        // of the base, 0.1, and back uses -0.7 alone; facing 0 flips the sign. The sums are
        // rounded, so x is compared with a tolerance and y exactly.
        EXPECT_NEAR(c.vx, f->velocity[0], 1e-6) << std::hex << b << " facing " << c.facing;
        EXPECT_EQ(c.vy, f->velocity[1]) << std::hex << b;
        EXPECT_EQ(0.4f, f->gravity) << "base jump gravity";
        EXPECT_EQ(0.0f, f->pushBack);
        EXPECT_TRUE(f->actionFlag.Test(0x4)) << "airborne";
        EXPECT_EQ(1, f->jumpEffects);
        EXPECT_EQ(c.kind, f->jumpKind) << std::hex << b;
        EXPECT_EQ((b & 0x8000) ? 1 : 0, f->jumpHigh) << std::hex << b;
        EXPECT_EQ(1, f->risingMark) << "the launch leaves the jump count";
    }
}

TEST_F(JumpTest, TakeOffHoldsStillAndThrowSafeOnlyOnItsFirstFrame) {
    Go("Stand0");
    f->velocity[0] = 0.5f;
    f->branchFlag.Assign(0x1);
    Go("NJBegin");
    Frame();
    EXPECT_EQ(0.0f, f->velocity[0]);
    EXPECT_TRUE(f->actionFlag.Test(0x20000000)) << "first frame";
    EXPECT_EQ(~uint32_t(0x8000), f->ignoreCommand.Get()) << "only special moves";
    EXPECT_TRUE(f->enableCommand.Test(0x400)) << "GACHI buffers the defence";
    while (f->actionFrameCount < 1) Frame();
    Frame();
    EXPECT_FALSE(f->actionFlag.Test(0x20000000));
    EXPECT_EQ(0, f->neutralAction);
    // The rules change in the middle of the take-off and the bit comes back on the next call, so
    // the update reads the rules too, not only the entry.
    Rules(0, 8);
    Frame();
    EXPECT_TRUE(f->actionFlag.Test(0x20000000)) << "survival: the whole take-off";
    EXPECT_EQ("NJBegin", Action());
    FrameEnded();
    // The launch only switched the action, so the pending exit has to run before the checks on
    // what it clears.
    f->RunDeferredExit();
    EXPECT_FALSE(f->actionFlag.Test(0x20000000)) << "take-off exit";
    EXPECT_EQ(0u, f->branchFlag.Get() & 0x3);
    EXPECT_FALSE(f->enableCommand.Test(0x400));
}

TEST_F(JumpTest, DefenceBufferedDuringTakeOffBecomesAirDefence) {
    Go("Stand0");
    f->pushBack = 0.4f;
    TakeOff(0x1 | 0x1000000);
    // The buffered 0x1000000 puts dfbgnsky in the place of JumpNF0; the speed is still that of a
    // plain forward jump, 0.6 + 0.2, and the bit is used up.
    EXPECT_EQ("dfbgnsky", Action());
    EXPECT_NEAR(0.8f, f->velocity[0], 1e-6) << "the forward jump's launch";
    EXPECT_EQ(4.0f, f->velocity[1]);
    EXPECT_FALSE(f->branchFlag.Test(0x1000000));
}

TEST_F(JumpTest, StepCarryOnlyIntoForwardAndVerticalJumps) {
    f->levelLess = new kdcs::lv::LevelInfo();
    f->levelLess->SetLevel(40);
    // The expected sums below hold only for a factor of 1.2, so the test stops here if level 40
    // gives another.
    ASSERT_FLOAT_EQ(1.2f, f->GetLevelInfo().GetSpeedFactor());
    // About 0.259. A forward jump out of the step gets 0.6 + 0.259 + 0.2 = 1.059, a vertical one
    // half of 0.459, about 0.23; the back jump, and the jump out of a walk, get no carry.
    const float carry = 0.18f * 1.2f * (1.2f * 1.0f);  // a step at 1.0, sped up by the level
    const struct {
        const char* from;
        uint32_t branch;
        float vx;
    } cases[] = {
        {"FStep", 0x1, 0.6f + carry + 0.2f}, {"FStep", 0x2, -0.7f},
        {"FStep", 0x0, 0.5f * (carry + 0.2f)}, {"FWalk", 0x1, 0.6f + 0.2f},
    };
    for (const auto& c : cases) {
        Go(c.from);
        f->velocity[0] = 1.0f;
        f->pushBack = 0.4f;
        f->branchFlag.Assign(c.branch);
        f->risingMark = 1;
        Go("NJBegin");
        Frame();
        FrameEnded();
        EXPECT_NEAR(c.vx, f->velocity[0], 1e-5) << c.from << " branch " << c.branch;
        EXPECT_EQ(0.0f, f->stepCarry);
    }
}

TEST_F(JumpTest, SecondJumpSpawnsNoJumpEffectAndUsesTheLastJump) {
    f->maxJumps = 2;
    Go("Stand0");
    TakeOff(0x0, 1);
    ASSERT_EQ("JumpNV0", Action());
    Frame();
    EXPECT_FALSE(f->ignoreCommand.Test(0x10)) << "a second jump is left";
    TakeOff(0x0, 2);
    EXPECT_EQ(1, f->jumpEffects);
    Frame();
    EXPECT_TRUE(f->ignoreCommand.Test(0x10)) << "no jump left";
    // By the count one jump would be left again, so it is the 0x2000 bit that keeps 0x10 ignored.
    f->risingMark = 1;
    f->branchFlag.Set(0x2000);
    Frame();
    EXPECT_TRUE(f->ignoreCommand.Test(0x10)) << "no further jump";
}

TEST_F(JumpTest, PhasesFollowTheJumpBitsIntoTheFall) {
    const struct {
        const char* rising;
        const char* middle;
    } cases[] = {{"JumpNV0", "JumpNV1"}, {"JumpNF0", "JumpNF1"}, {"JumpNB0", "JumpNB1"}};
    for (const auto& c : cases) {
        f->jumpFlag.Assign(0x4);
        // All ones, so the zero bits checked after the update are ones it opened itself.
        f->ignoreCommand.Assign(0xFFFFFFFFu);
        Go(c.rising);
        Frame();
        EXPECT_EQ(c.rising, Action());
        EXPECT_EQ(0u, f->ignoreCommand.Get() & (0x20 | 0x800 | 0x4000 | 0x8000)) << "air actions allowed";
        f->jumpFlag.SetNearApex();
        Frame();
        EXPECT_EQ(c.middle, Action());
        f->jumpFlag.Assign(0x80 | 0x100);
        f->ignoreCommand.Assign(0xFFFFFFFFu);
        // The three directions meet here: each middle phase falls into JumpNV2, not into a fall of
        // its own direction.
        FrameEnded();
        EXPECT_EQ("JumpNV2", Action()) << "from " << c.middle;
        EXPECT_EQ(0u, f->jumpFlag.Get() & 0x180);
        EXPECT_EQ(0u, f->ignoreCommand.Get() & (0x20 | 0x800 | 0x4000 | 0x8000));
    }
    for (const char* fall : {"JumpNV2", "JumpNF2", "JumpNB2"}) {
        Go(fall);
        // Cleared to show which falls set it: JumpNV2 puts 0x4 back, JumpNF2 and JumpNB2 leave it
        // off.
        f->actionFlag.Clear(0x4);
        f->branchFlag.Assign(0);
        Frame();
        EXPECT_EQ("NJLand", std::string(f->landingAction.Text())) << fall;
        EXPECT_EQ(std::string(fall) == "JumpNV2", f->actionFlag.Test(0x4) != 0) << fall;
        f->branchFlag.Assign(0x2000);
        // No new entry is made, so the change from NJLand to Landstf shows that the update chooses
        // the landing from the current bits.
        Frame();
        EXPECT_EQ("Landstf", std::string(f->landingAction.Text())) << fall;
    }
}

TEST_F(JumpTest, AirAttackLandingStaysLockedForTwoUnstoppedFrames) {
    const uint32_t neutralCmds = 0x2 | 0x4 | 0x8 | 0x10 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x4000;
    f->airActionMark = 2;
    f->risingMark = 1;
    f->jugglePoints = 4;
    Go("NJLand");
    EXPECT_EQ(0xFFFFFFFFu, f->ignoreCommand.Get());
    EXPECT_EQ(10, f->jugglePoints);
    EXPECT_EQ(0, f->risingMark);
    EXPECT_EQ(1, f->landingEffects);
    const struct {
        int32_t hitStop;
        bool locked;
        const char* action;
    } frames[] = {
        {0, true, "NJLand"}, {1, true, "NJLand"}, {0, true, "NJLand"}, {0, false, "Stand0"},
    };
    int n = 0;
    for (const auto& fr : frames) {
        f->hitStop = fr.hitStop;
        // The script ends on each of these frames, yet the landing goes to Stand0 only once the
        // lock is gone. Frames 0 and 2 use up the two locked frames; frame 1 is in hit stop and
        // does not count, so the switch comes on frame 3.
        FrameEnded();
        const bool locked = (f->ignoreCommand.Get() & neutralCmds) == neutralCmds;
        EXPECT_EQ(fr.locked, locked) << "frame " << n;
        EXPECT_EQ(fr.action, Action()) << "frame " << n;
        ++n;
    }
    f->airActionMark = 2;
    // Left at once, before any frame could count the mark down, so the zero comes from leaving.
    Go("NJLand");
    Go("Stand0");
    EXPECT_EQ(0, f->airActionMark) << "leaving the landing ends the mark";
}

TEST_F(JumpTest, PlainLandingFreesCommandsAndEndsInStand) {
    Go("NJLand");
    EXPECT_EQ(0u, f->ignoreCommand.Get() & (0x8 | 0x10 | 0x20 | 0x80 | 0x400 | 0x800 | 0x4000 | 0x8000));
    EXPECT_EQ(1, f->neutralAction);
    FrameEnded();
    EXPECT_EQ("Stand0", Action());
}

TEST_F(JumpTest, NoFurtherJumpLandsThroughLandstf) {
    f->branchFlag.Assign(0x2000);
    f->risingMark = 1;
    Go("JumpNV2");
    Frame();
    ASSERT_EQ("Landstf", std::string(f->landingAction.Text()));
    f->ChangeAction(f->landingAction);
    EXPECT_EQ(1, f->landingEffects);
    EXPECT_EQ(0, f->risingMark);
    Frame();
    EXPECT_FALSE(f->branchFlag.Test(0x2000)) << "cleared in the first frames";
    EXPECT_EQ(~uint32_t(0x800), f->ignoreCommand.Get()) << "only the defence stance";
    EXPECT_EQ(0u, f->enableCommand.Get());
    while (f->actionFrameCount < 2) Frame();
    EXPECT_EQ(2, f->landingEffects) << "once more on frame 1";
    Frame();
    EXPECT_EQ(2, f->landingEffects);
    FrameEnded();
    EXPECT_EQ("Stand0", Action());
}

TEST_F(JumpTest, AirRecoveryGivesLandingThrowProtectionUnderSurvivalRules) {
    const struct {
        const char* landing;
        int32_t mode;
        int32_t mark;
        int32_t protection;
    } cases[] = {
        {"NJLand", 8, 1, 6}, {"NJLand", 8, 0, 0}, {"NJLand", 7, 1, 0},
        {"Landstf", 11, 1, 6}, {"Landstf", 7, 1, 0},
    };
    for (const auto& c : cases) {
        Rules(0, c.mode);
        f->throwProtection = 0;
        f->airRecoveryMark = c.mark;
        Go(c.landing);
        // A protection of 6 needs both a survival mode and the mark; mode 7 or a mark of 0 gives
        // none.
        EXPECT_EQ(c.protection, f->throwProtection) << c.landing << " mode " << c.mode;
        // Only the survival rows are held to using up the mark; for mode 7 the test makes no
        // demand on it.
        if (c.mode != 7) {
            EXPECT_EQ(0, f->airRecoveryMark);
        }
    }
}

}  // namespace
}  // namespace movetest
