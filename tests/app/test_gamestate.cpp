/*
 * Drives the game state through arcade routes, scores, battle results, challengers and stage
 * choice. The game state talks to a cockpit and an income device through interfaces, and the fakes
 * here note those calls so that a test can check them beside the state fields. In
 * RecordBattleResult the winning side comes first and the losing side second. Tests that depend on
 * random routes check rules that hold for any draw, or replay the generator from a known seed.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "RecordsFixture.h"

namespace {

struct FakeTask : ICockpitTask {
    void SetMode(int m) override { modes.push_back(m); }
    void SetEndFlag() override { ended = true; }
    std::vector<int> modes;
    bool ended = false;
};

// Serves sides 0 and 1 and gives null for any other. The -1 start values differ from what the game
// state is expected to send, so a call that was not made is noticed.
struct FakeCockpit : ICockpitManager {
    ICockpitTask* GetTask(int side) override { return side == 0 || side == 1 ? &tasks[side] : nullptr; }
    void ResetTasks() override { ++resets; }
    void SetVisible(int a, int b) override { visible = {a, b}; }
    void SetWaitMessage(int flag) override { wait = flag; }
    FakeTask tasks[2];
    int resets = 0;
    std::pair<int, int> visible{-1, -1};
    int wait = -1;
};

struct FakeIncome : IIncome {
    int Open(const char*) override { return 1; }
    int Close() override { return 1; }
    int Record(uint32_t kind, int32_t) override {
        kinds.push_back(kind);
        return 1;
    }
    const char* GetVersion() override { return "test"; }
    std::vector<uint32_t> kinds;
};

// The fakes are members, so the global pointers to them may not outlive the fixture: the income
// device is cleared here and the cockpit by the base TearDown. They are hooked up after the base
// SetUp and therefore miss the calls made during its resets.
class GameStateTest : public RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        GetGameState().cockpit = &cockpit;
        SetIncomeDevice(&income);
    }
    void TearDown() override {
        SetIncomeDevice(nullptr);
        RecordsFixture::TearDown();
    }
    FakeCockpit cockpit;
    FakeIncome income;
};

// Characters with a single stage to their name. They may repeat the stage of the battle before, so
// the route test exempts them from its no-repeat check.
const std::set<int> kSingleStage = {2, 5, 6, 7, 8, 9, 10, 11, 12, 14};

TEST_F(GameStateTest, ArcadeRoutesFollowTheRules) {
    // 15 characters with 60 seeds each make 900 routes. Battles 0 to 5 are drawn without repeats
    // from those who are neither the player, the rival nor one of the four banned characters;
    // battles 6, 7 and 8 are fixed.
    for (int character = 0; character < 15; ++character) {
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            RandomSeed(seed);
            PlayerProgress p;
            p.BuildArcadeRoute(character);
            const int rival = GetRival(character);
            std::set<int> seen;
            for (int i = 0; i < 6; ++i) {
                const int o = p.opponents[i];
                EXPECT_TRUE(o >= 0 && o < 15) << character;
                EXPECT_NE(character, o) << "character " << character << " seed " << seed;
                EXPECT_NE(rival, o);
                for (int banned : {8, 10, 11, 14}) EXPECT_NE(banned, o);
                EXPECT_TRUE(seen.insert(o).second) << "opponent repeated";
            }
            EXPECT_EQ(rival, p.opponents[6]);
            EXPECT_EQ(10, p.opponents[7]);
            EXPECT_EQ(14, p.opponents[8]);
            for (int i = 0; i < 9; ++i) {
                // Before the first battle there is no earlier stage, and stage 9 stands in as the
                // one to avoid.
                const int previous = i == 0 ? 9 : p.stages[i - 1];
                if (!kSingleStage.count(p.opponents[i])) {
                    EXPECT_NE(previous, p.stages[i]) << "character " << character << " seed " << seed << " battle " << i;
                }
            }
        }
    }
    // The rule of the route puts characters 8, 10, 11 and 14 on their own routes.
    for (int character : {8, 10, 11, 14}) {
        PlayerProgress p;
        p.BuildArcadeRoute(character);
        bool meetsSelf = false;
        // Characters 10 and 14 meet themselves in the fixed last two battles. The first six
        // exclude the player, so 8 and 11 can only do so as their own rival in battle 6.
        for (int o : p.opponents) meetsSelf |= o == character;
        EXPECT_TRUE(meetsSelf) << character;
    }
}

// The counter must equal the number of raw draws, or online peers drift.
TEST_F(GameStateTest, EveryDrawAdvancesTheCounter) {
    for (int character = 0; character < 15; ++character) {
        RandomSeed(77);
        SetRandomDrawCounter(0);
        PlayerProgress p;
        p.BuildArcadeRoute(character);
        PickStageForCharacter(2, 0);  // a single candidate equal to the one to avoid
        // This direct draw is made before the counter is read, so the check relies on plain
        // RandomUInt32 calls not being counted. If the route and the stage took 5 draws, replaying
        // 5 from the same seed must make the sixth equal to next.
        const uint32_t next = RandomUInt32();
        const uint32_t draws = GetRandomDrawCounter();
        RandomSeed(77);
        for (uint32_t i = 0; i < draws; ++i) RandomUInt32();
        EXPECT_EQ(next, RandomUInt32()) << "character " << character << ", " << draws << " draws counted";
    }
    EXPECT_EQ(0, PickStageForCharacter(2, 0)) << "no other choice";
}

TEST_F(GameStateTest, ScoresAndContinues) {
    GameState& g = GetGameState();
    // The last two digits of a score count the continues, and capping keeps them: 99999950 plus
    // 100 stays at 99999950, while a sum ending in 00 is cut to 99999900.
    g.side[0].score = 99999999;
    g.AddScore(0, 500);
    EXPECT_EQ(99999999u, g.side[0].score);
    g.side[0].score = 99999950;
    g.AddScore(0, 100);
    EXPECT_EQ(99999950u, g.side[0].score);
    g.side[0].score = 4000000000u;
    g.AddScore(0, 4000000000u);  // a 32-bit sum would wrap
    EXPECT_EQ(99999900u, g.side[0].score);

    g.side[1].score = 1299;
    g.ContinueSide(1);
    EXPECT_EQ(1299u, g.side[1].score) << "99 continues stay 99";
    // A continue adds 1 to the score, 1205 to 1206, and ends the streak. At 1299 another one would
    // carry into the hundreds and look like points, so the score stays put.
    g.side[1].score = 1205;
    g.side[1].streak = 4;
    g.ContinueSide(1);
    EXPECT_EQ(1206u, g.side[1].score);
    EXPECT_EQ(0u, g.side[1].streak);
    EXPECT_EQ(std::vector<int>({3, 3}), cockpit.tasks[1].modes);
}

TEST_F(GameStateTest, RecordCoinLeavesThePlayingFlagSet) {
    GameState& g = GetGameState();
    g.RecordCoin();
    EXPECT_EQ(1, g.playing);
    EXPECT_EQ(std::make_pair(1, 1), cockpit.visible);
    EXPECT_EQ(0, cockpit.wait);
    EXPECT_EQ(std::vector<uint32_t>({0x0E000000u}), income.kinds);
    // The arcade mode number names the side: 2 for side 1.
    g.StartArcade(1);
    EXPECT_EQ(2, g.mode);
    EXPECT_EQ(0x0D000000u, income.kinds.back());
}

TEST_F(GameStateTest, NinthWinFinishesTheRoute) {
    GameState& g = GetGameState();
    g.StartArcade(0);
    g.SetupSide(0, 0, 3, 0);
    g.playing = 1;
    // finished is checked before each result, so it must still be 0 ahead of the ninth win.
    // battleIndex then stays at 8, the last valid index into the nine opponents and stages.
    for (int battle = 0; battle < 9; ++battle) {
        EXPECT_EQ(0, g.progress[0].finished) << battle;
        g.RecordBattleResult(0, 1);
    }
    EXPECT_EQ(8, g.progress[0].battleIndex);
    EXPECT_EQ(1, g.progress[0].finished);
    EXPECT_EQ(1, g.progress[1].gameOver);
    EXPECT_EQ(0, g.playing);
    EXPECT_EQ(1, cockpit.wait);
    g.RecordBattleResult(1, 0);
    EXPECT_TRUE(cockpit.tasks[0].ended) << "the human lost";
    EXPECT_EQ(4, cockpit.tasks[0].modes.back());
}

TEST_F(GameStateTest, VersusStreaksAgainstTheMaximumWins) {
    GameState& g = GetGameState();
    struct Case {
        int32_t setting;
        int winsToEnd;  // 0: never within 40
    };
    // The setting is a choice and not the number of wins: 0 ends the run after 5, 1 after 10, and
    // 6 sets no limit that 40 wins would reach.
    for (const Case c : {Case{0, 5}, Case{6, 0}, Case{1, 10}}) {
        GetGameOptions().rules.maxVersusWins = c.setting;
        g.Reset();
        // The log is cleared separately so that its counts cover one case only.
        g.characterLog.Clear();
        g.SetupSide(0, 0, 1, 0);
        g.SetupSide(1, 1, 2, 0);
        int ended = 0;
        for (int win = 1; win <= 40 && !ended; ++win) {
            // A result turns the mode from 5 into 1 for the winner, so mode and playing are set
            // again before the next win to make it another versus battle.
            g.mode = 5;
            g.playing = 1;
            g.RecordBattleResult(0, 1);
            EXPECT_EQ(1, g.mode) << "the winner carries on as the arcade side";
            if (g.progress[1].gameOver) ended = win;
        }
        EXPECT_EQ(c.winsToEnd, ended) << "setting " << c.setting;
        if (c.winsToEnd) {
            EXPECT_EQ(1, g.progress[0].maxWins);
            EXPECT_EQ(0, g.playing);
            EXPECT_EQ(5, cockpit.tasks[1].modes.back());
        } else {
            EXPECT_EQ(40u, g.side[0].streak);
        }
        // Row 1 belongs to the winner's character. Its wins over character 2 sit 15 places in, at
        // index 17.
        EXPECT_EQ(c.winsToEnd ? c.winsToEnd : 40, g.characterLog.GetRow(1)[15 + 2]) << "the log counts every win";
        EXPECT_EQ(1, g.characterLog.GetRow(2)[0]) << "and each use";
    }
}

TEST_F(GameStateTest, ChallengerJoinsAndNextOpponent) {
    GameState& g = GetGameState();
    g.StartArcade(0);
    g.SetupSide(0, 2, 4, 0);
    g.SetNextOpponent();
    EXPECT_EQ(g.progress[0].opponents[0], g.selection[1].character);
    EXPECT_EQ(1, g.selection[1].side);
    g.progress[1].continueFlag = 0;
    g.JoinChallenger(1);
    EXPECT_EQ(3, g.mode);
    EXPECT_EQ(1u, g.side[0].score) << "the other side counts a continue";
    // Unknown sides and characters do nothing.
    g.SetupSide(0, 0, 15, 0);
    g.SetupSide(2, 0, 1, 0);
    g.AddScore(-1, 5);
    g.RecordBattleResult(0, 7);
    EXPECT_EQ(4, g.selection[0].character);
    EXPECT_STREQ("", GetCharaName(15));
}

TEST_F(GameStateTest, NextStageByMode) {
    GameState& g = GetGameState();
    g.selection[0].character = 2;  // always stage 0
    g.selection[1].character = 9;  // always stage 8
    g.progress[0].stages[3] = 11;
    g.progress[0].battleIndex = 3;
    g.progress[1].stages[0] = 6;
    kdcs::GetKDCSInfo().playerSide = 1;
    struct Case {
        int32_t mode, expected;
    };
    // Modes 1 and 2 read the route of side 0 or 1 at its battle index, 11 and 6 here. Mode 3 takes
    // the stage of side 1's character and mode 4 that of side 0's. The marker 42 shows that modes
    // 6, 7 and 10 leave nextStage alone.
    const Case cases[] = {{1, 11}, {2, 6}, {3, 8}, {4, 0}, {8, 0}, {9, 0}, {11, 0}, {6, 42}, {7, 42}, {10, 42}};
    for (const Case& c : cases) {
        g.mode = c.mode;
        g.nextStage = 42;
        g.PickNextStage();
        EXPECT_EQ(c.expected, g.nextStage) << "mode " << c.mode;
    }
    for (int32_t mode : {0, 5}) {
        g.mode = mode;
        g.PickNextStage();
        EXPECT_TRUE(g.nextStage == 0 || g.nextStage == 8) << "a random side's stage, mode " << mode;
    }
}

TEST_F(GameStateTest, FinishBattleAndReset) {
    GameState& g = GetGameState();
    g.mode = 2;
    g.playing = 1;
    g.FinishBattle();
    EXPECT_EQ(0, g.playing);
    EXPECT_TRUE(cockpit.tasks[1].ended);
    EXPECT_FALSE(cockpit.tasks[0].ended);
    // In mode 7 both sides are finished at once, whereas mode 2 ended only the task of side 1.
    g.mode = 7;
    g.FinishBattle();
    EXPECT_EQ(1, g.progress[0].gameOver);
    EXPECT_EQ(1, g.progress[1].gameOver);
    EXPECT_EQ(1, cockpit.wait);
    // Both words are moved off their start values first, so the checks below prove that Reset
    // writes them.
    g.sessionWords[1] = 0;
    g.quitRequest = 1;
    g.Reset();
    EXPECT_EQ(0, g.quitRequest);
    EXPECT_EQ(1, g.sessionWords[1]);
    EXPECT_EQ(1, g.sessionWords[3]);
    EXPECT_EQ(0, g.progress[0].gameOver);
    EXPECT_GE(cockpit.resets, 1);
    EXPECT_EQ(1, g.drawWord);
    EXPECT_TRUE(g.IsVersusMode() == false);
    for (int32_t m : {3, 4, 5, 7}) {
        g.mode = m;
        EXPECT_TRUE(g.IsVersusMode()) << m;
    }
}

}  // namespace
