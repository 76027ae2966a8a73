/*
 * Checks the four kinds of records: arcade score and streak rows, the character log, the survival
 * tables and the time-attack list. A new entry goes below the entries it equals, the rows under it
 * move down and the last one drops out. Scores rank from high to low and times from low to high.
 * Places count from 1, while the survival and time-attack Insert return an index from 0, or -1
 * when nothing was entered.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "RecordsFixture.h"

namespace {

using RankingTest = RecordsFixture;

// The row starts zeroed and one byte less than the field is copied, so the name always ends in a
// NUL. "FIVEC" still arrives whole, so its refusal comes from the ranking.
RankingRow Row(const char* name, int32_t character, uint32_t score, uint32_t streak) {
    RankingRow r{};
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.character = character;
    r.score = score;
    r.streak = streak;
    return r;
}

TEST_F(RankingTest, ArcadeRankingInsertion) {
    CRankingInfo& ranking = GetGameState().ranking;
    // One table is enough to qualify: the score takes place 3, which is row index 2, while a
    // streak of 0 finds no place (-1). A row that is refused as invalid gets 0 instead.
    const RankingRow tie = Row("TIE", 2, 45000, 0);
    EXPECT_EQ(3, ranking.ScoreRank(tie)) << "an equal score goes below";
    EXPECT_EQ(-1, ranking.StreakRank(tie));
    EXPECT_TRUE(ranking.Qualifies(tie));
    EXPECT_EQ(0, ranking.ScoreRank(Row("FIVEC", 2, 90000, 9))) << "5 characters are refused";
    EXPECT_EQ(0, ranking.ScoreRank(Row("BAD", 15, 90000, 9)));
    EXPECT_FALSE(ranking.Qualifies(Row("LOW", 1, 500, 0)));

    ranking.Insert(Row("FIVEC", 2, 90000, 9));
    EXPECT_EQ(50000u, ranking.ScoreTable()[0].score);
    ranking.Insert(tie);
    EXPECT_STREQ("TIE", ranking.ScoreTable()[2].name);
    EXPECT_EQ(1000u, ranking.ScoreTable()[19].score);
    EXPECT_EQ(1000u, ranking.ScoreTable()[18].score) << "the last row dropped";

    ranking.ScoreTable()[0].character = 12;
    ranking.ScoreTable()[5].character = 12;
    ranking.StreakTable()[3].character = 12;
    ranking.RestoreDefaultRows();
    // Equal neighbours are allowed; what must hold after the restore is that neither table ever
    // rises.
    for (int i = 0; i + 1 < kRankingRows; ++i) {
        EXPECT_GE(ranking.ScoreTable()[i].score, ranking.ScoreTable()[i + 1].score) << i;
        EXPECT_GE(ranking.StreakTable()[i].streak, ranking.StreakTable()[i + 1].streak) << i;
    }
}

TEST_F(RankingTest, CharacterLogIgnoresTheFinalBoss) {
    CCharacterLog& log = GetGameState().characterLog;
    log.AddUse(14);
    log.AddBattle(14, 3);
    log.AddWin(3, 14);
    log.AddUse(-1);
    log.AddBattle(2, 99);
    // The valid character of each refused pair must stay untouched too, so the whole table is
    // checked.
    for (int c = 0; c < 15; ++c)
        for (int w = 0; w < kLogWords; ++w) ASSERT_EQ(0, GetRankingData().log[c][w]) << c << " " << w;
    EXPECT_EQ(nullptr, log.GetRow(14));
    log.AddBattle(2, 5);
    log.AddBattle(4, 4);
    log.AddWin(2, 5);
    // Word 1 + n of a row counts battles against character n, and word 15 + n counts wins. With
    // opponents 0 to 13 these are words 1 to 14 and 15 to 28, so the two ranges do not overlap.
    EXPECT_EQ(1, log.GetRow(2)[1 + 5]);
    EXPECT_EQ(1, log.GetRow(5)[1 + 2]);
    EXPECT_EQ(1, log.GetRow(4)[1 + 4]) << "a mirror match counts once";
    EXPECT_EQ(1, log.GetRow(2)[15 + 5]);
}

TEST_F(RankingTest, SurvivalTables) {
    RankingTables t;
    const RankingEntry equalFirst{"EQ", 3};
    EXPECT_EQ(4, t.GetPlace(0, equalFirst)) << "equal to places 1 to 3 ranks below them";
    EXPECT_EQ(3, t.Insert(0, equalFirst));
    EXPECT_EQ(-1, t.Insert(0, RankingEntry{"LOW", 1})) << "equal to the fifth does not enter";
    // Read as signed, 0xFFFFFFFF would be -1 and rank last.
    const int place = t.GetPlace(1, RankingEntry{"TOP", 0xFFFFFFFFu});
    EXPECT_EQ(place - 1, t.Insert(1, RankingEntry{"TOP", 0xFFFFFFFFu})) << "the place is the insert place + 1";
    EXPECT_STREQ("TOP", t.tables[1][0].name) << "scores compare unsigned";
    EXPECT_EQ(-1, t.Insert(15, RankingEntry{"OUT", 9}));
    EXPECT_FALSE(t.WouldEnter(-1, RankingEntry{"OUT", 9}));

    t.ResetTable(1);
    EXPECT_STREQ("CP0", t.tables[1][0].name);
    EXPECT_STREQ("EQ", t.tables[0][3].name) << "other tables unchanged";
    for (int n : {8, 11, 14}) {
        EXPECT_FALSE(RankingTables::IsUsedTable(n));
        EXPECT_EQ(0u, t.tables[n][0].score);
    }
    // With 500 table 6 sorts first. The unused tables score 0 and come last, equal ones by falling
    // number: 14 at position 12 and 8 at position 14.
    t.tables[6][0].score = 500;
    int number = -1;
    EXPECT_EQ(t.tables[6], t.GetSortedTable(0, &number));
    EXPECT_EQ(6, number);
    t.GetSortedTable(14, &number);
    EXPECT_EQ(8, number);
    t.GetSortedTable(12, &number);
    EXPECT_EQ(14, number);
    EXPECT_EQ(nullptr, t.GetSortedTable(15, &number));
}

TEST_F(RankingTest, TimeAttackRecords) {
    RecordTable r;
    EXPECT_EQ(-1, r.Insert(RecordEntry{1, "SAME", 140400})) << "equal to the 20th";
    EXPECT_EQ(19, r.Insert(RecordEntry{1, "FAST", 140399}));
    EXPECT_STREQ("FAST", r.entries[19].name);
    // 0xFFFF is 65535 frames, under the built-in best of 72000.
    EXPECT_EQ(0, r.Insert(RecordEntry{2, "BEST", 0xFFFFu}));
    EXPECT_EQ(136800u, r.entries[19].frames) << "the old 20th is pushed out";
    EXPECT_EQ(2, r.GetPlace(RecordEntry{0, "", 0xFFFFu}));
    int c, m, s, h;
    // Index 1 now holds the former first entry: 72000 frames at 60 a second are 20 minutes and 0
    // seconds.
    ASSERT_TRUE(r.GetEntry(1, &c, &m, &s, &h));
    EXPECT_EQ(13, c);
    EXPECT_EQ(20, m);
    EXPECT_EQ(0, s);
    EXPECT_FALSE(r.GetEntry(20, &c, &m, &s, &h));
    r.ResetEntry(0);
    EXPECT_STREQ("CP0", r.entries[0].name);
}

}  // namespace
