// PlayerManagerTask: the battle's owner of both fighters. It records the two
// players' selections, loads each player's resources in stages, creates the
// fighters (and companions) through the fighter factory and links them, then
// steps every fighter once per frame through sixteen phases in a fixed
// fighter order. It answers the round events and offers the battle two
// arbitrations that run between hit detection and the next frame.
//
// Main thread only. The fighters are tasks of the battle's task manager and
// are only linked here; the resources and the model manager are owned.
#pragma once

#include <cstdint>

#include "actor/CharaTask.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"

class PlayerTask;

// One player's selection, laid out as the game state's side selection.
struct PlayerEntry {
    int32_t side = 0;
    int32_t device = -1;  // -1: no key configuration (the computer)
    int32_t character = 0;
    int32_t colour = 0;
    int32_t extra = 0;
};

struct FighterPair {
    PlayerTask* fighter = nullptr;
    PlayerTask* companion = nullptr;
};

class PlayerManagerTask : public CharaTask {
public:
    static constexpr int kPlayers = 2;
    static constexpr int kOrderSize = 4;
    static constexpr int kLoadStages = 9;
    // Priority levels (TaskPriority) of the manager, the fighters, the
    // companions and the model manager's draw node.
    static constexpr uint32_t kManagerLevel = 250;
    static constexpr uint32_t kFighterLevel = 100;
    static constexpr uint32_t kCompanionLevel = 101;
    static constexpr uint32_t kDrawLevel = 7;
    // Colours of 7 or more are drawn as this one.
    static constexpr int32_t kFallbackColour = 5;

    // Null when memory runs out. level is a priority level (TaskPriority).
    static PlayerManagerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t level);
    ~PlayerManagerTask() override;

    // Records slot 0 or 1 (side = slot) unless that slot is set already.
    // A negative character or colour, a character outside the roster or a
    // slot outside 0..1 refuses the entry; a colour of 7 or more becomes 5,
    // a device outside 0..3 becomes -1. Returns extra.
    int32_t SetPlayerEntry(int32_t slot, int32_t device, int32_t character, int32_t colour, int32_t extra);

    // Queues every file once; always true.
    bool RequestLoad() override;
    // One load stage per call; true once every player is loaded and linked,
    // or once the set-up has failed (LoadFailed): the caller must then give
    // up the battle.
    bool Initialise() override;
    void Step() override;
    void OnCharaEvent(const CharaEvent& e) override;

    // Right after the frame's hit detection, in this order. Both skip unless
    // both fighters exist.
    void ResolveThrowClash();
    void ResolveSimultaneousHits();

    bool IsFinalVictory(const PlayerTask* fighter) const;
    void SetFinalVictoryPose(PlayerTask* fighter);

    // Fills out with the fighters and companions in this frame's order and
    // advances orderCounter; returns how many were written.
    int BuildFighterOrder(PlayerTask* out[kOrderSize]);

    // Both entries name the same character.
    bool SameCharacter() const;
    // Does nothing once the task's loads-requested flag (IsLoaded) is set.
    void QueueLoads(bool sameCharacter);
    bool LoadStep(bool sameCharacter);

    // Set when a player could not get a fighter (no class for its
    // character, or no memory); the battle set-up must give up.
    bool LoadFailed() const { return loadFailed != 0; }
    // Every player loaded and linked.
    bool IsReady() const { return ready != 0; }

    PlayerTask* GetFighter(int player) const;
    PlayerTask* GetCompanion(int player) const;
    // The other player's fighter, or null.
    PlayerTask* GetOpponentOf(const PlayerTask* fighter) const;

    // --- fields (after the base) ------------------------------------------
    PlayerResource resources[kPlayers];
    PlayerModelManager modelManager;
    int32_t orderCounter = 0;
    int32_t drawOrderLocked = 0;
    int32_t playerCount = 0;
    int32_t loadIndex = 0;
    uint8_t entrySet[kPlayers] = {};
    PlayerEntry entries[kPlayers];
    FighterPair fighters[kPlayers];
    int32_t loadStage = 0;  // the stage LoadStep runs next, 0..8
    int32_t loadFailed = 0;
    int32_t ready = 0;
    // Which player came first in the last order (0 or 1), and whether a
    // hold or a hit decided it rather than the turns of the counter.
    int32_t firstPlayer = 0;
    int32_t orderDecided = 0;

protected:
    PlayerManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

private:
    // Load stages.
    void BuildModels(int player);
    void BuildFaces(int player);
    void BuildVoices(int player);
    void BuildMotionsAndScripts(int player, bool sameCharacter);
    void BuildDrawModels(int player);
    void CreateFighters(int player);
    void LinkFighters();

    // Round events.
    void OnCameraPreset(int32_t code);
    void OnRoundReset();
    void OnAppear();
    void OnRoundResult(int32_t code);
    void OnDrawOrder(int32_t code, int32_t arg);
    void OnBossRevival();
    void GiveWinAction(PlayerTask* winner, int32_t kind);

    bool BothFighters() const { return fighters[0].fighter && fighters[1].fighter; }
};
