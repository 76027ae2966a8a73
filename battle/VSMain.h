// The battle screen: one battle from its set-up to the hand-over to the next
// screen, in every game mode, and the attract demo.
#pragma once

#include <cstdint>

#include "engine/NextPrimitive.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"

class BattleNameText;
class CockpitFont;
class CNextLightManager;
class GameCamera;
class IBattleNetSession;
class IGauge;
class IPauseMenu;
class IRoundManager;
class PlayerManagerTask;
class PostEffectManager;
class PlayerTask;
class RoundManager;

class VSMain final : public CNextSequence {
public:
    enum Kind : int32_t { kBattle = 1, kDemo = 2 };
    enum ExitKind : int32_t { kExitNone = 0, kExitCharaSelect = 2, kExitLeave = 3 };
    static constexpr int32_t kDemoFrames = 2700;
    // The hand-over waits at most this long for the peer's goodbye.
    static constexpr int32_t kGoodbyeFrames = 600;
    static constexpr int kStages = 12;

    // Null when memory runs out.
    static CNextSequence* Create();
    static CNextSequence* CreateAlt();
    ~VSMain() override;

    void Run() override;
    void UpdateBattle(bool freeze, bool skipHits);

    // The next sequence id after the match (or an abort), by game mode; pure
    // in what it reads (game state, record, the abort and exit words) except
    // for the game-state bookkeeping the rules name.
    int32_t NextSequenceId();
    // The stage's music: 0..11 the table's, else none (-1).
    static int32_t StageMusic(int32_t stage);
    // A demo character (0..13 but 8 and 11) other than exclude, and an
    // allowed colour; each draw advances the draw counter.
    static int32_t PickDemoCharacter(int32_t exclude);
    static int32_t PickDemoColour(int32_t character);
    // The extra values of both sides: a draw mod 3 each, side 1's redrawn
    // until it differs.
    static void DrawExtraValues(int32_t out[2]);
    // Which sides may skip and pause: bit 0 side 0, bit 1 side 1.
    static int32_t SkipSides(int32_t kind, int32_t mode);
    // After a story battle: records the outcome for the next scene and
    // answers the sequence that follows (a won battle with one queued by
    // _BattleNext fights that one next, a scene number later).
    static int32_t AfterStoryBattle(bool won, int32_t humanSide);
    bool IsSkipPressed() const;
    // Whether the hand-over puts the auto-save screen in front of next: a
    // leave (exit kind 3) for a screen other than the information and
    // matching ones, with the options' auto-save on.
    static bool HandsOverThroughAutoSave(int32_t exitKind, int32_t next);

    int32_t GetKind() const { return kind_; }
    int32_t GetAbort() const { return abort_; }
    int32_t GetExitKind() const { return exitKind_; }
    int32_t GetDemoFrames() const { return demoFrames_; }
    int32_t GetOnlineExitStep() const { return onlineStep_; }
    int32_t GetJoiningSide() const { return joiningSide_; }
    // The id handed over to; -1 until the hand-over.
    int32_t GetHandedOverId() const { return handedOver_; }
    PlayerManagerTask* GetPlayerManager() const { return players_; }
    RoundManager* GetRoundManager() const;
    GameCamera* GetCamera() const { return camera_; }
    // The online battle's player names and their plates; the text is null
    // offline.
    const BattleNameText* GetNameText() const { return names_; }
    const CNextSquare& GetNamePlate(int side) const { return plates_[side & 1]; }
    // For tests: the abort and exit words.
    void SetAbortForTest(int32_t abort, int32_t exitKind) {
        abort_ = abort;
        exitKind_ = exitKind;
    }

private:
    explicit VSMain(int32_t kind);

    void Setup();
    void WaitOnline();
    void WaitReady();
    void StartBattle();
    void MakeRenderPasses();
    void Intro();
    void RoundReset();
    void Fight();
    void FadeOutState();
    void HandOver();
    void OnlineExit();
    void GatedFrame(bool paused);
    void HoldFighters();
    bool IsPaused();
    void CheckPauseRequest();
    void PlayStageBGM();
    void Go(int32_t state);
    bool TryJoin();

    int32_t NextAfterArcade();
    int32_t NextAfterVersus();
    int32_t NextAfterSurvival();
    int32_t NextAfterStory();
    int32_t NextAfterTimeAttack();
    int32_t NextAfterAbort();

    CNextTaskInitHelper load_;
    IRoundManager* round_ = nullptr;
    PlayerManagerTask* players_ = nullptr;
    IGauge* gauges_ = nullptr;
    GameCamera* camera_ = nullptr;
    // The bloom composite; a node of the section's draw list, freed with it.
    PostEffectManager* composite_ = nullptr;
    IPauseMenu* devPause_ = nullptr;
    int32_t kind_;
    int32_t demoFrames_ = 0;
    int32_t abort_ = 0;
    int32_t joiningSide_ = -1;
    IPauseMenu* pause_ = nullptr;
    int32_t onlineStep_ = 0;
    int32_t onlineStepChanged_ = 0;
    CockpitFont* connecting_ = nullptr;
    BattleNameText* names_ = nullptr;
    CNextSquare plates_[2];
    int32_t exitKind_ = kExitNone;
    CNextLightManager* light_ = nullptr;
    IBattleNetSession* net_ = nullptr;
    int32_t goodbyeFrames_ = 0;
    int32_t handedOver_ = -1;
    bool entered_ = true;
};

// The last battle screen's hand-over id (-1 before any); kdbattle prints it.
int32_t GetLastBattleHandOver();
void ResetLastBattleHandOver();
// Called after every frame of a battle screen (kd10's hash file); null: none.
using BattleFrameHook = void (*)(const VSMain& battle);
void SetBattleFrameHook(BattleFrameHook hook);
