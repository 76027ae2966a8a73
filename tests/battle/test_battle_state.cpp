// The battle-round record: the round timer in single precision, draw-round
// awards, the slow-motion gate, the resets and the rules by game mode.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/Fade.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/InfoText.h"
#include "app/BattleState.h"

namespace {

// Only Reset is counted, since the tests ask whether the battle state reset its linked fade. The
// other overrides do nothing or give fixed answers, so the class can be created without a real
// fade behind it.
class CountingFade : public IFade {
public:
    void SetTimeDefault() override {}
    void SetTimeMs(float) override {}
    void SetFrameRate(uint32_t) override {}
    void SetTime(float) override {}
    void FadeIn() override {}
    void FadeOut() override {}
    void Reset() override { ++resets; }
    bool IsEnd() const override { return true; }
    void SetColor(uint32_t) override {}
    uint32_t GetColor() const override { return 0; }
    void SetAlphaScale(float) override {}
    uint32_t GetAlpha() const override { return 0; }
    void Hurry() override {}
    int resets = 0;
};

// Counts ClearAll, so a test can tell a panel that was cleared through its link from one whose
// link was merely dropped.
class CountingInfoFont : public IInfoFont {
public:
    int Push(const char*, int32_t, int32_t) override { return 1; }
    void SetBasePosition(int32_t, int32_t) override {}
    void GetBasePosition(int32_t*, int32_t*) const override {}
    void SetThirdWord(int32_t) override {}
    int32_t GetThirdWord() const override { return 0; }
    void Scroll() override {}
    void ClearAll() override { ++clears; }
    void ClearFirstFlag() override {}
    int clears = 0;
};

// Keeps the game mode and the rules of the options as a test found them.
class BattleStateTest : public ::testing::Test {
protected:
    // The mode and rules are saved before anything is changed, because both are globals shared
    // with other tests. The mode must be set before InitBattleState, which reads it for the round
    // setting. The stop flag is zeroed by hand because Init keeps it, and a timer stopped by an
    // earlier test would stay stopped here.
    void SetUp() override {
        savedMode_ = GameStateMode();
        savedRules_ = GetGameOptions().rules;
        SetMode(GameMode::Versus);
        InitBattleState();
        GetBattleState().timerStopped = 0;
    }
    // Mode and rules go back first, so the closing Init works from the restored values. Init also
    // drops the links to fades and panels that lived on a test's stack.
    void TearDown() override {
        GameStateMode() = savedMode_;
        GetGameOptions().rules = savedRules_;
        GetBattleState().Init();
    }
    static void SetMode(int32_t mode) { GameStateMode() = mode; }
    static BattleState& S() { return GetBattleState(); }

    int32_t savedMode_ = 0;
    GameRules savedRules_{};
};

// Every speed of the table must take a fixed number of whole frames for one timer unit: 76, 61, 47
// and 38 for speeds 0 to 3. The counts come from adding single-precision fractions, so a change of
// type or of the order of the sums can move them by a frame.
TEST_F(BattleStateTest, TimerUnitsLastTheFramesOfASinglePrecisionSum) {
    struct Case {
        int32_t speed;
        int framesPerUnit;
    } cases[] = {{0, 76}, {1, 61}, {2, 47}, {3, 38}};
    for (const Case& c : cases) {
        S().timerSpeed = c.speed;
        S().Reset();
        int frames = 0;
        // The bound of 1000 frames ends the loop when the timer never moves, so a broken step
        // shows as a failed count and not as a hang.
        while (S().timer == BattleState::kTimerStart && frames < 1000) {
            S().TickTimer();
            ++frames;
        }
        EXPECT_EQ(c.framesPerUnit, frames) << "speed " << c.speed;
        EXPECT_EQ(99, S().timer) << "speed " << c.speed;
        // Because the fraction restarts at zero, no surplus carries over and every unit lasts
        // equally long. The full-length count in the next test relies on this.
        EXPECT_EQ(0.0f, S().timerFraction) << "the remainder is dropped, speed " << c.speed;
    }
}

TEST_F(BattleStateTest, TimerReachesZeroStopsAndStaysThere) {
    S().timerSpeed = 1;
    S().Reset();
    // One frame short of the end: 99 units of 61 frames are 6039, so the last unit is still
    // running at 6099 and the next tick completes it.
    for (int i = 0; i < 6099; ++i) S().TickTimer();
    EXPECT_EQ(1, S().timer);
    EXPECT_EQ(0, S().timerStopped);
    S().TickTimer();
    EXPECT_EQ(0, S().timer) << "100 units of 61 frames";
    EXPECT_EQ(1, S().timerStopped);
    // At 61 frames a unit, 200 ticks would take a running timer three units below zero. The stop
    // flag set on reaching zero is what prevents that.
    for (int i = 0; i < 200; ++i) S().TickTimer();
    EXPECT_EQ(0, S().timer);
    EXPECT_EQ(0.0f, S().timerFraction) << "a stopped timer does not run";

    S().timerSpeed = BattleState::kTimerSpeedOff;
    // Running out left the stop flag set. It is cleared here so that the speed alone is what holds
    // the timer in the next loop.
    S().SetTimerStopped(0);
    S().Reset();
    EXPECT_TRUE(S().IsTimerOff());
    // Even the slowest speed would use up the whole timer in 7600 frames, 100 units of 76, so
    // 10000 ticks would show any movement.
    for (int i = 0; i < 10000; ++i) S().TickTimer();
    EXPECT_EQ(100, S().timer) << "speed 4 has no timer";
    EXPECT_EQ(0, S().timerStopped);

    S().timerSpeed = 3;
    // Speed 3 loses a unit every 38 frames, so 100 ticks would take two units if the flag were
    // ignored. IsTimerOff must still answer false: it tells of the speed setting, not of a timer
    // that is held.
    S().SetTimerStopped(1);
    for (int i = 0; i < 100; ++i) S().TickTimer();
    EXPECT_EQ(100, S().timer) << "stopped by SetTimerStopped";
    EXPECT_FALSE(S().IsTimerOff());

    S().timerSpeed = 9;
    // The flag is cleared again, so only the out-of-range speed can keep the timer at 100.
    S().SetTimerStopped(0);
    for (int i = 0; i < 100; ++i) S().TickTimer();
    EXPECT_EQ(100, S().timer) << "a speed past the table runs as no timer";
}

TEST_F(BattleStateTest, WinsNeededRoundLimitAndFinalRound) {
    // Indexed by the rounds setting. Settings 0 to 4 need one win more than their number. Setting
    // 5 is the one without a round limit and answers 0, so callers must not read that 0 as a goal
    // already reached.
    const int32_t needed[] = {1, 2, 3, 4, 5, 0};
    for (int32_t setting = 0; setting <= 5; ++setting) {
        S().SetRoundsSetting(setting);
        EXPECT_EQ(needed[setting], S().GetWinsNeeded()) << "setting " << setting;
        EXPECT_EQ(setting == 5, S().HasNoRoundLimit()) << "setting " << setting;
    }
    // With the flag at zero, only the game mode can make a round final. Modes 8, 10 and 11 do so
    // by themselves.
    S().finalRound = 0;
    for (int32_t mode = 0; mode <= 11; ++mode) {
        SetMode(mode);
        EXPECT_EQ(mode == 8 || mode == 10 || mode == 11, S().IsFinalRound()) << "mode " << mode;
    }
    SetMode(GameMode::Versus);
    S().finalRound = 1;
    EXPECT_TRUE(S().IsFinalRound());
}

// A draw gives each side a win, except that outside the final round it may not hand a side the
// match. A side one win short stays where it is, and when both sides end up one short the next
// round becomes final. The final round, the setting without a limit and modes 8 and 10 skip that
// restraint.
TEST_F(BattleStateTest, DrawnRoundsAwardWinsAndMakeTheFinalRound) {
    struct Case {
        const char* what;
        // The initialisers run in this order: mode, rounds setting, final flag and both win
        // counts, then the expected wins and flag. Setting 1 needs two wins, so at 1-0 the leader
        // stays at 1, the other side rises to 1, and the flag is set.
        int32_t mode, setting, final, wins0, wins1;
        int32_t wantWins0, wantWins1, wantFinal;
    } cases[] = {
        {"one win needed: nobody scores, final round", 7, 0, 0, 0, 0, 0, 0, 1},
        {"in the final round both score", 7, 0, 1, 0, 0, 1, 1, 1},
        {"two needed at 1-0: the trailing side catches up", 7, 1, 0, 1, 0, 1, 1, 1},
        {"three needed at 0-0", 7, 2, 0, 0, 0, 1, 1, 0},
        {"three needed at 1-1: both one short", 7, 2, 0, 1, 1, 2, 2, 1},
        {"three needed at 2-0", 7, 2, 0, 2, 0, 2, 1, 0},
        {"no round limit: both score", 7, 5, 0, 3, 1, 4, 2, 0},
        {"survival: both score", 8, 0, 0, 0, 0, 1, 1, 0},
        {"story: both score", 10, 0, 0, 0, 0, 1, 1, 0},
    };
    // The cases share one battle record, so each writes all five inputs before the award.
    // Otherwise the wins and the final flag of the case before would leak in.
    for (const Case& c : cases) {
        SetMode(c.mode);
        S().SetRoundsSetting(c.setting);
        S().finalRound = c.final;
        S().roundWins[0] = c.wins0;
        S().roundWins[1] = c.wins1;
        S().AwardDrawRound();
        EXPECT_EQ(c.wantWins0, S().roundWins[0]) << c.what;
        EXPECT_EQ(c.wantWins1, S().roundWins[1]) << c.what;
        EXPECT_EQ(c.wantFinal, S().finalRound) << c.what;
    }
    // Two drawn rounds with one win needed: both sides reach the match.
    SetMode(GameMode::Versus);
    S().SetRoundsSetting(0);
    S().finalRound = 0;
    S().roundWins[0] = S().roundWins[1] = 0;
    // The first draw scores nothing and only sets the final flag, since one win would decide the
    // match. The second is drawn in the final round and lifts both sides from 0 to 1.
    S().AwardDrawRound();
    S().AwardDrawRound();
    EXPECT_EQ(S().GetWinsNeeded(), S().roundWins[0]);
    EXPECT_EQ(S().GetWinsNeeded(), S().roundWins[1]);
}

// The arguments are level, delay and duration. For the 60 frames of delay every tick advances,
// then row 8 lets one frame in three through for another 60.
TEST_F(BattleStateTest, SlowMotionAfterAKnockOut) {
    S().StartSlowMotion(8, 60, 60);
    std::string got;
    for (int i = 0; i < 120; ++i) got += S().TickSlowMotion() ? 'x' : '.';
    std::string want(60, 'x');
    // Frame 0 of the slowed part advances, then 3, 6 and so on up to 57. By this pattern frame 59
    // would hold, as 59 % 3 is 2, so the last frame is added apart.
    for (int i = 0; i < 59; ++i) want += i % 3 == 0 ? 'x' : '.';
    want += 'x';  // the duration's last frame
    EXPECT_EQ(want, got);
    // The effect clears its own four words when the duration runs out, so the ticks after it
    // advance again without a call to Init.
    EXPECT_EQ(0, S().slowLevel);
    EXPECT_EQ(0, S().slowStep);
    EXPECT_EQ(0, S().slowDelay);
    EXPECT_EQ(0, S().slowDuration);
    got.clear();
    for (int i = 0; i < 20; ++i) got += S().TickSlowMotion() ? 'x' : '.';
    EXPECT_EQ(std::string(20, 'x'), got) << "clear again";
}

TEST_F(BattleStateTest, SlowMotionRowsAndLevelsOutsideTheTable) {
    for (int32_t level = 0; level < 12; ++level) {
        // No delay, and a duration far longer than the 24 ticks, so the count below comes from the
        // table row alone and not from the frames around it.
        S().StartSlowMotion(level, 0, 1000);
        int advanced = 0;
        for (int i = 0; i < 24; ++i) advanced += S().TickSlowMotion();
        // 24 ticks go through a row of 12 steps twice, and row n advances on 12 - n of them. Row 0
        // gives 24, which is full speed, and row 11 gives 2.
        EXPECT_EQ(2 * (12 - level), advanced) << "row " << level;
    }
    struct Case {
        // Levels are clamped when the effect starts: 12 and 40 become 11, the last row, and -3
        // becomes 0.
        int32_t given, stored;
    } levels[] = {{12, 11}, {40, 11}, {-3, 0}};
    for (const Case& c : levels) {
        S().StartSlowMotion(c.given, 0, 1000);
        EXPECT_EQ(c.stored, S().slowLevel) << "level " << c.given;
        for (int i = 0; i < 24; ++i) S().TickSlowMotion();  // never reads outside the table
    }
    // The effect started in the loop above still has most of its 1000 frames left, so this tick
    // really works with the bad level and step. It has to bring the step back to 0 to 11.
    S().slowLevel = 99;  // written past the table by hand
    S().slowStep = -4;
    S().TickSlowMotion();
    EXPECT_GE(S().slowStep, 0);
    EXPECT_LT(S().slowStep, 12);
    S().Init();
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(S().TickSlowMotion()) << "nothing armed, frame " << i;
}

TEST_F(BattleStateTest, InitClearsTheBattleAndKeepsTheNamedWords) {
    BattleState& s = S();
    CountingFade fade;
    CountingInfoFont text0, text1;
    auto* marker = reinterpret_cast<IGauge*>(&fade);  // any address: the link is only stored
    // Every word gets a nonzero value first, so a zero found afterwards must come from Init and
    // not from the fixture's own set-up.
    for (int side = 0; side < 2; ++side) {
        s.introDone[side] = s.settled[side] = s.winPoseDone[side] = s.winActionStarted[side] = 1;
        s.roundWins[side] = 3;
    }
    s.playerManager = reinterpret_cast<PlayerManagerTask*>(&fade);
    s.camera = reinterpret_cast<IGameCamera*>(&fade);
    s.dimmingFade = &fade;
    s.infoText[0] = &text0;
    s.infoText[1] = &text1;
    s.gauges = marker;
    s.revivalDone = s.reseedWord = s.finalRound = s.hudHidden = 1;
    s.slowLevel = s.slowStep = s.slowDelay = s.slowDuration = 5;
    s.demo = s.specialFinish = s.noDamage = s.roundDecided = 1;
    s.matchResult = BattleState::kMatchDrawn;
    s.matchOver = s.finishKind = s.resultShown = 1;
    s.matchWinnerSide = 1;
    s.matchLoserSide = 1;
    s.stage = 7;
    s.particleClearRequest = s.roundIntro = s.revivalPending = s.singlePlayer = 1;
    // Init sets this word to 1, unlike the words it zeroes, so it starts from 0 here to make the
    // change visible.
    s.scoringOn = 0;
    s.timer = 3;
    s.timerFraction = 0.5f;
    s.timerStopped = 1;
    // 9 is neither of the values Init writes to these words, so a kept word can be told from a
    // written one.
    for (int32_t& w : s.debugWords) w = 9;

    s.Init();

    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(0, s.introDone[side]);
        EXPECT_EQ(0, s.settled[side]);
        EXPECT_EQ(0, s.winPoseDone[side]);
        EXPECT_EQ(0, s.winActionStarted[side]);
        EXPECT_EQ(0, s.roundWins[side]);
        EXPECT_EQ(nullptr, s.infoText[side]);
    }
    EXPECT_EQ(nullptr, s.playerManager);
    EXPECT_EQ(nullptr, s.camera);
    EXPECT_EQ(nullptr, s.dimmingFade);
    // Init has to null the links before it runs the round reset. In the other order the reset
    // would reach the fade and both panels, which may already be gone when a battle is set up
    // anew.
    EXPECT_EQ(0, fade.resets) << "the fade link is cleared before the round reset";
    EXPECT_EQ(0, text0.clears + text1.clears);
    // The values are copied after Init, in the order written, and a failure names the index: 2 is
    // finalRound and 12 is matchResult.
    const int32_t cleared[] = {s.revivalDone, s.reseedWord, s.finalRound, s.hudHidden, s.slowLevel, s.slowStep,
                               s.slowDelay, s.slowDuration, s.demo, s.specialFinish, s.noDamage, s.roundDecided,
                               s.matchResult, s.matchOver, s.finishKind, s.resultShown, s.stage,
                               s.particleClearRequest, s.roundIntro, s.revivalPending, s.singlePlayer};
    for (size_t i = 0; i < std::size(cleared); ++i) EXPECT_EQ(0, cleared[i]) << "cleared word " << i;
    EXPECT_EQ(100, s.timer);
    EXPECT_EQ(0.0f, s.timerFraction);
    EXPECT_EQ(1, s.scoringOn);
    // Kept as they were.
    EXPECT_EQ(1, s.timerStopped);
    // The two side words outlive the cleared match result, so after Init they still describe the
    // earlier match.
    EXPECT_EQ(1, s.matchWinnerSide);
    EXPECT_EQ(1, s.matchLoserSide);
    EXPECT_EQ(marker, s.gauges);
    // Word 1 is the one that keeps its 9. Words 2 and 6 are set to 1 and the others to 0.
    const int32_t debug[] = {0, 9, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(debug[i], s.debugWords[i]) << "debug word " << i;
}

TEST_F(BattleStateTest, ResetStartsARoundAndClearsTheLinkedPanels) {
    BattleState& s = S();
    CountingFade fade;
    CountingInfoFont text0, text1;
    s.dimmingFade = &fade;
    s.infoText[0] = &text0;
    s.infoText[1] = &text1;
    // These are the words a new round must clear. The line for introDone below sets the ones that
    // must last longer than a round, such as the round wins.
    s.winPoseDone[1] = s.winActionStarted[0] = s.revivalDone = s.specialFinish = s.noDamage = 1;
    s.roundDecided = s.revivalPending = s.resultShown = 1;
    s.introDone[0] = s.settled[1] = s.roundWins[0] = s.demo = 1;
    s.scoringOn = 0;
    s.timer = 12;
    s.Reset();
    EXPECT_EQ(1, fade.resets);
    EXPECT_EQ(1, text0.clears);
    EXPECT_EQ(1, text1.clears);
    // Each word was set to 1, so one that the reset missed would lift the sum above zero.
    EXPECT_EQ(0, s.winPoseDone[1] + s.winActionStarted[0] + s.revivalDone + s.specialFinish + s.noDamage +
                     s.roundDecided + s.revivalPending + s.resultShown);
    EXPECT_EQ(100, s.timer);
    EXPECT_EQ(1, s.scoringOn);
    EXPECT_EQ(1, s.introDone[0]) << "round words that the reset leaves alone";
    EXPECT_EQ(1, s.settled[1]);
    EXPECT_EQ(1, s.roundWins[0]);
    EXPECT_EQ(1, s.demo);
    // All three links are optional, so Reset has to test each before it calls through. Nulling
    // them also keeps the battle state from pointing at locals that end with this test.
    s.dimmingFade = nullptr;
    s.infoText[0] = s.infoText[1] = nullptr;
    s.Reset();  // without links
}

TEST_F(BattleStateTest, RulesByGameMode) {
    GameRules& rules = GetGameOptions().rules;
    // The two round settings differ from each other and from the fixed values 0 and 5, so each
    // result shows where it came from. TearDown puts the player's rules back.
    rules.computerRounds = 3;
    rules.versusRounds = 2;
    rules.timerSpeed = 0;
    struct Case {
        // Modes 0 to 2 take computerRounds and 3 to 7 versusRounds, with the timer speed of the
        // options. Modes 8, 10 and 11 are fixed at setting 0 and speed 1, and mode 9 at no round
        // limit and no timer. Init alone differs for mode 0: it gives versusRounds, 2, until
        // SetBattleRulesForMode makes it 3.
        int32_t mode, rounds, speed, initRounds;
    } cases[] = {
        {0, 3, 0, 2},  {1, 3, 0, 3},  {2, 3, 0, 3}, {3, 2, 0, 2}, {4, 2, 0, 2},  {5, 2, 0, 2},
        {6, 2, 0, 2},  {7, 2, 0, 2},  {8, 0, 1, 2}, {9, 5, 4, 2}, {10, 0, 1, 2}, {11, 0, 1, 2},
    };
    for (const Case& c : cases) {
        // The mode comes first because both Init and SetBattleRulesForMode choose by it.
        SetMode(c.mode);
        S().Init();
        EXPECT_EQ(c.initRounds, S().roundsSetting) << "Init, mode " << c.mode;
        EXPECT_EQ(0, S().timerSpeed) << "Init, mode " << c.mode;
        SetBattleRulesForMode();
        EXPECT_EQ(c.rounds, S().roundsSetting) << "mode " << c.mode;
        EXPECT_EQ(c.speed, S().timerSpeed) << "mode " << c.mode;
    }
}

}  // namespace
