// Throws: the throw block, the catch frames, the catch by reach and height,
// the clinch and its break, the push apart, and the statistics.
#include <cmath>

#include "actor/FighterCommands.h"
#include "tests/fighter_defence/DefenceTestUtil.h"

namespace deftest {
namespace {

// Adds the two stages of a throw to the shared fixture: Catch carries a from the input to the
// connection, and TakeThrowRequest then moves a fighter into the action which the connection left
// for it. a throws and d is caught.
class ThrowTest : public DefenceTest {
protected:
    // a tries a throw with A and B (back held when asked), its catch script
    // gives the throw block, and the catch runs until it connects or ends.
    bool Catch(bool back, int32_t catchFrame, float reach, float height, int32_t immediate) {
        Go(a, "Stand0");
        CGameInput& r = Feed(a, In::A | In::B | (back ? uint32_t(In::Left) : 0u));
        if (!a.TryThrow(r, true)) return false;
        a.scriptState.passEnded = 0;
        a.SetThrowInfo(catchFrame, reach, height, immediate, "throwF", "thdmgso", "thintso");
        // The loop runs two frames past the catch frame so that a late connection is noticed. Bit
        // 0x400 marks the connection, and the result is true just when it comes on the catch frame
        // itself: with catchFrame 2, connecting at frame 1 or 3 returns false, as does no
        // connection by frame 4.
        for (int frame = 1; frame <= catchFrame + 2; ++frame) {
            a.CallActionHandler();
            a.CheckThrowConnect();
            if (a.actionFlag.Test(0x400)) return frame == catchFrame;
        }
        return false;
    }
    // Each fighter takes the action the connection handed it.
    static void TakeThrowRequest(PlayerTask& f) {
        f.StartThrowActions();
        // The key is copied out before the slot is emptied, since Go still needs it. The emptied
        // slot keeps the request from being taken a second time.
        const ActionKey key = f.keptRequests[KeptRequest::ThrowOrGuard];
        f.keptRequests[KeptRequest::ThrowOrGuard] = ActionKey{};
        Go(f, key);
    }
};

TEST_F(ThrowTest, ThrowInfoWritesTheBlockUnlessTheCatchFrameIsNegative) {
    a.SetThrowInfo(3, 18.5f, 2.0f, 1, "throwF", "thrdmghi", "thinthi");
    EXPECT_EQ(3, a.throwBlock.catchFrame);
    EXPECT_EQ(18.5f, a.throwBlock.reach);
    EXPECT_EQ(2.0f, a.throwBlock.heightLimit);
    EXPECT_EQ(1, a.throwBlock.immediate);
    EXPECT_EQ(ActionKey("throwF"), a.throwBlock.throwAction);
    EXPECT_EQ(ActionKey("thrdmghi"), a.throwBlock.thrownAction);
    EXPECT_EQ(ActionKey("thinthi"), a.throwBlock.heldReaction);
    // These values differ from the first call's, so a catch frame still at 3 and throwF still in
    // place show that the negative frame was refused.
    a.SetThrowInfo(-1, 1.0f, 1.0f, 0, "throwB", "x", "y");
    EXPECT_EQ(3, a.throwBlock.catchFrame) << "kept";
    EXPECT_EQ(ActionKey("throwF"), a.throwBlock.throwAction);
}

TEST_F(ThrowTest, CatchCountsUnstoppedFramesAndStaysOpenUntilItsFrame) {
    struct Step {
        bool stopped;
        int32_t count;
        bool open, openImmediate;
    };
    // The second row is a stopped frame, and the count stays at 1 through it. With catchFrame 2
    // the catch bit 0x80000 is open at counts 1 and 2 and shut from 3 on; an immediate block keeps
    // it open at 3 and 4 as well. Bit 0x40000 stays set throughout.
    const Step steps[] = {
        {false, 1, true, true}, {true, 1, true, true}, {false, 2, true, true},
        {false, 3, false, true}, {false, 4, false, true},
    };
    for (int32_t immediate : {0, 1}) {
        SCOPED_TRACE(immediate);
        Go(a, "thrcatch");
        a.throwBlock = ThrowBlock{};
        a.throwBlock.catchFrame = 2;
        a.throwBlock.immediate = immediate;
        a.velocity[0] = 0.4f;
        a.pushBack = 0.2f;
        a.actionFlag.Set(0x100 | 0x200);
        for (const Step& s : steps) {
            a.hitStop = s.stopped ? 1 : 0;
            a.CallActionHandler();
            EXPECT_EQ(s.count, a.catchFrameCount);
            EXPECT_EQ(immediate ? s.openImmediate : s.open, a.actionFlag.Test(0x80000) != 0) << s.count;
            EXPECT_TRUE(a.actionFlag.Test(0x40000));
        }
        EXPECT_EQ(0.0f, a.velocity[0]);
        EXPECT_EQ(0.0f, a.pushBack);
        EXPECT_FALSE(a.actionFlag.Test(0x100 | 0x200));
        EXPECT_EQ(1, a.neutralAction);
        // Set by hand so that the check after the return to Stand0 has something to find cleared.
        a.branchFlag.Set(0x400000);
        FrameEnded(a);
        EXPECT_EQ("Stand0", a.Action()) << "a catch that did not connect";
        EXPECT_EQ(0, a.catchFrameCount);
        EXPECT_FALSE(a.actionFlag.Test(0x40000));
        EXPECT_FALSE(a.branchFlag.Test(0x400000));
    }
}

TEST_F(ThrowTest, CatchConnectsOnItsFrameWithinReachAndHeight) {
    struct Case {
        float reach, height;
        bool airborne, connects;
    };
    // Reach 5 falls short of the fixture's gap between the fighters and 25 covers it. The height
    // limit matters once d is airborne: 0 and -1 refuse the catch at the same reach at which 0.5
    // allows it.
    const Case cases[] = {
        {25.0f, 0.0f, false, true}, {5.0f, 0.0f, false, false}, {25.0f, 0.0f, true, false},
        {25.0f, 0.5f, true, true},  {25.0f, -1.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reach) + " " + std::to_string(c.height) + " " + std::to_string(c.airborne));
        SetUp();
        d.actionFlag.Put(0x4, c.airborne);
        EXPECT_EQ(c.connects, Catch(false, 2, c.reach, c.height, 0));
        EXPECT_EQ(c.connects, d.actionFlag.Test(0x400000) != 0) << "held";
    }
}

TEST_F(ThrowTest, ImmediateThrowSkipsTheClinch) {
    // With immediate set, the connection requests throwF and thdmgso at once instead of the clinch
    // actions thrint and thintso, and throwStart stays 0 on both sides.
    ASSERT_TRUE(Catch(false, 1, 25.0f, 0.0f, 1));
    EXPECT_EQ(ActionKey("throwF"), a.keptRequests[KeptRequest::ThrowOrGuard]);
    EXPECT_EQ(ActionKey("thdmgso"), d.keptRequests[KeptRequest::ThrowOrGuard]);
    EXPECT_EQ(0, a.throwStart);
    EXPECT_EQ(0, d.throwStart);
}

// After the connection: a plays "thrint", d "thintso"; d may tap A and B.
TEST_F(ThrowTest, ClinchEndsInTheThrowOrInABreak) {
    struct Case {
        bool back, neutral;
        int32_t hitStop;  // frames both are stopped at the clinch's start
        int tapFrame;     // the frame d presses A and B (0: never)
        bool broken;
        int endFrame;
    };
    // The clinch lasts 6 moving frames, so a tap at frame 5 breaks it and one at frame 6 is too
    // late. Three stopped frames push the end to 3 + 6 = 9, and a tap at frame 1 then falls in the
    // stop and is lost. A tap does not end the clinch early: broken and unbroken rows finish on
    // the same frame. Without neutral, even a tap at frame 1 fails.
    const Case cases[] = {
        {false, true, 0, 0, false, 6}, {false, true, 0, 1, true, 6},  {false, true, 0, 5, true, 6},
        {false, true, 0, 6, false, 6}, {false, false, 0, 1, false, 6}, {false, true, 3, 1, false, 9},
        {false, true, 3, 8, true, 9},  {true, true, 0, 0, false, 6},  {true, true, 0, 2, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tapFrame) + (c.neutral ? " neutral" : "") + (c.back ? " back" : "") +
                     " stop " + std::to_string(c.hitStop));
        SetUp();
        Go(d, "Stand0");
        if (!c.neutral) d.neutralAction = 0;
        ASSERT_TRUE(Catch(c.back, 1, 25.0f, 0.0f, 0));
        TakeThrowRequest(a);
        TakeThrowRequest(d);
        ASSERT_EQ("thrint", a.Action());
        ASSERT_EQ("thintso", d.Action());
        // The stop is set once both fighters are in the clinch, so it delays the clinch and not
        // the catch.
        a.hitStop = d.hitStop = c.hitStop;
        int endFrame = 0;
        for (int frame = 1; frame <= 12 && !endFrame; ++frame) {
            Feed(d, frame == c.tapFrame ? In::A | In::B : 0u);
            // Both handlers run before either CountDown, so the fighters are judged on the same
            // frame. The clinch is over when neither is left in it.
            a.CallActionHandler();
            d.CallActionHandler();
            CountDown(a);
            CountDown(d);
            if (a.Action() != "thrint" && d.Action() != "thintso") endFrame = frame;
        }
        EXPECT_EQ(c.endFrame, endFrame);
        if (c.broken) {
            EXPECT_EQ("throwDF", a.Action());
            EXPECT_EQ("throwDF", d.Action());
            EXPECT_EQ(1, d.escapes);
            EXPECT_EQ(std::vector<int32_t>{109}, d.voices) << "the escape voice";
            EXPECT_EQ(0, a.escapes);
            EXPECT_TRUE(a.voices.empty());
            EXPECT_EQ(a.facing == 1 ? -0.2f : 0.2f, a.velocity[0]) << "pushed back";
            EXPECT_EQ(d.facing == 1 ? -0.2f : 0.2f, d.velocity[0]);
        } else {
            EXPECT_EQ("throwF", a.Action());
            EXPECT_EQ("thdmgso", d.Action());
            EXPECT_TRUE(d.keptRequests[KeptRequest::Thrown].Empty()) << "taken once";
            EXPECT_EQ(0, d.escapes);
            EXPECT_EQ(c.back ? 0 : 1, a.facing) << "the thrower turns round for a back throw";
            EXPECT_EQ(c.back ? 1 : 0, d.facing);
        }
    }
}

TEST_F(ThrowTest, BrokenThrowSlidesApartAndStandsAgain) {
    for (int32_t facing : {0, 1}) {
        SCOPED_TRACE(facing);
        d.facing = facing;
        d.actionFlag.Set(0x400 | 0x80000 | 0x400000);
        d.stunCount = d.stunLength = 7;
        d.dust = 0;
        Go(d, "throwDF");
        EXPECT_EQ(0, d.stunCount);
        EXPECT_FLOAT_EQ(0.3f, d.stunFactor);
        const float back = facing == 1 ? -0.2f : 0.2f;
        EXPECT_EQ(back, d.velocity[0]);
        EXPECT_EQ(back, d.knockVelocityX);
        // The expected speed is stepped along with the handler and loses 2 percent per frame: 0.2,
        // 0.196, 0.19208 in size. The sign stays that of the first push, against the facing.
        float v = back;
        for (int frame = 0; frame < 7; ++frame) {
            d.CallActionHandler();
            v -= v * 0.02f;
            EXPECT_FLOAT_EQ(v, d.velocity[0]) << frame;
            EXPECT_FLOAT_EQ(v, d.knockVelocityX) << frame;
            EXPECT_TRUE(d.actionFlag.Test(0x10));
        }
        EXPECT_EQ(3, d.dust) << "frames counted 0, 3 and 6 of the action";
        FrameEnded(d);
        EXPECT_EQ("Stand0", d.Action());
        EXPECT_EQ(0.0f, d.knockVelocityX);
        // The comparison with 0.0f accepts negative zero too, so the sign needs its own check:
        // facing 1 slid at a negative speed and ends at -0.0, facing 0 ends at +0.0.
        EXPECT_EQ(facing == 0, !std::signbit(d.knockVelocityX)) << "signed zero";
        EXPECT_FALSE(d.actionFlag.Test(0x10 | 0x400 | 0x80000 | 0x400000));
    }
}

TEST_F(ThrowTest, OnlyTheForwardThrowIsCounted) {
    const struct {
        const char* throwAction;
        const char* thrown;
        int32_t made, thrownCount;
    } cases[] = {
        {"throwF", "thdmgso", 1, 1}, {"throwB", "thdmgso", 0, 0}, {"throwF", "sdmghi1", 1, 1}, {"throwB", "thrdmghi", 0, 0},
    };
    // The same thdmgso counts under throwF and not under throwB, so d's count follows the
    // thrower's action. a starts and runs first, so its throw is in progress when d is handled.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.throwAction);
        SetUp();
        a.throwsMade = d.timesThrown = 0;
        Go(a, c.throwAction);
        Go(d, c.thrown);
        a.CallActionHandler();
        d.CallActionHandler();
        EXPECT_EQ(c.made, a.throwsMade);
        EXPECT_EQ(c.thrownCount, d.timesThrown);
        EXPECT_TRUE(a.actionFlag.Test(0x400));
        EXPECT_EQ(0xFFFFFFFFu, d.ignoreCommand.Get());
        // The thrown action never ends itself; the throw ends in standing.
        FrameEnded(d);
        EXPECT_EQ(c.thrown, d.Action());
        FrameEnded(a);
        EXPECT_EQ("Stand0", a.Action());
        EXPECT_FALSE(a.actionFlag.Test(0x400 | 0x80000));
    }
}

TEST_F(ThrowTest, EveryClinchAndThrownRowRunsItsHandlers) {
    for (const char* name : {"thrint", "thintyu", "thinthi", "thintso", "thintwi", "thintas", "thintgu", "thintda",
                             "thintca", "thintdw", "thintdn", "thintod", "thinthr"}) {
        d.clinchCount = 9;
        // The bit is set ahead of Go and must be gone once the clinch is left for JumpNV0, while
        // clinchCount has to be 0 as soon as the clinch is entered.
        d.actionFlag.Set(0x80000);
        Go(d, name);
        EXPECT_EQ(0, d.clinchCount) << name;
        d.CallActionHandler();
        EXPECT_EQ(0xFFFFFFFFu, d.ignoreCommand.Get()) << name;
        Go(d, "JumpNV0");
        EXPECT_FALSE(d.actionFlag.Test(0x80000)) << name;
    }
    for (const char* name : {"thrdmghi", "thrdmgyu", "thrdmgas", "thrdmggu", "thdmgFdw", "thdmgBdw", "thdmgda",
                             "thdmgdn", "thdmgca", "thdmgso", "thdmgwi", "sdmghi1"}) {
        Go(d, name);
        // These bits are set after Go, so the check after JumpNV0 shows that leaving the action
        // clears the connection bits. Bit 0x100 must go sooner, in the handler call.
        d.actionFlag.Set(0x400 | 0x80000 | 0x400000 | 0x100);
        d.CallActionHandler();
        EXPECT_FALSE(d.actionFlag.Test(0x100)) << name;
        Go(d, "JumpNV0");
        EXPECT_FALSE(d.actionFlag.Test(0x400 | 0x80000 | 0x400000)) << name;
    }
}

}  // namespace
}  // namespace deftest
