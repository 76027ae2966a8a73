// Scripted moves of the sample fighters in the headless duel: each reaches
// the actions, positions and meters the movement, jump and attack rules give.
#include "tests/duel/DuelTestUtil.h"

namespace dueltest {
namespace {

// Lets one test play several duels and read positions from the log. The log gains one entry per
// side for each frame run, so after a restart index 0 is the state after the new duel's first
// step.
class MovesTest : public DuelTest {
protected:
    // A fresh duel for the next case of a table.
    void Restart() {
        // gtest calls SetUp once per test, so a table of cases has to repeat it by hand. The logs
        // must be emptied because Run appends to them: with old entries left in, frame numbers and
        // Actions would still describe the previous case.
        TearDown();
        log[0].clear();
        log[1].clear();
        script.Clear();
        SetUp();
    }
    // Needs at least one frame run since the last restart, as back() on an empty log is undefined.
    float X(int side) const { return log[side].back().x; }
    float XAt(int side, size_t frame) const { return log[side][frame].x; }
};

TEST_F(MovesTest, WalksForwardAndBackAndStopsWhenReleased) {
    // Side 0 faces +x, side 1 faces -x: R is forward for side 0, back for side 1.
    struct Case {
        const char* buttons[2];
        const char* action[2];
        float sign[2];
    } cases[] = {
        {{"R", "L"}, {"FWalk", "FWalk"}, {1.0f, -1.0f}},
        {{"L", "R"}, {"BWalk", "BWalk"}, {-1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Restart();
        // Both players hold their button from frame 0 and let go at frame 30, so one duel tests
        // both sides.
        Script(std::string("0 0 ") + c.buttons[0] + "\n30 0 -\n0 1 " + c.buttons[1] + "\n30 1 -\n");
        Run(60);
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(c.action[s], Name(log[s][10].action)) << "side " << s << " holding " << c.buttons[s];
            // Starts at 2 to allow the walk a moment to begin, and ends before the release at 30.
            // The sign turns movement toward -x into a positive difference.
            for (size_t f = 2; f < 28; ++f)
                EXPECT_GT(c.sign[s] * (XAt(s, f) - XAt(s, f - 1)), 0.0f) << "side " << s << " frame " << f;
            EXPECT_EQ("Stand0", Name(log[s].back().action)) << Trace(s);
            // Frame 50 is 20 frames after the release; exact equality up to the last frame shows
            // that no drift is left.
            EXPECT_EQ(XAt(s, 50), X(s)) << "stopped after the release";
            EXPECT_EQ(0.0f, log[s].back().y);
            // Facing is 1 for +x and 0 for -x, so side 0 must still have 1 and side 1 must have 0.
            EXPECT_EQ(1 - s, log[s].back().facing) << "walking never turns";
        }
    }
}

TEST_F(MovesTest, DoubleTapsStepForwardAndBack) {
    struct Case {
        const char* tap;
        const char* action;
        float sign;
    } cases[] = {{"R", "FStep", 1.0f}, {"L", "BStep", -1.0f}};
    for (const Case& c : cases) {
        Restart();
        // Pressed on frames 0-1, open on 2-3, pressed again on 4-6 and released at 7: two taps
        // close enough to count as a double tap.
        Script(std::string("0 0 ") + c.tap + "\n2 0 -\n4 0 " + c.tap + "\n7 0 -\n");
        Run(60);
        EXPECT_TRUE(Visited(0, c.action)) << Trace(0);
        EXPECT_EQ("Stand0", Name(log[0].back().action)) << Trace(0);
        // Side 0 starts at x = -10 and side 1 at +10; the tests below use the same numbers.
        const float moved = X(0) - (-10.0f);
        EXPECT_GT(c.sign * moved, 0.0f);
        // Seven frames of walking would cover about one unit; a step goes further.
        EXPECT_GT(c.sign * moved, 7.0f * F(0).ParamF(c.sign > 0 ? CharaParam::WalkForward : CharaParam::WalkBack))
            << "a step covers more than walking for as long as the taps";
        EXPECT_EQ(10.0f, X(1)) << "the other fighter stays";
    }
}

TEST_F(MovesTest, CrouchesWhileDownIsHeldAndStandsUpAfter) {
    Script("0 0 D\n30 0 -\n");
    Run(70);
    EXPECT_TRUE(VisitedInOrder(0, {"Sit0", "Sit1", "Stand0"})) << Trace(0);
    // Frame 25 lies just before the release at 30, when the crouch has settled.
    EXPECT_NE(0u, log[0][25].actionFlag & FighterBit::Crouching) << "sitting posture while down is held";
    EXPECT_EQ(0u, log[0].back().actionFlag & FighterBit::Crouching);
    EXPECT_EQ(-10.0f, X(0)) << "crouching does not move";
}

TEST_F(MovesTest, TurnsToFaceAnOpponentBehind) {
    Run(1);
    PlayerTask& a = F(0);
    // Both stored positions get the same value, so they agree when the next frame begins. At 20
    // side 0 stands beyond side 1, which leaves both fighters with their backs to each other.
    a.position[0] = a.workPosition[0] = 20.0f;  // behind the opponent at +10
    Run(60);
    EXPECT_TRUE(Visited(0, "TurnR")) << Trace(0);
    EXPECT_TRUE(Visited(1, "TurnL")) << Trace(1);
    EXPECT_EQ(0, log[0].back().facing) << "side 0 now faces -x";
    EXPECT_EQ(1, log[1].back().facing) << "side 1 now faces +x";
    EXPECT_EQ("Stand0", Name(log[0].back().action)) << Trace(0);
    EXPECT_EQ("Stand0", Name(log[1].back().action)) << Trace(1);
}

TEST_F(MovesTest, JumpsRiseFallAndLand) {
    struct Case {
        const char* text;
        std::vector<std::string> actions;
        float sign;  // of the horizontal travel; 0: none
    } cases[] = {
        {"0 0 U\n5 0 -\n", {"NJBegin", "JumpNV0", "JumpNV1", "JumpNV2", "NJLand", "Stand0"}, 0.0f},
        {"0 0 UR\n5 0 -\n", {"NJBegin", "JumpNF0", "JumpNF1", "JumpNV2", "NJLand", "Stand0"}, 1.0f},
        {"0 0 UL\n5 0 -\n", {"NJBegin", "JumpNB0", "JumpNB1", "JumpNV2", "NJLand", "Stand0"}, -1.0f},
        {"0 0 D\n6 0 U\n10 0 -\n", {"HJBegin", "JumpNV0", "JumpNV1", "JumpNV2", "NJLand", "Stand0"}, 0.0f},
    };
    // Outlives the loop's restarts so that the high jump can be compared with the neutral one. The
    // neutral row must therefore come before the HJBegin row, or the comparison would be with 0.
    float neutralPeak = 0.0f;
    for (const Case& c : cases) {
        Restart();
        Script(c.text);
        Run(100);
        EXPECT_TRUE(VisitedInOrder(0, c.actions)) << c.text << ": " << Trace(0);
        EXPECT_GT(MaxY(0), 1.0f) << c.text;
        EXPECT_EQ(0.0f, log[0].back().y) << c.text;
        EXPECT_EQ(0u, log[0].back().actionFlag & FighterBit::Airborne) << c.text;
        const float dx = X(0) - (-10.0f);
        if (c.sign == 0.0f) {
            // A neutral jump may not move sideways at all, so this is an exact comparison.
            EXPECT_EQ(0.0f, dx) << c.text;
        } else {
            EXPECT_GT(c.sign * dx, 1.0f) << c.text;
        }
        if (c.actions[0] == "NJBegin" && c.sign == 0.0f) neutralPeak = MaxY(0);
        if (c.actions[0] == "HJBegin") {
            EXPECT_GT(MaxY(0), neutralPeak) << "a high jump goes higher";
        }
    }
}

// Side 0 walks up to side 1, then presses the button.
const char* kApproach = "0 0 R\n80 0 -\n";

TEST_F(MovesTest, AttacksThatConnectHurtAndGainMagic) {
    struct Case {
        const char* button;
        const char* action;
    } cases[] = {{"A", "AtS"}, {"B", "AtB"}, {"C", "AtHS"}, {"X", "AtHB"}};
    for (const Case& c : cases) {
        Restart();
        // The walk ends at frame 80, and ten idle frames let the fighter stop before the button
        // goes down at 90 and up at 94.
        Script(std::string(kApproach) + "90 0 " + c.button + "\n94 0 -\n");
        // Plays frames 0 to 89, so life and magic are read just before the press. The 80 frames
        // after that hold the attack and the return to standing.
        Run(90);
        const int32_t lifeBefore = F(1).life, magicBefore = F(0).magic;
        Run(80);
        EXPECT_TRUE(VisitedInOrder(0, {c.action, "Stand0"})) << c.button << ": " << Trace(0);
        EXPECT_LT(F(1).life, lifeBefore) << c.action << " hits";
        // A knock-out would bring in other rules, so the hit must leave some life.
        EXPECT_GT(F(1).life, 0);
        EXPECT_GT(F(0).magic, magicBefore) << c.action << " gains magic";
        EXPECT_EQ(500, F(0).life) << "the attacker is not hurt";
    }
}

TEST_F(MovesTest, AttackOutOfReachMisses) {
    // Without the approach the fighters stand 20 units apart, from -10 to +10.
    Script("0 0 A\n4 0 -\n");
    Run(60);
    EXPECT_TRUE(VisitedInOrder(0, {"AtS", "Stand0"})) << Trace(0);
    EXPECT_EQ(500, F(1).life);
    EXPECT_EQ(0, F(0).magic);
    // An attack that misses must not even set off the guard reaction.
    EXPECT_FALSE(Visited(1, "gdstand2")) << Trace(1);
}

TEST_F(MovesTest, AttackIntoAHeldGuardIsBlocked) {
    // Side 1 holds back (+x for a fighter facing -x) as the attack comes.
    Script(std::string(kApproach) + "90 0 C\n94 0 -\n88 1 R\n130 1 -\n");
    Run(170);
    // Side 1 holds back from frame 88, two before the press, until 130. It walks back, is put into
    // the guard by the hit and, with the button still down, walks back again; the second BWalk
    // shows that the guard ends by itself.
    EXPECT_TRUE(VisitedInOrder(1, {"BWalk", "gdstand2", "BWalk"})) << "the guard hit: " << Trace(1);
    EXPECT_EQ(500, F(1).life) << "a guarded normal attack takes no life";
    // The opposite of the miss above, which leaves magic at 0: contact is what earns it, not
    // damage.
    EXPECT_GT(F(0).magic, 0) << "the attacker gains on a guarded hit too";
    EXPECT_TRUE(VisitedInOrder(0, {"AtHS", "Stand0"})) << Trace(0);
}

}  // namespace
}  // namespace dueltest
