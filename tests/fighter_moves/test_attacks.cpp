// Normal attacks: the light attacks' throw window, the return to each
// attack's posture, and the air attacks' fall and landing.
#include "tests/fighter_moves/MoveTestUtil.h"

namespace movetest {
namespace {

// Runs ground and air attacks through one fighter per test, a table row at a time. Go enters the
// attack, Frame runs its handler while the script goes on, and FrameEnded runs it with the script
// finished, which is where the move to the next action is expected. Rows share that fighter, so a
// row sets up what an earlier one could have left behind. In ignoreCommand a set bit holds a
// command back, so all ones means no command may cut the attack.
constexpr uint32_t kAll = 0xFFFFFFFFu;

TEST_F(MovesTest, LightAttackKeepsTheThrowOpenOnlyInItsFirstFrames) {
    const struct {
        const char* attack;
        bool entered;  // "gcsmash" shares the update handler, not the enter
    } cases[] = {{"AtS", true}, {"AtB", true}, {"gcsmash", false}};
    for (const auto& c : cases) {
        Go("Stand0");
        Go(c.attack);
        // gcsmash gets neither the window nor the buffer on entry, yet its first frame still opens
        // 0x80 below, so that opening does not depend on these two fields.
        EXPECT_EQ(c.entered ? 3 : 0, f->attackStartWindow) << c.attack;
        EXPECT_EQ(c.entered ? 1 : 0, f->throwBuffer) << c.attack;
        Frame();
        EXPECT_EQ(~uint32_t(0x80), f->ignoreCommand.Get()) << "throw still tried: " << c.attack;
        EXPECT_EQ(c.entered ? 1 : 0, f->throwBuffer) << c.attack;
        Frame();
        EXPECT_EQ(kAll, f->ignoreCommand.Get()) << c.attack;
        EXPECT_EQ(0, f->throwBuffer) << c.attack;
        EXPECT_EQ(0, f->neutralAction) << c.attack;
        FrameEnded();
        EXPECT_EQ("Stand0", Action()) << c.attack;
        // FrameEnded only switched the action; the attack's exit is still pending and is run here
        // so that it cannot fall into the next row.
        f->RunDeferredExit();
    }
}

TEST_F(MovesTest, AttacksReturnToTheirPostureAndCloseTheirWindows) {
    const struct {
        const char* attack;
        bool sitting;
    } cases[] = {
        {"AtS", false},      {"AtB", false},      {"AtHS", false},     {"AtHB", false},
        {"AtLS", false},     {"AtLHS", false},    {"AtLB", false},     {"AtLHB", false},
        {"AtNS", false},     {"AtNHS", false},    {"AtNB", false},     {"AtNHB", false},
        {"AtSitS", true},    {"AtSitHS", true},   {"AtSitB", true},    {"AtSitHB", true},
        {"AtSitNS", true},   {"AtSitNHS", true},  {"AtSitNB", true},   {"AtSitNHB", true},
        {"AtSitLS", true},   {"AtSitLHS", true},  {"AtSitLB", true},   {"AtSitLHB", true},
    };
    for (const auto& c : cases) {
        Go(c.sitting ? "Stand0" : "Sit1");  // the opposite posture, as when the stick moved
        // Start with every bit on, so the 0xC0 check further down shows that those two were taken
        // away.
        f->enableCommand.Assign(kAll);
        Go(c.attack);
        EXPECT_EQ(3, f->attackStartWindow) << c.attack;
        Frame();
        Frame();
        EXPECT_EQ(kAll, f->ignoreCommand.Get()) << c.attack;
        EXPECT_EQ(0u, f->enableCommand.Get() & 0xC0) << c.attack;
        EXPECT_EQ(c.sitting ? 0x100u : 0u, f->actionFlag.Get() & 0x300) << c.attack;
        EXPECT_EQ(c.attack, Action());
        FrameEnded();
        EXPECT_EQ(c.sitting ? "Sit1" : "Stand0", Action()) << c.attack;
        f->RunDeferredExit();
        EXPECT_EQ(0, f->attackStartWindow) << c.attack;
        EXPECT_EQ(0, f->throwBuffer) << c.attack;
    }
}

TEST_F(MovesTest, AirAttacksSetTheLandingAndFallWhenDone) {
    const struct {
        const char* attack;
        bool everyFrame;
    } cases[] = {
        {"AtJS", false},  {"AtJHS", false},  {"AtJHB", false},  {"AtJB", true},
        {"AtJLS", false}, {"AtJLHS", false}, {"AtJLHB", false}, {"AtJLB", true},
    };
    for (const auto& c : cases) {
        f->landingAction = ActionKey{};
        Go(c.attack);
        Frame();
        EXPECT_EQ("NJLand", std::string(f->landingAction.Text())) << "landing before the end: " << c.attack;
        EXPECT_EQ(kAll, f->ignoreCommand.Get()) << c.attack;
        // Emptied after the first frame to tell the two kinds apart: AtJB and AtJLB write NJLand
        // again on the next frame, the other six leave the key empty.
        f->landingAction = ActionKey{};
        Frame();
        EXPECT_EQ(c.everyFrame ? "NJLand" : "", std::string(f->landingAction.Text())) << c.attack;
        EXPECT_EQ(c.attack, Action());
        FrameEnded();
        EXPECT_EQ("JumpNV2", Action()) << c.attack;
    }
}

TEST_F(MovesTest, StunnedAirAttackLetsTheAirDefenceCutIt) {
    const struct {
        const char* attack;
        bool marks;
    } cases[] = {{"AtJS", true}, {"AtJLS", true}, {"AtJHS", false}, {"AtJB", false}};
    for (const auto& c : cases) {
        f->actionFlag.Clear(0x20000);
        Go(c.attack);
        Frame();
        EXPECT_TRUE(f->ignoreCommand.Test(0x800)) << c.attack;
        f->actionFlag.Set(0x20000);
        Frame();
        EXPECT_EQ(c.marks, !f->ignoreCommand.Test(0x800)) << c.attack;
        // The 0x20000 bit is gone from here on. Hit stop closes 0x800 again, but once it is over
        // the mark taken on the earlier frame reopens it for AtJS and AtJLS.
        f->actionFlag.Clear(0x20000);
        f->hitStop = 2;
        Frame();
        EXPECT_TRUE(f->ignoreCommand.Test(0x800)) << "stopped: " << c.attack;
        f->hitStop = 0;
        Frame();
        EXPECT_EQ(c.marks, !f->ignoreCommand.Test(0x800)) << "the mark stays: " << c.attack;
    }
    Go("AtJS");
    f->actionFlag.Set(0x20000);
    Frame();
    ASSERT_EQ(1, f->airStunMark);
    Go("JumpNV2");
    EXPECT_EQ(0, f->airStunMark) << "leaving clears the mark";
}

}  // namespace
}  // namespace movetest
