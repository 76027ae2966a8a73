// Guard: the posture decision, the guard stance, the guard hit with its
// stun, buffer window and throw protection, the air guard; and the two kinds
// of action change the guard handlers use.
#include "FighterTestUtil.h"

#include <cmath>

#include "actor/ActionTable.h"

using namespace fightertest;

namespace {

// The base set-up runs first; then the common action table is sorted and the guard handlers are
// bound, so that the tests can change to a guard action by name and step it with
// CallActionHandler.
class Guard : public FighterTest {
protected:
    void SetUp() override {
        FighterTest::SetUp();
        SortCommonActionTable();
        PlayerTask::BindGuardActions();
    }
    // a's attack is active and d is within its reach.
    void ArmAttacker() {
        // Both conditions hold the guard stance. Clearing 0x20 alone is enough to end it, as the
        // stance test does.
        a.actionFlag.Set(0x20);
        a.reach = 30.0f;
    }
};

TEST_F(Guard, PostureAgainstAttackFlags) {
    struct Case {
        uint32_t posture, flags;
        int32_t expected;
    };
    // Posture 0x1 answers attack bit 0x4 with 1, and posture 0x2 answers bit 0x2 with 2. When both
    // pairs match, as with 0x3 against 0x6, the result is 2. An empty posture or an attack with
    // neither bit gives 0.
    const Case cases[] = {
        {0x1, 0x4, 1}, {0x2, 0x4, 0}, {0x1, 0x2, 0}, {0x2, 0x2, 2}, {0x1, 0x6, 1},
        {0x2, 0x6, 2}, {0x3, 0x6, 2}, {0x0, 0x6, 0}, {0x3, 0x0, 0},
    };
    for (const Case& c : cases) {
        d.guardFlag.Assign(c.posture);
        EXPECT_EQ(c.expected, d.CheckGuard(MakeAttack(1, 10.0f, c.flags))) << std::hex << c.posture << " " << c.flags;
    }
}

TEST_F(Guard, GuardedBySetsUpTheGuardHit) {
    d.guardFlag.Assign(0x2);
    d.facing = 1;  // facing away from a
    const AttackRecord r = MakeAttack(3, 10.0f, 0x2);
    EXPECT_TRUE(d.IsGuardedBy(r, &a));
    EXPECT_EQ(ActionKey("gdsit2"), d.guardHitAction);
    EXPECT_EQ(r.atkParamB, d.guardStun);
    EXPECT_TRUE(d.ignoreCommand.Test(0x400));
    EXPECT_EQ(0, d.facing) << "turned to its target";
    d.guardFlag.Assign(0x1);
    // Emptied so that the check below shows the refused guard writes no action, rather than
    // finding the key left by the first call.
    d.guardHitAction = ActionKey{};
    EXPECT_FALSE(d.IsGuardedBy(r, &a));
    EXPECT_TRUE(d.guardHitAction.Empty());
}

TEST_F(Guard, StanceHoldsWhileAnAttackIsInReachAndEndsOnTheFirstFrameWithout) {
    ArmAttacker();
    // A speed other than zero makes the stop visible.
    d.velocity[0] = 0.7f;
    d.ChangeAction("gdsit1");
    d.CallActionHandler();
    EXPECT_EQ(ActionKey("gdsit1"), d.actionKey);
    EXPECT_TRUE(d.actionFlag.Test(0x2000));
    EXPECT_TRUE(d.actionFlag.Test(0x100));
    EXPECT_EQ(0x204u, d.ignoreCommand.Get());
    // -0 and 0 compare equal, so the sign needs signbit; the next check only proves that the speed
    // is zero.
    EXPECT_TRUE(std::signbit(d.velocity[0])) << "stopped as -0 while facing -x";
    EXPECT_EQ(0.0f, d.velocity[0]);

    a.actionFlag.Clear(0x20);
    d.CallActionHandler();
    EXPECT_EQ(ActionKey("Sit1"), d.actionKey) << "sitting guard returns to Sit1";
    EXPECT_FALSE(d.actionFlag.Test(0x2000));

    Fresh();
    d.ChangeAction("gdstand1");
    d.CallActionHandler();
    EXPECT_EQ(ActionKey("Stand0"), d.actionKey) << "no attack: ends at once";
}

TEST_F(Guard, GuardHitCountsDownThenReturnsWithThrowProtection) {
    d.guardFlag.Assign(0x1);
    AttackRecord r = MakeAttack(2, 10.0f, 0x4);
    // This becomes the guard stun, so the loop below must take exactly nine handler calls.
    r.atkParamB = 9;
    ASSERT_TRUE(d.IsGuardedBy(r, &a));
    d.ChangeAction("gdstand2");
    int frames = 0;
    bool bufferSeen = false;
    // The limit of 50 ends the loop even if the action never returns to Stand0.
    while (d.actionKey == ActionKey("gdstand2") && frames < 50) {
        d.CallActionHandler();
        ++frames;
        if (d.actionKey == ActionKey("gdstand2")) {
            EXPECT_FALSE(d.CanBeThrown()) << "frame " << frames;
            EXPECT_TRUE(d.actionFlag.Test(0x80));
            EXPECT_EQ(0xFFFFFFFFu, d.ignoreCommand.Get());
            // The handler counts down before this check. Frames 1 and 2 leave 8 and 7, with the
            // window closed; frame 3 leaves 6 and opens it, and it stays open until frame 9
            // reaches 0 and changes the action.
            EXPECT_EQ(d.guardStun <= 6, d.enableCommand.Test(0x400) != 0) << "guard stun " << d.guardStun;
            bufferSeen |= d.enableCommand.Test(0x400) != 0;
        }
    }
    EXPECT_EQ(9, frames) << "one frame per frame of guard stun";
    // The comparison in the loop would also hold if the stun never came down to 6, so this proves
    // that the window did open.
    EXPECT_TRUE(bufferSeen);
    EXPECT_EQ(ActionKey("Stand0"), d.actionKey);
    EXPECT_EQ(5, d.throwProtection);
    EXPECT_FALSE(d.CanBeThrown()) << "protected after the guard hit";
    // The guard flags are checked only after this call, because the return to Stand0 leaves the
    // old action's exit pending.
    d.RunDeferredExit();
    EXPECT_FALSE(d.actionFlag.Test(0x80 | 0x2000 | 0x20000000)) << "guard exit ran";
    EXPECT_FALSE(d.ignoreCommand.Test(0x400));
}

TEST_F(Guard, GuardHitDoesNotCountWhileStopped) {
    d.guardStun = 3;
    d.ChangeAction("gdsit2");
    d.hitStop = 2;
    d.CallActionHandler();
    EXPECT_EQ(3, d.guardStun) << "hit-stop holds the guard stun";
    d.hitStop = 0;
    d.CallActionHandler();
    EXPECT_EQ(2, d.guardStun);
    EXPECT_TRUE(d.actionFlag.Test(0x100));
}

// Accepts every buffered defence and counts the requests, so the test can see both that the
// handler asked and that it obeyed the answer.
class BufferingFighter : public PlayerTask {
public:
    BufferingFighter() : PlayerTask(1, nullptr, nullptr, 0) {}
    bool StartBufferedDefense() override {
        ++asked;
        return true;
    }
    int asked = 0;
};

TEST_F(Guard, BufferedDefenceReplacesTheReturnToStand) {
    BufferingFighter f;
    // One frame of stun is left, so the first handler call already reaches the end of the guard
    // hit.
    f.guardStun = 1;
    f.ChangeAction("gdstand2");
    f.CallActionHandler();
    EXPECT_EQ(1, f.asked);
    EXPECT_EQ(ActionKey("gdstand2"), f.actionKey) << "the defence stance takes over";
    // The 5 frames of throw protection come with the normal return to Stand0, which is skipped
    // here.
    EXPECT_EQ(0, f.throwProtection);
}

TEST_F(Guard, SecondHitDuringGuardHitIsBlockedByThePosture) {
    d.guardFlag.Assign(0x1);
    Hit(MakeAttack(2, 100.0f, 0x4), d, &a);
    d.ChangeAction("gdstand2");
    // The posture set before the first hit is still there and blocks this one too, so life stays
    // at 500 and the guard count reaches 2.
    Hit(MakeAttack(2, 100.0f, 0x4), d, &a);
    EXPECT_EQ(500, d.life);
    EXPECT_EQ(2, aCombo.guards);
    EXPECT_EQ(ActionKey("gdstand2"), d.actionKey) << "the guard hit goes on";
}

TEST_F(Guard, AirGuardWaitsForTheEndOfTheScriptPass) {
    d.ChangeAction("gdsky2");
    d.CallActionHandler();
    EXPECT_EQ(ActionKey("gdsky2"), d.actionKey);
    EXPECT_TRUE(d.actionFlag.Test(0x80));
    // The first call kept the action because the script pass was still running; this mark is what
    // lets the second call leave it.
    d.scriptState.passEnded = 1;
    d.CallActionHandler();
    EXPECT_EQ(ActionKey("JumpNV2"), d.actionKey);
}

TEST_F(Guard, ReleaseWithSlideReturnsToNeutral) {
    d.knockVelocityX = 1.0f;
    d.ChangeAction("gdsit3");
    d.CallActionHandler();
    EXPECT_EQ(ActionKey("Sit1"), d.actionKey);
    EXPECT_LT(d.knockVelocityX, 1.0f) << "friction";
}

TEST_F(Guard, ActionChangeRunsExitsAtOnceOrOneFrameLater) {
    d.ChangeAction("gdstand1");
    // The exit of the guard stance clears this bit, so setting it by hand shows when that exit has
    // run.
    d.ignoreCommand.Set(0x400);
    d.ChangeAction("Stand0");
    EXPECT_FALSE(d.ignoreCommand.Test(0x400)) << "ChangeAction runs the old exit at once";

    d.ChangeAction("gdstand1");
    d.ignoreCommand.Set(0x400);
    d.SwitchAction("Stand0");
    EXPECT_TRUE(d.ignoreCommand.Test(0x400)) << "SwitchAction defers it";
    EXPECT_EQ(2, d.firstFrameCountdown);
    d.SwitchAction("Sit1");
    EXPECT_FALSE(d.ignoreCommand.Test(0x400)) << "the second switch runs it";
    // Set again so that a second run of the same exit would show up as a cleared bit.
    d.ignoreCommand.Set(0x400);
    d.RunDeferredExit();
    EXPECT_TRUE(d.ignoreCommand.Test(0x400)) << "not twice";
    EXPECT_EQ(0, d.deferredExit);
}

class RankedFighter : public PlayerTask {
public:
    explicit RankedFighter(int32_t rank) : PlayerTask(0, nullptr, nullptr, 0), rank_(rank) {}
    int32_t GetCharaRank() override { return rank_; }

private:
    int32_t rank_;
};

TEST_F(Guard, ActionChangePostsTheRankNotice) {
    struct Case {
        int32_t own, other;
        int32_t code, side;
    };
    // The code is 2 only when the own rank is higher: 3 against 2 gives 2, while 1 against 2 gives
    // 1. Equal ranks give code 1 with side 0 instead of the fighter's side 1.
    const Case cases[] = {{1, 2, 1, 1}, {3, 2, 2, 1}, {2, 2, 1, 0}};
    for (const Case& c : cases) {
        RankedFighter x(c.own), y(c.other);
        Link(x, y);
        x.side = 1;
        // Emptied just before the change, so that the count covers only what ChangeAction posts.
        ResetCharaEvents();
        x.ChangeAction("Stand0");
        ASSERT_EQ(1u, GetCharaEventCount());
        const CharaEvent* e = GetCharaEvent(0);
        EXPECT_EQ(13u, e->type);
        EXPECT_EQ(c.code, e->I(0));
        EXPECT_EQ(c.side, e->I(1));
        ResetCharaEvents();
        x.keepState = 1;
        x.ChangeAction("Stand1");
        EXPECT_EQ(0u, GetCharaEventCount()) << "keepState skips it once";
        EXPECT_EQ(0, x.keepState);
        // keepState is already back at 0 here, so the missing opponent alone keeps the notice from
        // being posted.
        x.opponent = nullptr;
        x.ChangeAction("Stand0");
        EXPECT_EQ(0u, GetCharaEventCount()) << "no pair without an opponent";
    }
}

}  // namespace
