// The fighter's per-frame operations: motion time, the two kinds of action
// change, input reading and the reserved action.
#include <string>

#include "CoreTestUtil.h"
#include "actor/CharaEvent.h"
#include "input/GameInput.h"
#include "app/BattleState.h"

namespace {

using coretest::kMotion40;

// Exercises the steps a fighter takes within a frame by calling them one at a time. The motion
// tests set the time fields by hand or load the sample skeleton, then count calls of
// AdvanceMotionTime. The action tests read the order of enter and exit calls from a logging
// subclass, and the input tests compare marks of the shared records before and after ReadInput.
// The chain, the character events, the battle state and the input records are global, so the
// fixture resets them first and each test builds its fighters afterwards.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        CharaChain::Reset();
        ResetCharaEvents();
        GetBattleState() = BattleState{};
        GetGameInputs().Reset();
    }
    void TearDown() override {
        ResetCharaEvents();
        GetGameInputs().Reset();
    }
};

// --- motion time ----------------------------------------------------------------

void StartMotion(PlayerTask& f, int32_t length, bool loop, float speed) {
    // Sets motion time without a resource or a real motion. With frameStep at 1 the frame advances
    // by the speed on each call, so the expected frames can be counted by hand.
    f.lastFrame = f.duration = length;
    f.loop = loop;
    f.speed = speed;
    f.frameStep = 1.0f;
    f.frame = 0.0f;
    f.ticks = 0;
    f.motionEnded = 0;
}

TEST_F(FrameTest, UnitSpeedMotionEndsOnItsLastTickAndStays) {
    PlayerTask f(0, nullptr, nullptr, 0);
    StartMotion(f, 10, false, 1.0f);
    // Runs two ticks past the end: the ended flag appears on tick 10, and on ticks 11 and 12 both
    // the frame and the tick count hold at 10.
    for (int tick = 1; tick <= 12; ++tick) {
        f.AdvanceMotionTime();
        EXPECT_EQ(tick >= 10, f.motionEnded != 0) << "tick " << tick;
        EXPECT_EQ(std::min(tick, 10), f.ticks) << "tick " << tick;
        EXPECT_FLOAT_EQ(float(std::min(tick, 10)), f.frame) << "tick " << tick;
    }
}

TEST_F(FrameTest, LoopingHalfSpeedWrapsByEndPlusOneAndRecountsTicks) {
    PlayerTask f(0, nullptr, nullptr, 0);
    StartMotion(f, 2, true, 0.5f);  // end 3.0 while looping
    // Five half steps give 2.5. That is past the length of 2 but short of the loop's end, so the
    // motion must not have wrapped yet.
    for (int i = 0; i < 5; ++i) f.AdvanceMotionTime();
    EXPECT_EQ(0, f.motionEnded);
    EXPECT_FLOAT_EQ(2.5f, f.frame);
    f.AdvanceMotionTime();  // reaches 3.0
    EXPECT_EQ(1, f.motionEnded);
    EXPECT_FLOAT_EQ(0.0f, f.frame);
    EXPECT_EQ(0, f.ticks) << "ticks come from the wrapped frame, not ticks - n";
    f.AdvanceMotionTime();
    // On a loop the ended flag lasts for one call only; the call after the wrap clears it.
    EXPECT_EQ(0, f.motionEnded);
    EXPECT_FLOAT_EQ(0.5f, f.frame);
}

TEST_F(FrameTest, MotionDurationStretchesTheRestOfTheMotion) {
    // Declared before the fighter so that it is destroyed after it; the fighter holds a plain
    // pointer to it.
    PlayerResource res;
    coretest::LoadSkeleton(res);
    PlayerTask f(0, nullptr, nullptr, 0);
    f.resource = &res;
    f.SetMotion(kMotion40, false);
    f.SetMotionSpeed(1.0f);
    ASSERT_EQ(40, f.duration);
    for (int i = 0; i < 20; ++i) f.AdvanceMotionTime();
    ASSERT_FLOAT_EQ(20.0f, f.frame);

    // A duration of 0 is ignored, so neither the length nor the step changes.
    f.SetMotionDuration(0);
    EXPECT_EQ(40, f.duration);
    EXPECT_FLOAT_EQ(1.0f, f.frameStep);

    f.SetMotionDuration(10);  // the remaining 20 frames in 10
    // The new duration counts from the start of the motion: 20 ticks already spent plus the 10
    // asked for. The step becomes 20 remaining frames / 10 ticks = 2.
    EXPECT_EQ(30, f.duration);
    EXPECT_FLOAT_EQ(2.0f, f.frameStep);
    // Nine steps of 2 reach frame 38, and the tenth lands exactly on 40 and ends the motion.
    for (int i = 0; i < 9; ++i) f.AdvanceMotionTime();
    EXPECT_EQ(0, f.motionEnded);
    f.AdvanceMotionTime();
    EXPECT_EQ(1, f.motionEnded);
    EXPECT_FLOAT_EQ(40.0f, f.frame);
}

TEST_F(FrameTest, MotionNumbersOutsideThePackAreIgnoredAndHaveNoCollision) {
    PlayerResource res;
    coretest::LoadSkeleton(res);
    PlayerTask f(0, nullptr, nullptr, 0);
    f.resource = &res;
    f.SetMotion(3, true);
    // One number lies below the pack and one above it. The fighter's duration drops to 0 and its
    // collisions become null, although the skeleton goes on reporting motion 3.
    for (int32_t bad : {-1, 9999}) {
        f.SetMotion(bad, false);
        EXPECT_EQ(3, f.GetMotionNo()) << bad << ": the skeleton keeps its motion";
        EXPECT_EQ(0, f.duration) << bad;
        EXPECT_EQ(nullptr, f.GetAttackCollision()) << bad;
        EXPECT_EQ(nullptr, f.GetBodyCollision()) << bad;
    }
}

// --- action changes ---------------------------------------------------------------

// Enter and exit handlers for every action that log their calls.
class LoggingFighter : public PlayerTask {
public:
    LoggingFighter() : PlayerTask(0, nullptr, nullptr, 0) {}
    // The handlers take no key, so the lookup leaves it in pending for the call that follows. The
    // log is right only while no other lookup comes between a lookup and its call.
    CharaHandler GetActionEnterHandler(ActionKey key) override {
        pending = key;
        return static_cast<CharaHandler>(&LoggingFighter::LogEnter);
    }
    CharaHandler GetActionExitHandler(ActionKey key) override {
        pending = key;
        return static_cast<CharaHandler>(&LoggingFighter::LogExit);
    }
    void LogEnter() { log.push_back("enter " + std::string(pending.Text())); }
    void LogExit() { log.push_back("exit " + std::string(pending.Text())); }

    ActionKey pending;
    std::vector<std::string> log;
};

TEST_F(FrameTest, TwoSwitchesInOneFrameRunTheFirstExitOnce) {
    LoggingFighter f;
    f.ChangeAction("S0");
    f.log.clear();
    // A switch enters the new action at once and puts off the old one's exit. The second switch
    // first runs the waiting exit of S0, then enters B and leaves A's exit waiting; of the two
    // calls below, the first runs it and the second finds nothing.
    f.SwitchAction("A");
    f.SwitchAction("B");
    f.RunDeferredExit();
    f.RunDeferredExit();
    const std::vector<std::string> want = {"enter A", "exit S0", "enter B", "exit A"};
    EXPECT_EQ(want, f.log);
    EXPECT_EQ(0, f.deferredExit);
}

TEST_F(FrameTest, ChangeActionRunsOldExitBeforeNewEnter) {
    LoggingFighter f;
    f.ChangeAction("S0");
    f.log.clear();
    f.ChangeAction("C");
    const std::vector<std::string> want = {"exit S0", "enter C"};
    EXPECT_EQ(want, f.log);
    EXPECT_EQ(ActionKey("S0"), f.prevActionKey);
}

TEST_F(FrameTest, ReservedActionIsTakenWithCommandsOff) {
    LoggingFighter f;
    // Both masks start with values that taking a reservation does not write, so untouched and
    // overwritten masks can be told apart.
    f.ignoreCommand.Assign(0x1);
    f.enableCommand.Assign(0xFF);
    EXPECT_EQ(0, f.TakeReservedAction());
    EXPECT_EQ(0x1u, f.ignoreCommand.Get());

    f.reservedAction = ActionKey("win1");
    EXPECT_EQ(1, f.TakeReservedAction());
    EXPECT_EQ(ActionKey("win1"), f.actionKey);
    EXPECT_EQ(0xFFFFFFFFu, f.ignoreCommand.Get());
    EXPECT_EQ(0u, f.enableCommand.Get());
    EXPECT_EQ(ActionKey("win1"), f.reservedAction) << "the key stays set";
}

// --- input --------------------------------------------------------------------------

struct RecordMarks {
    int32_t tick, newest;
};

// Copies the marks by value, because ReadInput changes the records in place and a reference would
// later be compared with itself.
std::vector<RecordMarks> Marks() {
    std::vector<RecordMarks> m;
    for (const CGameInput& r : GetGameInputs().records) m.push_back({r.tick, r.newest});
    return m;
}

TEST_F(FrameTest, ReadInputTouchesOnlyTheDevicesRecords) {
    // A device pushes its own record and the one 8 places on; secondInput adds the one 4 places
    // on, so device 1 pushes 1, 5 and 9. Devices -1 and 4 push none, whatever secondInput says.
    struct Case {
        int32_t device;
        int32_t secondInput;
        std::vector<int> pushed;  // records whose history advanced
    } cases[] = {
        {-1, 1, {}},
        {4, 0, {}},
        {0, 0, {0, 8}},
        {1, 1, {1, 5, 9}},
    };
    for (const Case& c : cases) {
        GetGameInputs().Reset();
        PlayerTask f(0, nullptr, nullptr, 0);
        f.device = c.device;
        f.secondInput = c.secondInput;
        const auto before = Marks();
        f.ReadInput();
        const auto after = Marks();
        for (int i = 0; i < GameInputs::kRecords; ++i) {
            const bool pushed = std::find(c.pushed.begin(), c.pushed.end(), i) != c.pushed.end();
            EXPECT_EQ(pushed, after[i].tick != before[i].tick) << "device " << c.device << " record " << i;
        }
    }
}

TEST_F(FrameTest, CpuFighterInHitStopSkipsItsThinkButRecordsRawInput) {
    // Declared before the resource, since the think inside it keeps a reference to these counts
    // and is deleted along with it.
    coretest::ThinkCounts counts;
    PlayerResource res;
    res.think = new coretest::CountingThink(counts);
    PlayerTask f(0, nullptr, nullptr, 0);
    f.resource = &res;
    f.cpuControlled = 1;
    f.device = 0;

    const int32_t rawTick = GetGameInputs().records[8].tick, ownTick = GetGameInputs().records[0].tick;
    f.hitStop = 3;
    f.ReadInput();
    EXPECT_EQ(0, counts.updates);
    EXPECT_NE(rawTick, GetGameInputs().records[8].tick) << "raw history still recorded";
    EXPECT_EQ(ownTick, GetGameInputs().records[0].tick) << "the think writes the player record";

    // Cleared by hand, as no late update has run here to count it down.
    f.hitStop = 0;
    f.ReadInput();
    EXPECT_EQ(1, counts.updates);
    f.LateUpdate();
    EXPECT_EQ(1, counts.ticks);
}

}  // namespace
