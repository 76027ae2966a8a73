/*
 * Holds the one battle record and moves it forward: Init prepares a battle, Reset a round, and the
 * timer and slow-motion gate each advance one frame per call. Init overwrites the rounds setting
 * and timer speed, so SetBattleRulesForMode has to run after it for its choice to last. The
 * record's words are public and may hold any value, so the table lookups clamp their indexes
 * instead of relying on the writers.
 */
#include "app/BattleState.h"

#include "app/Fade.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/InfoText.h"

namespace {

BattleState g_battleState;

// Each exact quotient rounded once to float; summing them in single
// precision gives 76, 61, 47 and 38 frames per unit.
constexpr float kTimerSteps[BattleState::kTimerSpeeds] = {1.0f / 75.0f, 1.0f / 60.0f, 13.0f / 600.0f,
                                                           1.0f / 37.5f, 0.0f};

// Row r lets the battle advance on 12 - r of every 12 frames.
constexpr const char* kSlowPatterns[BattleState::kSlowLevels] = {
    "xxxxxxxxxxxx", "xxxxxxxxxxx.", "xxxxx.xxxxx.", "xxx.xxx.xxx.", "xx.xx.xx.xx.", "x.xx.x.xx.x.",
    "x.x.x.x.x.x.", "x.x..x.x..x.", "x..x..x..x..", "x...x...x...", "x.....x.....", "x...........",
};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool IsSingleRoundMode(int32_t mode) {
    return mode == GameMode::Survival || mode == GameMode::Story || mode == GameMode::TimeAttack;
}

}  // namespace

BattleState& GetBattleState() { return g_battleState; }

void InitBattleState() { g_battleState.Init(); }

// A speed past the table reads the last row, whose zero step holds the timer still; a negative
// speed reads the first row.
float BattleState::TimerStep(int32_t speed) { return kTimerSteps[Clamp(speed, 0, kTimerSpeeds - 1)]; }

int32_t BattleState::SlowMotionPattern(int32_t level, int32_t step) {
    return kSlowPatterns[Clamp(level, 0, kSlowLevels - 1)][Clamp(step, 0, kSlowSteps - 1)] == 'x' ? 1 : 0;
}

void BattleState::Init() {
    playerManager = nullptr;
    maskSelector = 0;
    for (int s = 0; s < kSides; ++s) {
        introDone[s] = settled[s] = winPoseDone[s] = winActionStarted[s] = 0;
        roundWins[s] = 0;
        infoText[s] = nullptr;
    }
    reseedWord = 0;
    finalRound = 0;
    hudHidden = 0;
    camera = nullptr;
    dimmingFade = nullptr;
    slowLevel = slowStep = slowDelay = slowDuration = 0;
    demo = 0;
    specialFinish = 0;
    roundDecided = 0;
    matchResult = kMatchOpen;
    matchOver = 0;
    finishKind = 0;
    stage = 0;
    particleClearRequest = 0;
    roundIntro = 0;
    revivalPending = 0;
    singlePlayer = 0;
    hitStopDisplay = postureDisplay = pushBoxDisplay = edgeSwitch = 0;
    specialMoveLock = randomActionLock = allComputer = 0;
    // The panel and fade links are already null here, so this Reset touches no object of the
    // previous battle. The round wins, which Reset leaves alone, had to be cleared above.
    Reset();
    // The second word is left as it stands.
    debugWords[0] = 0;
    debugWords[2] = 1;
    debugWords[3] = debugWords[4] = debugWords[5] = 0;
    debugWords[6] = 1;
    debugWords[7] = 0;
    // Training does not get its unlimited rounds and stopped timer here but from
    // SetBattleRulesForMode.
    const GameRules& rules = GetGameOptions().rules;
    const int32_t mode = GameStateMode();
    const bool computerRounds = mode == GameMode::ArcadeSide0 || mode == GameMode::ArcadeSide1;
    roundsSetting = computerRounds ? rules.computerRounds : rules.versusRounds;
    timerSpeed = rules.timerSpeed;
}

// Round wins, finalRound, the slow-motion words and timerStopped carry over into the next round. A
// timer that ran out therefore stays stopped, although it reads 100 again, until
// SetTimerStopped(0) is called.
void BattleState::Reset() {
    for (int s = 0; s < kSides; ++s) winPoseDone[s] = winActionStarted[s] = 0;
    revivalDone = 0;
    timer = kTimerStart;
    timerFraction = 0.0f;
    specialFinish = noDamage = roundDecided = 0;
    revivalPending = 0;
    scoringOn = 1;
    for (IInfoFont* panel : infoText)
        if (panel) panel->ClearAll();
    resultShown = 0;
    if (dimmingFade) dimmingFade->Reset();
}

// Counts a unit down when the summed steps reach 1. At speed 3 that takes 38 frames, so a full
// timer of 100 lasts 3800 frames. At speed 4 the step is 0 and the sum never gets there.
void BattleState::TickTimer() {
    if (timerStopped) return;
    timerFraction += TimerStep(timerSpeed);
    if (timerFraction < 1.0f) return;
    timer = timer > 1 ? timer - 1 : 0;
    if (timer == 0) timerStopped = 1;
    // The excess above 1 is dropped, not carried over, which keeps every unit the same number of
    // frames long.
    timerFraction = 0.0f;
}

int32_t BattleState::GetWinsNeeded() const { return HasNoRoundLimit() ? 0 : roundsSetting + 1; }

bool BattleState::IsFinalRound() const { return finalRound != 0 || IsSingleRoundMode(GameStateMode()); }

// A draw gives both sides a win but may not decide an ordinary match. With 2 wins needed and a
// score of 1-0, side 0 stays at 1 and side 1 rises to 1; both are then one short, so the next
// round becomes the final one. In a final round, a single-round mode or a match without limit,
// both counts rise uncapped.
void BattleState::AwardDrawRound() {
    const int32_t needed = GetWinsNeeded();
    if (finalRound || IsSingleRoundMode(GameStateMode()) || HasNoRoundLimit()) {
        ++roundWins[0];
        ++roundWins[1];
    } else {
        for (int32_t& wins : roundWins)
            if (wins < needed - 1) ++wins;
    }
    // Without a round limit needed is 0, so this compares with -1, which counts that start at 0
    // and only rise cannot equal.
    if (roundWins[0] == needed - 1 && roundWins[1] == needed - 1) finalRound = 1;
}

// The delay runs first, at full speed, then the duration. A duration of 0 or less is not counted
// down, so the pattern then repeats until another start or Init replaces it.
void BattleState::StartSlowMotion(int32_t level, int32_t delay, int32_t duration) {
    slowStep = 0;
    // A negative level would read before the table: the gate then runs at full speed.
    slowLevel = Clamp(level, 0, kSlowLevels - 1);
    slowDelay = delay;
    slowDuration = duration;
}

// Call it once per frame, as each call uses up a frame of the delay, duration or pattern. Level 6
// with delay 2 and duration 4 answers true, true, then true, false, true from the pattern, and
// true on the last frame, which also returns the gate to full speed.
bool BattleState::TickSlowMotion() {
    if (slowDelay > 0) {
        --slowDelay;
        return true;
    }
    if (slowDuration > 0 && --slowDuration == 0) {
        slowLevel = slowStep = slowDelay = 0;
        return true;
    }
    const bool advance = SlowMotionPattern(slowLevel, slowStep) != 0;
    // The step is clamped before it is advanced, so a stray value rejoins the pattern; step 11
    // wraps to 0.
    slowStep = (Clamp(slowStep, 0, kSlowSteps - 1) + 1) % kSlowSteps;
    return advance;
}

void SetBattleRulesForMode() {
    BattleState& state = GetBattleState();
    const GameRules& rules = GetGameOptions().rules;
    switch (GameStateMode()) {
        case GameMode::None:
        case GameMode::ArcadeSide0:
        case GameMode::ArcadeSide1:
            state.roundsSetting = rules.computerRounds;
            state.timerSpeed = rules.timerSpeed;
            break;
        case GameMode::Survival:
        case GameMode::Story:
        case GameMode::TimeAttack:
            // A setting of 0 means one win ends the match.
            state.roundsSetting = 0;
            state.timerSpeed = 1;
            break;
        case GameMode::Training:
            state.roundsSetting = BattleState::kRoundsNoLimit;
            state.timerSpeed = BattleState::kTimerSpeedOff;
            break;
        default:  // versus modes 3 to 7 (and any other mode word)
            state.roundsSetting = rules.versusRounds;
            state.timerSpeed = rules.timerSpeed;
            break;
    }
}
