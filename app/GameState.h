// The game's progress between screens: sides, selections, mode, scores, the
// arcade routes, and the links to the rankings and the HUD.
#pragma once

#include <cstdint>

#include "records/GameMode.h"
#include "records/RankingInfo.h"
#include "app/TaskPriority.h"

class ICockpitManager;
class ICreditManager;

// One side's arcade run.
class PlayerProgress {
public:
    void Clear() { *this = PlayerProgress{}; }
    void Reset();
    void AddBattle();
    void BuildArcadeRoute(int character);
    // Any of the three end-state words (route finished and the two after it).
    bool IsBusy() const { return finished || maxWins || gameOver; }

    int32_t character = 0;
    int32_t active = 0;
    int32_t continueFlag = 0;
    int32_t keptRoute = 0;
    int32_t changed = 0;
    int32_t battleIndex = 0;  // 0..8
    int32_t opponents[kRouteBattles] = {};
    int32_t stages[kRouteBattles] = {};
    int32_t finished = 0;
    int32_t maxWins = 0;
    int32_t gameOver = 0;
    int32_t spare = 0;
    int32_t continueCount = 0;  // continues bought in the cockpit's count-down
};

class GameState {
public:
    static constexpr int kSessionWords = 12;
    static constexpr int kHandOverWords = 5;

    GameState();

    bool IsVersusMode() const { return mode == 3 || mode == 4 || mode == 5 || mode == 7; }

    void Reset();
    void ResetSessionFlags();
    // Resets, loads the save file and links the rankings; answers whether a
    // save image was read.
    bool LoadSaveAndLink();
    void ResetRankingAndLog();
    void LinkRankingBlock();
    void StartArcade(int side);
    void RecordCoin();
    void SetPlaying() { playing = 1; }
    void ResetSide(int side);
    void ContinueSide(int side);
    void JoinChallenger(int side);
    void AddScore(int side, uint32_t points);
    void SetupSide(int side, int device, int character, int colour);
    void SetNextOpponent();
    void PickNextStage();
    void RecordBattleResult(int winner, int loser);
    void FinishBattle();
    void EmptyHook() {}

    SideSelection selection[2] = {};
    int32_t nextStage = 0;
    CRankingInfo ranking;
    CCharacterLog characterLog;
    int32_t mode = 0;
    RankingRow side[2] = {};
    int32_t drawWord = 1;
    int32_t playing = 0;
    int32_t battleWord = 0;
    ICreditManager* creditManager = nullptr;
    ICockpitManager* cockpit = nullptr;
    PlayerProgress progress[2];
    int32_t movieFlag = 0;
    int32_t resultWord = 0;
    int32_t sessionWords[kSessionWords] = {};
    // Words the battle reads at its set-up and hand-over.
    int32_t handOverWords[kHandOverWords] = {};
    int32_t& KeepMusic() { return handOverWords[0]; }      // the next battle keeps the music playing
    int32_t& BattleCancel() { return handOverWords[1]; }   // the battle ends before it starts
    int32_t& MusicOverride() { return handOverWords[2]; }  // not 0: the battle's music, in place of the stage's
    int32_t& StoryMusic() { return handOverWords[3]; }     // story mode: the story's music plays on
    int32_t& StoryBranch() { return handOverWords[4]; }    // story mode: this battle opens a new path
    int32_t quitRequest = 0;
    // The intermission in front of the battle was interrupted (the attract
    // demo's loads were dropped).
    int32_t intermissionAborted = 0;
    // The next arcade battle is the route's last.
    int32_t finalBattle = 0;
    // The ending is in progress.
    int32_t ending = 0;
    // Special moves the story's player side made (fighters count them in story mode).
    int32_t specialMoveCount = 0;

private:
    void ClearSideBlock(int side);
    void CockpitTaskMode(int side, int mode);
    void CockpitTaskEnd(int side, int mode);
    void ShowWaitMessage();
    void AddContinue(int side);
};

GameState& GetGameState();
