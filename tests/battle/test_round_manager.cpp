// The round manager's judge and round bookkeeping, the round score items,
// and a skipped score display adding the round's score once.
#include <gtest/gtest.h>

#include <string>

#include "actor/CharaEvent.h"
#include "actor/CharaTask.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "battle/RoundManager.h"
#include "battle/RoundScore.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextTask.h"

namespace {

// The bit that stands for a declared defeat in a fighter's actionFlag. Judge answers it with 4
// when fighter 0 carries it and with 3 when fighter 1 does.
constexpr uint32_t kDeclaredDefeat = 0x8000;

class RoundTest : public ::testing::Test {
protected:
    // The game, battle, input and event states are globals shared by the whole test process, so
    // they are reset before any task is built. Versus is only the starting mode; the tests that
    // need training or arcade overwrite it before they run a frame.
    void SetUp() override {
        CharaChain::Reset();
        ResetCharaEvents();
        GetGameOptions().SetDefaults();
        GetGameState().Reset();
        GetGameState().mode = GameMode::Versus;
        InitBattleState();
        GetGameInputs().Reset();
        tasks = CNextTaskManager::Create(nullptr, "round");
        ASSERT_NE(nullptr, tasks);
        players = PlayerManagerTask::Create(tasks, nullptr, 250);
        ASSERT_NE(nullptr, players);
        for (int s = 0; s < 2; ++s) {
            f[s] = new PlayerTask(s, tasks, nullptr, TaskPriority(100));
            f[s]->device = s;
            f[s]->lifeMax = f[s]->life = 1000;
            players->fighters[s].fighter = f[s];
        }
        round = new RoundManager(tasks, nullptr, TaskPriority(260));
        round->SetPlayerManager(players);
        GetBattleState().playerManager = players;
    }
    void TearDown() override {
        // The player manager drops both fighters before the task tree is released, so nothing can
        // reach a fighter through it during the teardown.
        players->fighters[0].fighter = players->fighters[1].fighter = nullptr;
        tasks->Release();
        InitBattleState();
        ResetCharaEvents();
        GetGameState().Reset();
    }

    CNextTaskManager* tasks = nullptr;
    PlayerManagerTask* players = nullptr;
    PlayerTask* f[2] = {};
    RoundManager* round = nullptr;
};

// Each row sets one situation, and the rows fix the order of the checks: knock-outs, then a
// declared defeat, then time-over. With the timer at 0 and lives of 10 and 900, a defeat declared
// by fighter 1 still gives 3, where the lives alone would give 6. At time-over the ratios of life
// to maximum are compared, finer than whole percents: 1/1000 against 2/1000 must give 6, though
// both are 0 percent. A maximum of 0 or below counts as ratio 0.
TEST_F(RoundTest, JudgeCodes) {
    struct Case {
        const char* what;
        bool ko0, ko1, defeat0, defeat1;
        int32_t timer;
        int32_t life0, max0, life1, max1;
        int32_t expected;
    };
    const Case cases[] = {
        {"nothing yet", false, false, false, false, 50, 1000, 1000, 10, 1000, 0},
        {"double knock-out", true, true, false, false, 50, 0, 1000, 0, 1000, 8},
        {"player 1 knocked out", true, false, false, false, 50, 0, 1000, 500, 1000, 2},
        {"player 2 knocked out", false, true, false, false, 50, 500, 1000, 0, 1000, 1},
        {"player 1 declared defeat", false, false, true, false, 50, 900, 1000, 10, 1000, 4},
        {"declared defeat before time-over", false, false, false, true, 0, 10, 1000, 900, 1000, 3},
        {"time over, player 1 ahead", false, false, false, false, 0, 600, 1000, 599, 1000, 5},
        {"time over, player 2 ahead", false, false, false, false, 0, 1, 1000, 2, 1000, 6},
        {"equal truncated ratios", false, false, false, false, 0, 100, 300, 1000, 3000, 7},
        {"maximum 0 gives ratio 0", false, false, false, false, 0, 10, 0, 0, 100, 7},
        {"negative maximum gives ratio 0", false, false, false, false, 0, 10, -5, 1, 100, 6},
    };
    for (const Case& c : cases) {
        PlayerTask* p[2] = {f[0], f[1]};
        const bool ko[2] = {c.ko0, c.ko1}, defeat[2] = {c.defeat0, c.defeat1};
        const int32_t life[2] = {c.life0, c.life1}, max[2] = {c.max0, c.max1};
        for (int s = 0; s < 2; ++s) {
            // The fighters are reused for all rows, so old flags must go first. Left over from the
            // double knock-out, they would turn the next row's 2 into 8.
            p[s]->actionFlag.Assign(0);
            if (ko[s]) p[s]->actionFlag.Set(FighterBit::KnockedOut);
            if (defeat[s]) p[s]->actionFlag.Set(kDeclaredDefeat);
            p[s]->life = life[s];
            p[s]->lifeMax = max[s];
        }
        GetBattleState().timer = c.timer;
        EXPECT_EQ(c.expected, round->Judge()) << c.what;
    }
    // Judge reaches the fighters only through the player manager. Without one it returns 0,
    // although fighter 0 is flagged as knocked out and the timer is still 0 from the last row.
    round->SetPlayerManager(nullptr);
    f[0]->actionFlag.Set(FighterBit::KnockedOut);
    EXPECT_EQ(0, round->Judge()) << "no player manager";
}

// Setting 0 is decided by one win, setting 1 by two, and under setting 5 even seven wins leave the
// match open. A draw normally gives both sides a win, but not the deciding one: under setting 1,
// codes 1 then 8 go from 1-0 to 1-1 and the match stays open. Once the final round is reached, a
// draw counts for both and ends the match drawn.
TEST_F(RoundTest, RoundWinsAndMatchEndByRoundsSetting) {
    struct Case {
        int32_t setting;
        std::vector<int32_t> codes;
        int32_t wins0, wins1, result, winnerSide;
    };
    const Case cases[] = {
        {0, {1}, 1, 0, BattleState::kMatchSide0, 0},
        {0, {6}, 0, 1, BattleState::kMatchSide1, 1},
        {0, {8}, 0, 0, BattleState::kMatchOpen, 0},     // the final-round flag is set instead
        {0, {8, 7}, 1, 1, BattleState::kMatchDrawn, 0},  // the final round drawn: a drawn match
        {1, {1, 2}, 1, 1, BattleState::kMatchOpen, 0},
        {1, {1, 2, 3}, 2, 1, BattleState::kMatchSide0, 0},
        {1, {1, 8}, 1, 1, BattleState::kMatchOpen, 0},
        {5, {1, 1, 1, 1, 1, 1, 1}, 7, 0, BattleState::kMatchOpen, 0},
        {5, {2, 8}, 1, 2, BattleState::kMatchOpen, 0},
    };
    for (const Case& c : cases) {
        InitBattleState();
        BattleState& b = GetBattleState();
        b.matchWinnerSide = b.matchLoserSide = 0;  // Init keeps the last match's sides
        b.SetRoundsSetting(c.setting);
        for (int32_t code : c.codes) {
            // AwardRound counts a round only while this flag is 0, so it is cleared for every new
            // code. The second call below must then change nothing; otherwise the row {1} would
            // end with two wins.
            round->roundAwarded = 0;
            round->AwardRound(code);
            round->AwardRound(code);  // once per round
            round->CheckMatchEnd();
        }
        const std::string what = "setting " + std::to_string(c.setting) + ", " + std::to_string(c.codes.size()) +
                                 " rounds";
        EXPECT_EQ(c.wins0, b.roundWins[0]) << what;
        EXPECT_EQ(c.wins1, b.roundWins[1]) << what;
        EXPECT_EQ(c.result, b.matchResult) << what;
        EXPECT_EQ(c.winnerSide, b.matchWinnerSide) << what;
    }
}

TEST_F(RoundTest, WinnerAndLoserByCode) {
    // Codes 1, 3 and 5 go to side 0, and 2, 4 and 6 to side 1. For 0 (undecided), 7 and 8 (draws)
    // there is neither a winner nor a loser, so callers must expect null from both.
    for (int32_t code = 0; code <= 8; ++code) {
        const bool side0 = code == 1 || code == 3 || code == 5;
        const bool side1 = code == 2 || code == 4 || code == 6;
        EXPECT_EQ(side0 ? f[0] : side1 ? f[1] : nullptr, round->Winner(code)) << code;
        EXPECT_EQ(side0 ? f[1] : side1 ? f[0] : nullptr, round->Loser(code)) << code;
    }
}

// Items 0 to 2 are the time, life and full-life bonuses, and item 4 is their sum. Time pays 500
// per count, except that a timer of 1 pays nothing. Life pays up to 50000 in steps of 100: 333 of
// 1000 would be 16650 and gives 16600, so with a timer of 40 the total is 20000 + 16600 = 36600.
TEST_F(RoundTest, ScoreItems) {
    BattleState& b = GetBattleState();
    struct Case {
        int32_t timer, life, max, timerSpeed;
        int32_t items[5];
    };
    const Case cases[] = {
        {1, 1000, 1000, 1, {0, 50000, 100000, 0, 150000}},
        {2, 1000, 1000, 1, {1000, 50000, 100000, 0, 151000}},
        {99, 1000, 1000, 4, {0, 50000, 100000, 0, 150000}},  // no timer: no time bonus
        {40, 333, 1000, 1, {20000, 16600, 0, 0, 36600}},
        {40, 10, 0, 1, {20000, 0, 0, 0, 20000}},  // a maximum of 0: no life bonus
    };
    for (const Case& c : cases) {
        b.timer = c.timer;
        GetGameOptions().rules.timerSpeed = c.timerSpeed;
        f[0]->life = c.life;
        f[0]->lifeMax = c.max;
        for (int item = 0; item < 5; ++item)
            EXPECT_EQ(c.items[item], RoundScore::GetScoreItem(f[0], item)) << "timer " << c.timer << " item " << item;
        EXPECT_EQ(c.items[4], RoundScore::GetTotal(f[0]));
    }
    // A null fighter or an item past the last one gives 0.
    EXPECT_EQ(0, RoundScore::GetScoreItem(nullptr, 1));
    EXPECT_EQ(0, RoundScore::GetScoreItem(f[0], 5));
    // No message table: an empty label, and a value of 0 draws no line.
    b.timer = 2;
    GetGameOptions().rules.timerSpeed = 1;
    // The value is right-aligned in eight columns, hence four spaces before 1000. With 2 as the
    // last argument the same text starts 16 columns further right.
    EXPECT_EQ("    1000", RoundScore::FormatLine(f[0], 0, 1));
    EXPECT_EQ(std::string(16, ' ').append("    1000"), RoundScore::FormatLine(f[0], 0, 2));
    EXPECT_EQ("", RoundScore::FormatLine(f[0], 3, 1));
}

// Training: once both fighters settle after a knock-out the round ends at
// once, with no result event, and the next round starts without banners.
TEST_F(RoundTest, TrainingResetsTheRoundAtOnceAfterAKnockOut) {
    GetGameState().mode = GameMode::Training;
    BattleState& b = GetBattleState();
    round->Start();
    tasks->Run();
    EXPECT_EQ(3, round->GetState()) << "no banners in training";
    f[1]->actionFlag.Set(FighterBit::KnockedOut);
    for (int i = 0; i < 5 && round->GetState() != 5; ++i) tasks->Run();
    ASSERT_EQ(5, round->GetState());
    tasks->Run();
    tasks->Run();
    ASSERT_EQ(7, round->GetState());
    // No real fight runs here to bring the fighters to rest, so the test sets the settled flags
    // itself; state 7 waits for them.
    b.settled[0] = b.settled[1] = 1;
    int frame = 0;
    for (; frame < 400 && round->GetState() == 7; ++frame) {
        // Events are cleared before each frame, so the check below sees only what that frame
        // raised.
        ResetCharaEvents();
        tasks->Run();
        for (uint32_t i = 0; i < GetCharaEventCount(); ++i)
            EXPECT_NE(uint32_t{CharaEventType::RoundResult}, GetCharaEvent(i)->type) << "no result event";
    }
    EXPECT_EQ(18, round->GetState());
    EXPECT_LE(frame, 125) << "at once after the settle wait";
    // The knock-out flag has to go before the next round, or that round would be judged as lost
    // again.
    f[1]->actionFlag.Clear(FighterBit::KnockedOut);
    for (int i = 0; i < 60 && round->GetState() != 3; ++i) tasks->Run();
    EXPECT_EQ(3, round->GetState()) << "the next round starts without banners";
    EXPECT_EQ(BattleState::kMatchOpen, b.matchResult);
}

// The world freeze reaches the battle's particle task as well as the
// fighters; without one it is skipped.
TEST_F(RoundTest, WorldFreezeReachesTheParticleTask) {
    round->SetWorldFreeze(60);
    EXPECT_EQ(60, f[0]->GetFreeze());
    CParticleTask* particles = CParticleTask::Create(tasks, nullptr, TaskPriority(10));
    ASSERT_NE(nullptr, particles);
    // The newest value replaces the old one even when it is smaller: fighter 1 drops from 60 to
    // 45, and 0 lifts the freeze.
    round->SetWorldFreeze(45);
    EXPECT_EQ(45, particles->GetFreeze());
    EXPECT_EQ(45, f[1]->GetFreeze());
    round->SetWorldFreeze(0);
    EXPECT_EQ(0, particles->GetFreeze());
}

// Round 1 of an arcade match won: state 16 makes the display; a skip in 17
// leads to the round end, which adds the score. The display must not add it
// again once the next round clears the done flag.
class ScoreOnce : public RoundTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ScoreOnce, ASkippedOrShownDisplayAddsTheScoreOnce) {
    const bool skip = GetParam();
    GameState& game = GetGameState();
    game.mode = GameMode::ArcadeSide0;
    BattleState& b = GetBattleState();
    b.singlePlayer = 1;
    b.timer = 60;
    f[0]->life = f[0]->lifeMax = 1000;
    f[1]->cpuControlled = 1;
    // Jumping straight to state 16 passes over the judging, so the winner and loser are filled in
    // by hand.
    round->winner = f[0];
    round->loser = f[1];
    // The expected score is taken now, while the timer and the life still belong to the won round.
    // It must not be 0, or adding it twice would go unnoticed.
    const uint32_t total = static_cast<uint32_t>(RoundScore::GetTotal(f[0]));
    ASSERT_GT(total, 0u);
    round->GoToState(16);
    tasks->Run();
    ASSERT_EQ(17, round->GetState());
    CGameInput& device = GetGameInputs().Record(GameInputs::kMenuGroup, 0);
    int frame = 0;
    for (; frame < 600 && round->GetState() != 0; ++frame) {
        device.ShiftMasks();
        // The button is down for frame 5 alone. The masks are shifted before each update so that
        // it counts as a new press.
        device.UpdateMasks(skip && frame == 5 ? InputBit(InputBits::A) : 0u, false);
        tasks->Run();
    }
    ASSERT_EQ(0, round->GetState()) << "the next round waits to be started";
    EXPECT_LT(frame, skip ? 100 : 300);
    // These 400 frames are longer than the 300 allowed for a full display, so one that kept
    // running would have time to add its score again.
    for (int more = 0; more < 400; ++more) tasks->Run();
    EXPECT_EQ(total, game.side[0].score) << (skip ? "skipped" : "shown") << " display";
    EXPECT_EQ(0, b.matchOver);
}

INSTANTIATE_TEST_SUITE_P(RoundScore, ScoreOnce, ::testing::Bool());

}  // namespace
