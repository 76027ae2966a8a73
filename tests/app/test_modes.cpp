/*
 * Covers the records behind the gallery, survival, time attack and versus modes. These keep their
 * progress in plain fields, so a test can place a record right at a limit and then make the one
 * call that would cross it. Opponents are drawn at random, which is why those tests run whole
 * cycles or many rounds and check what may not appear.
 */
#include <gtest/gtest.h>

#include <set>

#include "RecordsFixture.h"
#include "records/LevelInfo.h"

namespace {

using ModesTest = RecordsFixture;
using kdcs::gallery::KDCSGalleryInfo;

TEST_F(ModesTest, GalleryFollowsTheUnlockBytes) {
    KDCSGalleryInfo g;
    g.LoadUnlocks();
    // Two of the 89 entries are open with no secret unlocked, entry 87 being one of them.
    EXPECT_FLOAT_EQ(2.0f / 89.0f * 100.0f, g.GetOpenedPercent());
    EXPECT_TRUE(g.IsOpened(87));
    EXPECT_FALSE(g.IsNew(88));
    struct Case {
        int entry, unlockByte;
    };
    // No single offset leads from an entry to its byte: entry 1 uses 1650 but entry 12 uses 1652.
    // The table therefore samples the places where the numbering jumps.
    const Case cases[] = {{0, 1637}, {1, 1650}, {12, 1652}, {13, 1665}, {27, 1671},
                          {28, 1677}, {35, 1684}, {36, 1688}, {86, 1738}};
    UnlockRecord& u = GetUnlockRecord();
    for (const Case& c : cases) {
        u.Reset();
        // The secret and its seen mark share an index: byte 1637 gives 1637 - 1605 = 32 here and
        // 1637 + 139 - 1744 = 32 in the check below.
        u.UnlockSecret(c.unlockByte - 1605);
        g.LoadUnlocks();
        EXPECT_TRUE(g.IsOpened(c.entry)) << "entry " << c.entry;
        EXPECT_TRUE(g.IsNew(c.entry)) << "entry " << c.entry;
        // SetNew changes only the gallery's copy. StoreUnlocks writes it out as a seen mark, and
        // loading again proves that it was kept.
        g.SetNew(c.entry, false);
        g.StoreUnlocks();
        EXPECT_EQ(1, u.seen[c.unlockByte + 139 - 1744]) << "seen byte of entry " << c.entry;
        g.LoadUnlocks();
        EXPECT_FALSE(g.IsNew(c.entry));
    }
    EXPECT_FALSE(g.IsOpened(89));
    EXPECT_FALSE(g.IsOpened(-1));
    u.UnlockGallery();
    g.LoadUnlocks();
    EXPECT_FLOAT_EQ(100.0f, g.GetOpenedPercent());
    EXPECT_TRUE(g.IsNew(50)) << "seen marks stay 0, so everything is new";
}

TEST_F(ModesTest, SurvivalCycleRestartsAfterTheTwelveCharacters) {
    auto& sr = kdcs::sr::GetSrInfo();
    std::set<int> met;
    // 15 characters less 8, 11 and 14 leave 12, so twelve battles without a repeat use up the
    // cycle.
    for (int battle = 0; battle < 12; ++battle) {
        sr.NextBattle(GetGameState().selection);
        const int o = sr.record.opponent;
        EXPECT_TRUE(o != 8 && o != 11 && o != 14) << o;
        EXPECT_TRUE(met.insert(o).second) << "met twice in one cycle: " << o;
        EXPECT_NE(4, sr.record.opponentColour) << "colour 4 is locked";
        EXPECT_NE(5, sr.record.opponentColour);
    }
    sr.NextBattle(GetGameState().selection);
    EXPECT_TRUE(met.count(sr.record.opponent)) << "the 13th opponent starts a new cycle";
    int fought = 0;
    // The three excluded characters carry a fought mark as well, so a cycle that has just
    // restarted holds 3 + 1 = 4 marks.
    for (uint8_t f : sr.record.fought) fought += f;
    EXPECT_EQ(4, fought) << "8, 11, 14 and the new opponent";
}

TEST_F(ModesTest, SurvivalValuesAndHealth) {
    auto& sr = kdcs::sr::GetSrInfo();
    struct Case {
        int32_t wins, a, b;
    };
    // valueB equals the wins in the rows up to 10, but climbs by two from 35 to 36 wins and stops
    // at 99. valueA rises faster and is at its limit of 100 by 35.
    const Case cases[] = {{0, 0, 0}, {7, 30, 7}, {8, 33, 8}, {10, 38, 10}, {35, 100, 60},
                          {36, 100, 62}, {50, 100, 99}, {51, 100, 99}};
    for (const Case& c : cases) {
        sr.Reset();
        sr.record.wins[0] = c.wins;
        sr.NextBattle(GetGameState().selection);
        EXPECT_EQ(c.a, sr.record.valueA) << c.wins << " wins";
        EXPECT_EQ(c.b, sr.record.valueB) << c.wins << " wins";
    }

    sr.Reset();
    // The maximum comes first and the current value second, so the first round lifts 100 by 400 to
    // 500.
    kdcs::ClampedCounter health{1000, 100};
    kdcs::lv::LevelInfo level;
    level.SetLevel(12);
    level.SetExp(777);
    kdcs::sr::RoundRecord round{{0, 0, 1, 0, 0}, {1, 1, 6, 0, 0}, &health, 5, &level, 0.0f};
    sr.OnRoundEnd(round);
    EXPECT_EQ(500, health.value) << "40 % of the maximum back early in a run";
    EXPECT_EQ(1, sr.GetValue(6));
    EXPECT_EQ(12, sr.GetRecord()->level);
    EXPECT_EQ(777u, sr.GetRecord()->experience);
    EXPECT_EQ(500, sr.GetRecord()->health.value);
    sr.record.wins[6] = 999;
    sr.record.wins[0] = 47;
    // round points at this counter, so the next call starts from 0 and gives back 1000 / 2 = 500
    // plus a fixed part of 31.
    health.value = 0;
    round.r = 100.0f;
    sr.OnRoundEnd(round);
    EXPECT_EQ(999, sr.GetValue(6)) << "wins stop at 999";
    EXPECT_EQ(531, health.value) << "half the maximum plus the shrunken fixed part";
    round.loser.character = 40;  // no such character: nothing counted
    sr.OnRoundEnd(round);
    // 999 + 47 = 1046: neither the win at the cap nor the unknown loser added anything.
    EXPECT_EQ(1046, sr.Total());
}

TEST_F(ModesTest, TimeAttackTimesStopAtTheirCaps) {
    auto& ta = kdcs::ta::GetTAInfo();
    ta.Reset();
    ta.Tick();
    EXPECT_EQ(0u, ta.stages[0].frames) << "stopped after a reset";
    ta.stopped = 0;
    ta.stages[0].frames = 359999;
    ta.Tick();
    ta.Tick();
    EXPECT_EQ(360000u, ta.stages[0].frames);
    int m, s, h;
    // 360000 frames at 60 a second are 100 minutes, which two digits cannot show, so the split
    // stops at 99:59:99. In the next case 3661 frames leave one frame over, and 1/60 s becomes 1
    // hundredth.
    SplitTimeFrames(360000, &m, &s, &h);
    EXPECT_EQ(99, m);
    EXPECT_EQ(59, s);
    EXPECT_EQ(99, h);
    SplitTimeFrames(3600 + 61, &m, &s, &h);
    EXPECT_EQ(1, m);
    EXPECT_EQ(1, s);
    EXPECT_EQ(1, h);
    for (int i = 0; i < 13; ++i) {
        ta.stages[i].frames = 40000;
        // AddStageTime stores a value with the current stage and moves on to the next. The 13
        // times add up to 520000 frames, so the total is cut to 360000.
        ta.AddStageTime(i + 100);
    }
    EXPECT_EQ(13, ta.stageIndex);
    EXPECT_EQ(360000u, ta.GetTotalTime());
    ta.Tick();          // past the last stage: nothing is written
    ta.AddStageTime(5);
    EXPECT_EQ(13, ta.stageIndex);
    int32_t value = 0;
    EXPECT_TRUE(ta.GetStageTime(12, &value, &m, &s, &h));
    EXPECT_EQ(112, value);
    EXPECT_FALSE(ta.GetStageTime(13, &value, &m, &s, &h));
    GameState& g = GetGameState();
    const SideSelection before = g.selection[1];
    ta.NextOpponent(g.selection);
    EXPECT_EQ(before.character, g.selection[1].character) << "no opponent after stage 13";
}

TEST_F(ModesTest, TimeAttackOpponentColours) {
    auto& ta = kdcs::ta::GetTAInfo();
    GameState& g = GetGameState();
    g.mode = GameMode::TimeAttack;
    g.selection[0] = {0, 0, 3, 2, 0};
    // The first opponent has the player's own character, so colour 2 is ruled out along with the
    // locked 4 and 5. The colour is random, hence the 50 tries.
    for (int i = 0; i < 50; ++i) {
        ta.Reset();
        g.SetNextOpponent();
        EXPECT_EQ(3, g.selection[1].character);
        EXPECT_EQ(1, g.selection[1].device) << "the other device";
        const int colour = g.selection[1].colour;
        EXPECT_TRUE(colour != 2 && colour != 4 && colour != 5) << colour;
    }
}

TEST_F(ModesTest, VersusWinsAndCounters) {
    kdcs::vs::KDCSVSModeInfo vs;
    vs.wins[0] = 9999;
    vs.AddWin(0);
    EXPECT_EQ(9999, vs.GetWins(0));
    // The sum is clamped after the addition: -5 + 1 = -4 becomes 0. Clamping first would have
    // given 1.
    vs.wins[1] = -5;
    vs.AddWin(1);
    EXPECT_EQ(0, vs.GetWins(1));
    // Side 2 does not exist, and the call must be ignored.
    vs.AddWin(2);
    vs.ClearSideWins(0);
    EXPECT_EQ(0, vs.GetWins(0));
    kdcs::ClampedCounter c{100, 50};
    c.Add(80);
    EXPECT_EQ(100, c.value);
    c.Add(-300);
    EXPECT_EQ(0, c.value);
    c.Set(40);
    EXPECT_EQ(40, c.value);
}

}  // namespace
