// The rounds of one battle: banners, the judge of every fight frame, the
// knock-out, double knock-out and time-over sequences, the round result, the
// winner and PERFECT banners, the score display, the final boss's revival
// and the reset between rounds, until the match is decided.
#pragma once

#include <cstdint>

#include "actor/CharaTask.h"

class PlayerManagerTask;
class PlayerTask;
class RoundScore;

class IRoundManager {
public:
    virtual ~IRoundManager() = default;
    virtual void Start() = 0;
    virtual int32_t QueryReserved() = 0;
    virtual void SetPlayerManager(PlayerManagerTask* manager) = 0;
    virtual int32_t Judge() = 0;
    virtual int32_t IsFighting() = 0;
};

namespace RoundCode {
enum : int32_t {
    None = 0,
    Side1KnockedOut = 1,
    Side0KnockedOut = 2,
    Side1Defeated = 3,
    Side0Defeated = 4,
    TimeOverSide0 = 5,
    TimeOverSide1 = 6,
    TimeOverDraw = 7,
    DoubleKnockOut = 8,
};
}

// Banner numbers of the common effect set.
namespace Banner {
enum : int32_t {
    Fight = 22, KnockOut = 23, YouWin = 24, TimeOver = 27, DoubleKO = 28, DefeatKO = 29, Draw = 30,
    Round = 39, Perfect = 40, YouLose = 41, VersusMessage = 53, FinalRound = 54, Player1Wins = 55,
    Player2Wins = 56,
};
}

class RoundManager final : public CharaTask, public IRoundManager {
public:
    static constexpr int32_t kRoundBannerWait = 110;
    static constexpr int32_t kFightBannerWait = 60;
    static constexpr int32_t kNextRoundWait = 30;
    static constexpr int32_t kFreezeHold = 0x7FFFFFFF;
    static constexpr uint32_t kBannerLevel = 21;
    static constexpr int32_t kKnockOutSound = 139;

    // Null when memory runs out.
    static IRoundManager* Create(PlayerManagerTask* players, INextTaskManager* manager, CNextScene* scene,
                                 uint32_t priority);
    RoundManager(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~RoundManager() override;

    // IRoundManager
    void Start() override { started = 1; }
    int32_t QueryReserved() override { return 0; }
    void SetPlayerManager(PlayerManagerTask* manager) override { players = manager; }
    int32_t Judge() override;
    int32_t IsFighting() override { return fighting; }

    void Step() override;
    void OnCharaEvent(const CharaEvent& e) override;

    void AwardRound(int32_t code);
    void CheckMatchEnd();
    PlayerTask* Winner(int32_t code) const;
    PlayerTask* Loser(int32_t code) const;
    void SetWorldFreeze(int32_t frames);
    bool IsResultSkipped();
    void EndBanners();
    // The versus message over the fighters' entrance in a match between
    // players: both characters' names either side of "VS", in the colours of
    // the player it announces (the challenger, or the human against the
    // computer). It holds until ended, then fades out over 30 frames.
    static bool ShowsVersusMessage(int32_t mode);
    static int32_t VersusMessagePlayer(int32_t mode);
    void ShowVersusMessage();
    void EndVersusMessage();

    int32_t GetState() const { return state_; }
    // Goes to a state as the state machine does (tests start mid-round).
    void GoToState(int32_t state) { ChangeState(state); }
    // Each state entered, in order (the first few hundred; tests read it).
    static constexpr int kStateLogSize = 256;
    const int32_t* StateLog(int* count) const {
        *count = logCount_;
        return stateLog_;
    }

    // Members, in their order.
    int32_t roundNumber = 0;
    int32_t roundResult = 0;
    int32_t counter = 0;
    int32_t resultPosted = 0;
    int32_t declaredDefeat = 0;
    int32_t started = 0;
    int32_t scoreDone = 0;
    PlayerTask* winner = nullptr;
    PlayerTask* loser = nullptr;
    int32_t roundAwarded = 0;
    int32_t resultShownRaised = 0;
    int32_t banner = 0;
    PlayerManagerTask* players = nullptr;
    int32_t fighting = 0;
    int32_t survivalBooked = 0;

private:
    void ChangeState(int32_t state);
    bool Entered() const { return entered_ != 0; }
    void SpawnBanner(int32_t number, float roundNumber = 0.0f);
    bool BannerAlive(int32_t number);
    void DecideRound(int32_t code);
    void StartRound();
    void LockInput();
    void RaiseResultShown();
    void BookSurvival();
    PlayerTask* Fighter(int side) const;
    int32_t WinnerBanner() const;

    // States.
    void StateWait();
    void StateKnockOut();
    void StatePerfect();
    void StateAfterKnockOut();
    void StateTimeOverWait();
    void StateTimeOverResult();
    void StateDoubleKnockOut();
    void StateDoubleKnockOutWait();
    void StateWinnerBanner();
    void StateBannerWait();
    void StateScore();
    void StateRoundEnd();
    void StateRevival();
    void StateNextRound();

    RoundScore* scoreTask_ = nullptr;
    int32_t state_ = 0;
    int32_t prevState_ = 0;
    int32_t entered_ = 1;
    int32_t enteredNext_ = 0;
    int32_t stateLog_[kStateLogSize] = {};
    int logCount_ = 0;
};
