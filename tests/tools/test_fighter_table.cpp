// The class tables of the fighter generator: script messages with one to
// four values, a key that moves forward, a key that holds its height, and
// the lines they refuse.
#include <gtest/gtest.h>

#include <string>

#include "tools/kit/FighterScript.h"

namespace {

TEST(FighterTable, MessagesTakeUpToFourValuesAndAKeyMayMoveOrHold) {
    kit::FighterTable t;
    std::string error;
    ASSERT_TRUE(kit::ParseFighterTable("NEsp01A 30 S 6 10 2 60 0x6 4:0x8002:12:-3\n"
                                       "GUsp6 40 S 8 20 3 100 0x6 4:5:300:90:4:10 8:7:21\n"
                                       "DWsp3Ct2 90 S 0 0 0 0 0 move:1.5\n"
                                       "NIsp901 40 A 0 0 0 0 0 hold\n",
                                       &t, &error))
        << error;
    ASSERT_EQ(4u, t.keys.size());
    const kit::FighterScriptMessage& dog = t.keys[0].messages[0];
    EXPECT_EQ(0x8002, dog.number);
    EXPECT_EQ(12.0f, dog.value);
    EXPECT_EQ(-3.0f, dog.value2);
    EXPECT_EQ(0.0f, dog.value3);
    const kit::FighterScriptMessage& spray = t.keys[1].messages[0];
    EXPECT_EQ(300.0f, spray.value);
    EXPECT_EQ(90.0f, spray.value2);
    EXPECT_EQ(4.0f, spray.value3);
    EXPECT_EQ(10.0f, spray.value4);
    EXPECT_EQ(1.5f, t.keys[2].moveSpeed);

    const std::string s = kit::FighterScriptSource(t, 100, "Test");
    EXPECT_NE(std::string::npos, s.find("_SendMessage(32770, 12.0, -3.0, 0.0, 0.0);")) << s;
    EXPECT_NE(std::string::npos, s.find("_SendMessage(5, 300.0, 90.0, 4.0, 10.0);")) << s;
    EXPECT_NE(std::string::npos, s.find("_PhysicSetParam(PHYS_SPEED, PHYS_VX, 0, 1.5);")) << s;
    // Only the moving key moves.
    const size_t gusp6 = s.find("\"GUsp6\""), dwarf = s.find("\"DWsp3Ct2\"");
    ASSERT_NE(std::string::npos, gusp6);
    EXPECT_EQ(std::string::npos, s.substr(0, dwarf).find("PHYS_VX", gusp6));
    // A holding key turns the vertical motion off as it starts and on as it ends.
    EXPECT_FALSE(t.keys[2].hold);
    ASSERT_TRUE(t.keys[3].hold);
    const std::string cling = s.substr(s.find("\"NIsp901\""));
    EXPECT_NE(std::string::npos, cling.find("in { _Motion(")) << cling;
    EXPECT_LT(cling.find("_ActFlag(ACT_VERTICAL, 0);"), cling.find("loop {")) << cling;
    EXPECT_GT(cling.find("out { _ActFlag(ACT_VERTICAL, 1); }"), cling.find("loop {")) << cling;
    EXPECT_EQ(std::string::npos, s.substr(0, s.find("\"NIsp901\"")).find("ACT_VERTICAL"));
}

TEST(FighterTable, AnAttackMayGiveLevelPoints) {
    kit::FighterTable t;
    std::string error;
    ASSERT_TRUE(kit::ParseFighterTable("WIsp01A 30 S 8 12 2 60 0x6 points:2\nWIsp01C 30 S 8 12 2 60 0x6\n", &t, &error))
        << error;
    ASSERT_EQ(2u, t.keys.size());
    EXPECT_EQ(2, t.keys[0].levelPoints);
    EXPECT_EQ(0, t.keys[1].levelPoints);
    const std::string s = kit::FighterScriptSource(t, 100, "Test");
    const size_t with = s.find("_AtkSet2(7, 0.0, 2.0, ATK_BOTH_RECORDS);");
    EXPECT_NE(std::string::npos, with) << s;
    EXPECT_EQ(std::string::npos, s.find("_AtkSet2", with + 1)) << "only the key with points";
}

TEST(FighterTable, AKeyMayAskForEffectsAtItsFrames) {
    kit::FighterTable t;
    std::string error;
    ASSERT_TRUE(kit::ParseFighterTable("YUhsp11 50 S 10 20 4 200 0x6 fx:0:0:7:0:0:1 fx:2:1:4:40\n", &t, &error)) << error;
    ASSERT_EQ(2u, t.keys[0].effects.size());
    const std::string s = kit::FighterScriptSource(t, 100, "Test");
    // The own cut-in at once with its two words, the common speed lines two
    // frames on, for 40 frames, both placed at the fighter.
    const size_t cut = s.find("_EffectExParam(0, 0.0); _EffectExParam(1, 1.0); _Effect(7, 0);");
    const size_t wait = s.find("_FrameWait(2, 0);");
    const size_t lines = s.find("_EffectSetTime(0, 1); _EffectSetTime(3, 40); _Effect(4, 1);");
    ASSERT_NE(std::string::npos, cut) << s;
    ASSERT_NE(std::string::npos, lines) << s;
    EXPECT_LT(cut, wait);
    EXPECT_LT(wait, lines);
    EXPECT_EQ(2u, [&] {
        size_t n = 0;
        for (size_t at = s.find("_EffectStack(2); _EffectPosBase(0, 0, 7);"); at != std::string::npos;
             at = s.find("_EffectStack(2); _EffectPosBase(0, 0, 7);", at + 1))
            ++n;
        return n;
    }()) << "each request starts from a fresh placement at the fighter";
}

TEST(FighterTable, APoseLineGivesACommonActionItsEffects) {
    kit::FighterTable t;
    std::string error;
    ASSERT_TRUE(kit::ParseFighterTable("K 30 S 0 0 0 0 0\npose Appear1 fx:0:0:4:0 fx:0:1:51:20:2\n", &t, &error))
        << error;
    ASSERT_EQ(1u, t.keys.size());
    ASSERT_EQ(1u, t.poses.size());
    EXPECT_EQ("Appear1", t.poses[0].action);
    const std::string s = kit::FighterScriptSource(t, 100, "Test");
    // Defined before the shared include, which runs it in the pose's entry.
    const size_t define = s.find(
        "#define POSE_FX_Appear1 _EffectStack(2); _EffectPosBase(0, 0, 7); _Effect(4, 0); _EffectStack(2); "
        "_EffectPosBase(0, 0, 7); _EffectSetTime(0, 1); _EffectSetTime(3, 20); _EffectExParam(0, 2.0); _Effect(51, 1);");
    ASSERT_NE(std::string::npos, define) << s;
    EXPECT_LT(define, s.find("common.krh"));
    for (const char* text : {"pose Appear1", "pose Appear1 fx:2:0:4:0", "pose Appear1 4:1:0", "pose Too_Long9 fx:0:0:4:0",
                             "pose win1 fx:0:0:9:0\npose win1 fx:0:0:9:0"}) {
        kit::FighterTable bad;
        EXPECT_FALSE(kit::ParseFighterTable(text, &bad, &error)) << text;
        EXPECT_NE(std::string::npos, error.find("line ")) << error;
    }
}

// An appeal's messages go out on their frames of its motion, in frame
// order, before the motion's end; a pose of another kind carries none.
TEST(FighterTable, AnAppealSendsItsClassMessagesOnTheirFrames) {
    kit::FighterTable t;
    std::string error;
    ASSERT_TRUE(kit::ParseFighterTable("pose Appl1 32:3:1 fx:0:0:4:0 10:5:2:7\n", &t, &error)) << error;
    ASSERT_EQ(1u, t.poses.size());
    const std::string s = kit::FighterScriptSource(t, 100, "Test");
    const size_t define = s.find(
        "#define POSE_MSG_Appl1 _FrameWait(10, 0); _SendMessage(5, 2.0, 7.0, 0.0, 0.0); _FrameWait(32, 0); "
        "_SendMessage(3, 1.0, 0.0, 0.0, 0.0);\n");
    ASSERT_NE(std::string::npos, define) << s;
    EXPECT_LT(define, s.find("common.krh"));
    EXPECT_NE(std::string::npos, s.find("#define POSE_FX_Appl1 ")) << s;
    // Messages alone make a pose line; no effects form is defined for it.
    ASSERT_TRUE(kit::ParseFighterTable("pose Appl2 30:3:1\n", &t, &error)) << error;
    EXPECT_EQ(std::string::npos, kit::FighterScriptSource(t, 100, "Test").find("POSE_FX_Appl2"));
    for (const char* text : {"pose win2 30:3:1", "pose Appl1 30:3", "pose Appl1 30:3:x"}) {
        kit::FighterTable bad;
        EXPECT_FALSE(kit::ParseFighterTable(text, &bad, &error)) << text;
    }
}

TEST(FighterTable, AShotLeavesTheFightersBodyAndAnAimPlacesTheNextShotsThere) {
    kit::FighterTable t;
    std::string error;
    ASSERT_TRUE(kit::ParseFighterTable("ODsp1A 30 S 8 12 2 60 0x6 shot:8:4:4:5\n"
                                       "NIsp11 20 A 4 10 2 50 0x4 shot:4:0:2:0:0.6:0.5\n"
                                       "GUsp2A 30 S 8 12 2 50 0x6 8:2:10 aim:8:5:0.8\n"
                                       "DAsp1 30 S 6 12 2 60 0x6 shot:6:4:2:6:0.8:0:0:0:1:0.3\n",
                                       &t, &error))
        << error;
    const std::string s = kit::FighterScriptSource(t, 100, "Test");
    // Placed from the fighter's position (x and height added), the offset's
    // and the speed's x turned with his facing; an own effect.
    const std::string atBody = "_EffectStack(2); _EffectPosBase(0, 0, 0x3);";
    EXPECT_NE(std::string::npos, s.find(atBody + " _EffectPos(4.0, 5.0, 0, 0x3); _Effect(4, 0);")) << s;
    EXPECT_NE(std::string::npos,
              s.find(atBody + " _EffectPos(2.0, 0.0, 0, 0x3); _EffectSpeed(0.6, 0.5, 0, 0x3); _Effect(0, 0);"))
        << s;
    // Parameter words after the set, given to the thrown effect.
    EXPECT_NE(std::string::npos,
              s.find(atBody + " _EffectPos(2.0, 6.0, 0, 0x3); _EffectSpeed(0.8, 0.0, 0, 0x3); _EffectExParam(0, 0.0);"
                              " _EffectExParam(1, 1.0); _EffectExParam(2, 0.3); _Effect(4, 0);"))
        << s;
    // The aim comes before the message that fires from it, in the same frame.
    const size_t aim = s.find(atBody + " _EffectPos(0, 5.0, 0, 0x3); _EffectSpeed(0.8, 0, 0, 0x3);");
    ASSERT_NE(std::string::npos, aim) << s;
    EXPECT_LT(aim, s.find("_SendMessage(2, 10.0"));
    for (const char* line : {"K 30 S 0 0 0 0 0 shot:0:4:1", "K 30 S 0 0 0 0 0 shot:30:4:1:2", "K 30 S 0 0 0 0 0 shot:0:-4:1:2",
                             "K 30 S 0 0 0 0 0 shot:0:4:1:2:3:4:5", "K 30 S 0 0 0 0 0 shot:0:4:x:2",
                             "K 30 S 0 0 0 0 0 shot:0:4:1:2:3:4:0:1:2:3:4:5", "K 30 S 0 0 0 0 0 shot:0:4:1:2:3:4:0:x"}) {
        kit::FighterTable bad;
        EXPECT_FALSE(kit::ParseFighterTable(line, &bad, &error)) << line;
    }
}

// A throw action's slam: its damage as a direct hit on the held fighter at
// the frame, with the row's flags and no reaction of its own; the catch
// before it deals none.
TEST(FighterTable, AThrowActionSlamsTheHeldFighterAtItsFrame) {
    kit::FighterTable t;
    std::string error;
    ASSERT_TRUE(kit::ParseFighterTable("HIsp8 30 S 4 8 2 0 0x4000000 throw:HIsp8Tr:thrdmghi\n"
                                       "HIsp8Tr 40 S 0 0 3 80 0x2000 slam:25\n",
                                       &t, &error))
        << error;
    const std::string s = kit::FighterScriptSource(t, 100, "Test");
    const size_t tr = s.find("\"HIsp8Tr\"");
    ASSERT_NE(std::string::npos, tr) << s;
    EXPECT_EQ(std::string::npos, s.substr(0, tr).find("STATE_DIRECT_HIT")) << "the catch deals none";
    const std::string slam = s.substr(tr);
    EXPECT_NE(std::string::npos, slam.find("_AttackParam(139264, 3, 80, 0, ATK_BOTH_RECORDS);")) << slam;
    EXPECT_LT(slam.find("_AttackParam("), slam.find("loop {")) << slam;
    EXPECT_NE(std::string::npos, slam.find("_FrameWait(25, 0); _SetCharaState(STATE_DIRECT_HIT, 0, 0, 0, 0); WaitMotion();"))
        << slam;
}

TEST(FighterTable, MalformedMessagesAndMovesAreRefused) {
    for (const char* line : {"K 30 S 0 0 0 0 0 fx:0:2:7:0", "K 30 S 0 0 0 0 0 fx:30:1:4:0", "K 30 S 0 0 0 0 0 fx:0:1:4",
                             "K 30 S 0 0 0 0 0 fx:0:1:4:0:1:2:3:4:5", "K 30 S 0 0 0 0 0 fx:0:1:-4:0","K 30 S 0 0 0 0 0 4:1:1:2:3:4:5", "K 30 S 0 0 0 0 0 4:1:", "K 30 S 0 0 0 0 0 4:1:1:x",
                             "K 30 S 0 0 0 0 0 move:", "K 30 S 0 0 0 0 0 move:fast", "K 30 S 4 8 2 10 0 points:0",
                             "K 30 S 4 8 2 10 0 points:-2", "K 30 S 4 8 2 10 0 points:x",
                             // a slam needs damage, no attack window and a frame inside the motion
                             "K 30 S 0 0 3 0 0 slam:10", "K 30 S 4 8 3 80 0 slam:10", "K 30 S 0 0 3 80 0 slam:30",
                             "K 30 S 0 0 3 80 0 slam:0", "K 30 S 0 0 3 80 0 slam:"}) {
        kit::FighterTable t;
        std::string error;
        EXPECT_FALSE(kit::ParseFighterTable(line, &t, &error)) << line;
        EXPECT_NE(std::string::npos, error.find("line 1")) << error;
    }
}

}  // namespace
