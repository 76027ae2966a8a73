// The battle and round record: timer, round wins, match result, the per-side
// hand-shake words between the fighters' scripts and the round flow, links to
// the battle's camera, gauges, info texts and dimming fade, the rules, and
// the slow-motion gate. One global instance in static storage; its words are
// public, as every part of the battle reads and writes them.
#pragma once

#include <cstdint>

#include "app/BattleServices.h"

struct BattleState {
    static constexpr int kSides = 2;
    static constexpr int kDebugWords = 8;
    static constexpr int32_t kTimerStart = 100;
    static constexpr int kTimerSpeeds = 5;
    static constexpr int32_t kTimerSpeedOff = 4;
    static constexpr int32_t kRoundsNoLimit = 5;
    static constexpr int kSlowLevels = 12;
    static constexpr int kSlowSteps = 12;
    // The debug words the actor core reads; each is 0 after Init.
    static constexpr int kDebugCounterHit = 0;     // not 0: every hit uses the attacker's counter record
    static constexpr int kDebugCollisionView = 3;  // not 0: the collision viewer draws
    static constexpr int kDebugInvincible = 4;     // not 0: no life is lost
    static constexpr int kDebugMeterLock = 5;      // not 0: no magic change

    enum MatchResult : int32_t { kMatchOpen = 0, kMatchSide0 = 1, kMatchSide1 = 2, kMatchDrawn = 8 };

    PlayerManagerTask* playerManager = nullptr;
    int32_t introDone[kSides] = {};
    int32_t settled[kSides] = {};
    int32_t winPoseDone[kSides] = {};
    int32_t winActionStarted[kSides] = {};
    int32_t revivalDone = 0;
    int32_t timer = 0;
    float timerFraction = 0.0f;
    int32_t timerStopped = 0;
    int32_t reseedWord = 0;
    int32_t finalRound = 0;
    int32_t roundWins[kSides] = {};
    int32_t hudHidden = 0;
    IGameCamera* camera = nullptr;
    IFade* dimmingFade = nullptr;
    IInfoFont* infoText[kSides] = {};
    int32_t slowLevel = 0;
    int32_t slowStep = 0;
    int32_t slowDelay = 0;
    int32_t slowDuration = 0;
    int32_t demo = 0;
    int32_t specialFinish = 0;
    int32_t noDamage = 0;
    int32_t roundDecided = 0;
    int32_t matchResult = kMatchOpen;
    int32_t matchOver = 0;
    int32_t finishKind = 0;  // the knock-out blow was of the special kind (attack flags 0x2400); the fighters write it
    int32_t resultShown = 0;
    int32_t matchWinnerSide = 0;
    int32_t matchLoserSide = 0;
    int32_t stage = 0;
    int32_t particleClearRequest = 0;
    // Which side's stencil marks masked effect models test against (0, 1,
    // or 2 for none); 0 after Init, and nothing writes it yet.
    int32_t maskSelector = 0;
    int32_t roundIntro = 0;
    IGauge* gauges = nullptr;
    int32_t revivalPending = 0;
    int32_t singlePlayer = 0;
    int32_t scoringOn = 0;
    int32_t debugWords[kDebugWords] = {};
    int32_t roundsSetting = 0;  // round wins needed = setting + 1; kRoundsNoLimit: no limit
    int32_t timerSpeed = 0;     // row of the timer step table; kTimerSpeedOff: no timer
    // Switches the fighters read; all 0 after Init. The displays colour or
    // outline the fighters; the locks stop special moves, random next
    // actions; allComputer puts both fighters under computer control.
    int32_t hitStopDisplay = 0;
    int32_t postureDisplay = 0;
    int32_t pushBoxDisplay = 0;
    int32_t edgeSwitch = 0;
    int32_t specialMoveLock = 0;
    int32_t randomActionLock = 0;
    int32_t allComputer = 0;

    // Units per frame of each timer speed, summed in single precision.
    static float TimerStep(int32_t speed);
    // 1 when the battle advances on that frame of the pattern, else 0; any
    // level or step outside the table reads as the nearest row or column.
    static int32_t SlowMotionPattern(int32_t level, int32_t step);

    // A new battle: clears the links, the round flow and the result (the
    // timer-stopped flag, the match's winner and loser sides and the gauges
    // link are kept), runs Reset, sets the debug words and takes the rules
    // from the options.
    void Init();
    // A new round: hand-shake words, timer, round flags, the info texts and
    // the dimming fade.
    void Reset();
    void TickTimer();
    void SetTimerStopped(int32_t stopped) { timerStopped = stopped; }
    bool IsTimerOff() const { return timerSpeed == kTimerSpeedOff; }
    void SetRoundsSetting(int32_t setting) { roundsSetting = setting; }
    // 0 when there is no round limit.
    int32_t GetWinsNeeded() const;
    bool HasNoRoundLimit() const { return roundsSetting == kRoundsNoLimit; }
    bool IsFinalRound() const;
    // Round wins after a drawn round or a double knock-out.
    void AwardDrawRound();
    void StartSlowMotion(int32_t level, int32_t delay, int32_t duration);
    // Whether the battle advances this frame.
    bool TickSlowMotion();
};

// The one record; exists for the whole run, never null.
BattleState& GetBattleState();
void InitBattleState();
// Rounds setting and timer speed of the current game mode.
void SetBattleRulesForMode();
