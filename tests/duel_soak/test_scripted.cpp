// Scripted duels of the sample fighters: a knock-out, a throw and its break,
// air recovery and passive landing, the defence stance against standing and
// low attacks, heat-up and the win pose.
#include "actor/CharaEvent.h"
#include "tests/duel/DuelTestUtil.h"

namespace dueltest {
namespace {

class Scripted : public DuelTest {
protected:
    void Restart() {
        TearDown();
        log[0].clear();
        log[1].clear();
        script.Clear();
        SetUp();
    }
    // The first logged frame at which side is in action; -1 when never.
    int FirstFrameIn(int side, const char* action) const {
        for (size_t i = 0; i < log[side].size(); ++i)
            if (Name(log[side][i].action) == action) return static_cast<int>(i);
        return -1;
    }
};

// Side 0 walks up to side 1 (80 frames), then presses the button at 90.
const std::string kApproach = "0 0 R\n80 0 -\n";

TEST_F(Scripted, LethalHitKnocksOutAndLaunches) {
    Script(kApproach + "90 0 C\n94 0 -\n");
    Run(1);
    F(1).life = 1;
    Run(200);
    EXPECT_EQ(0, F(1).life);
    EXPECT_TRUE(F(1).actionFlag.Test(FighterBit::KnockedOut)) << "knocked out for good";
    EXPECT_TRUE(Visited(1, "dgup")) << "a grounded knock-out is launched: " << Trace(1);
    EXPECT_GT(MaxY(1), 1.0f) << "launched into the air";
    EXPECT_EQ(0.0f, log[1].back().y) << "back on the ground";
    const std::string last = Name(log[1].back().action);
    EXPECT_TRUE(last == "downb" || last == "downf") << "the loser stays lying: " << Trace(1);
    EXPECT_EQ(500, F(0).life);
    EXPECT_FALSE(F(0).actionFlag.Test(FighterBit::KnockedOut));
}

// Side 1 jumps as side 0 comes near; side 0's heavy attack catches it rising.
TEST_F(Scripted, FighterHitInTheAirRecoversAtTheApexAndLandsOnItsFeet) {
    Script("0 0 R\n80 0 -\n80 1 U\n83 1 -\n83 0 C\n86 0 -\n");
    Run(250);
    EXPECT_LT(F(1).life, 500);
    EXPECT_TRUE(VisitedInOrder(1, {"JumpNV0", "dgup", "passky", "JumpNV2", "NJLand", "Stand0"})) << Trace(1);
    const int recovery = FirstFrameIn(1, "passky");
    ASSERT_GT(recovery, 0);
    EXPECT_GT(log[1][recovery].y, 1.0f) << "recovered high in the air";
    EXPECT_FALSE(Visited(1, "dgutf")) << Trace(1);
    EXPECT_FALSE(Visited(1, "downb") || Visited(1, "downf")) << Trace(1);
    EXPECT_EQ("Stand0", Name(log[1].back().action)) << Trace(1);
}

// Forward and D: the sample fighter's launcher. The launched fighter has no
// air recovery; it falls, and GACHI within its last five frames of the fall
// (the landing frame included) makes it land on its feet.
TEST_F(Scripted, LaunchedFighterLandsPassivelyWithGachiInTheLastFiveFramesOfTheFall) {
    const std::string launch = kApproach + "90 0 RX\n94 0 -\n";
    Script(launch);
    Run(300);
    EXPECT_TRUE(VisitedInOrder(0, {"AtLHB", "Stand0"})) << Trace(0);
    EXPECT_TRUE(VisitedInOrder(1, {"dgup", "dgutf", "dgfall", "dgftd", "downb", "wakeb", "Stand0"})) << Trace(1);
    EXPECT_FALSE(Visited(1, "passky")) << "a launcher allows no air recovery: " << Trace(1);
    const int landing = FirstFrameIn(1, "dgftd");
    ASSERT_GT(landing, 100);
    EXPECT_GT(MaxY(1), 10.0f);
    struct Case {
        int before;  // frames the press comes before the landing frame
        bool passive;
    } cases[] = {{6, false}, {5, false}, {4, true}, {2, true}, {0, true}, {-1, false}};
    for (const Case& c : cases) {
        Restart();
        const int press = landing - c.before;
        Script(launch + std::to_string(press) + " 1 G\n" + std::to_string(press + 3) + " 1 -\n");
        Run(300);
        const std::string what = std::to_string(c.before) + " frames before: " + Trace(1);
        EXPECT_EQ(c.passive, Visited(1, "pasland")) << what;
        EXPECT_EQ(!c.passive, Visited(1, "dgftd")) << what;
        EXPECT_EQ(!c.passive, Visited(1, "downb")) << what;
        if (c.passive) {
            EXPECT_EQ(landing, FirstFrameIn(1, "pasland")) << what;
        }
        EXPECT_EQ("Stand0", Name(log[1].back().action)) << what;
    }
}

TEST_F(Scripted, ThrowByReachClinchesThrowsAndTheThrownFighterLiesThenGetsUp) {
    Script(kApproach + "90 0 T\n94 0 -\n");
    Run(300);
    EXPECT_TRUE(VisitedInOrder(0, {"thrcatch", "thrint", "throwF", "Stand0"})) << Trace(0);
    EXPECT_TRUE(VisitedInOrder(1, {"thinthi", "thrdmghi", "downf", "wakef", "Stand0"})) << Trace(1);
    const int lying = FirstFrameIn(1, "downf");
    ASSERT_GE(lying, 0);
    EXPECT_EQ(0.0f, log[1][lying].y) << "down on the ground";
    // The slam of the throw takes life; the catch and the clinch take none.
    const int thrown = FirstFrameIn(1, "thrdmghi");
    ASSERT_GT(thrown, 0);
    EXPECT_EQ(500, log[1][thrown].life);
    EXPECT_GT(500, log[1][lying].life) << Trace(1);
    EXPECT_EQ(log[1][lying].life, F(1).life) << "one hit only";
    EXPECT_EQ("Stand0", Name(log[1].back().action)) << Trace(1);
    EXPECT_EQ("Stand0", Name(log[0].back().action)) << Trace(0);
}

TEST_F(Scripted, HeldFighterBreaksTheThrowWithAAndBInTheClinch) {
    Script(kApproach + "90 0 T\n94 0 -\n");
    Run(200);
    const int clinch = FirstFrameIn(1, "thinthi");
    ASSERT_GT(clinch, 0) << Trace(1);
    struct Case {
        int delay;  // frames into the clinch the held fighter presses A and B
        bool breaks;
    } cases[] = {{0, true}, {3, true}, {12, false}};
    for (const Case& c : cases) {
        Restart();
        Script(kApproach + "90 0 T\n94 0 -\n" + std::to_string(clinch + c.delay) + " 1 AB\n" +
               std::to_string(clinch + c.delay + 3) + " 1 -\n");
        Run(300);
        EXPECT_EQ(c.breaks, Visited(1, "throwDF")) << "delay " << c.delay << ": " << Trace(1);
        EXPECT_EQ(c.breaks, Visited(0, "throwDF")) << "delay " << c.delay << ": " << Trace(0);
        EXPECT_EQ(!c.breaks, Visited(1, "thrdmghi")) << "delay " << c.delay << ": " << Trace(1);
        EXPECT_EQ("Stand0", Name(log[0].back().action)) << Trace(0);
        if (c.breaks) {
            EXPECT_EQ(500, F(1).life) << "a broken throw deals no damage";
        } else {
            EXPECT_GT(500, F(1).life) << "the throw deals its damage";
        }
    }
}

// Round result 1: player 1 won (its loser lies or stands as it is); 5:
// player 1 won on time, and the loser plays its lose pose.
TEST_F(Scripted, RoundWinnerPlaysItsWinPoseAndATimedOutLoserItsLosePose) {
    for (int32_t code : {1, 5}) {
        Restart();
        Run(10);
        PostCharaEvent9(code, 0);
        Run(200);
        // The winner's class picks one of its two win poses.
        const std::string win = Visited(0, "win2") ? "win2" : "win1";
        EXPECT_TRUE(VisitedInOrder(0, {win, win + "lp"})) << code << ": " << Trace(0);
        EXPECT_EQ(win + "lp", Name(log[0].back().action)) << code << ": " << Trace(0);
        EXPECT_FALSE(Visited(1, "win1") || Visited(1, "win2")) << code << ": " << Trace(1);
        EXPECT_EQ(code == 5, VisitedInOrder(1, {"tuplose", "tuplosel"})) << code << ": " << Trace(1);
        EXPECT_EQ(code == 5 ? "tuplosel" : "Stand0", Name(log[1].back().action)) << code << ": " << Trace(1);
        EXPECT_FALSE(Visited(0, "tuplose")) << code << ": " << Trace(0);
    }
}

TEST_F(Scripted, DefenceStanceTakesAttacksItsDirectionFits) {
    // Side 1 presses GACHI, with or without down, as the attack comes out.
    struct Case {
        const char* attack;
        const char* defence;
        const char* reaction;  // the defence action, or null: the attack hits
    } cases[] = {
        {"C", "G", "dfnt"},    // a standing attack against the neutral stance
        {"DC", "DG", "dfsit"},  // a low attack against the crouching stance
        {"DC", "G", nullptr},   // the standing stance does not take a low attack
        {"C", "DG", nullptr},   // nor the crouching one a standing attack
    };
    for (const Case& c : cases) {
        Restart();
        Script(kApproach + "90 0 " + c.attack + "\n94 0 -\n92 1 " + c.defence + "\n95 1 -\n");
        Run(200);
        const std::string what = std::string(c.attack) + " against " + c.defence + ": " + Trace(1);
        if (c.reaction) {
            EXPECT_TRUE(Visited(1, c.reaction)) << what;
            EXPECT_EQ(500, F(1).life) << what;
        } else {
            EXPECT_LT(F(1).life, 500) << what;
        }
        EXPECT_TRUE(Name(log[1].back().action) == "Stand0") << what;
    }
}

TEST_F(Scripted, HeatUpSpendsAThousandMagicAndEndsByItself) {
    struct Case {
        int32_t magic;
        bool starts;
    } cases[] = {{1000, true}, {2500, true}, {999, false}};
    for (const Case& c : cases) {
        Restart();
        Script("10 0 AC\n13 0 -\n");
        Run(1);
        EXPECT_EQ(3000, F(0).magicMax);
        F(0).magic = c.magic;
        Run(20);
        EXPECT_EQ(c.starts, F(0).actionFlag.Test(FighterBit::HeatUp) != 0) << c.magic;
        EXPECT_EQ(c.starts ? c.magic - 1000 : c.magic, F(0).magic) << c.magic;
        if (!c.starts) continue;
        Run(600);
        EXPECT_FALSE(F(0).actionFlag.Test(FighterBit::HeatUp)) << "heat-up runs out";
        EXPECT_EQ("Stand0", Name(log[0].back().action)) << Trace(0);
    }
}

}  // namespace
}  // namespace dueltest
