// Dwarf, the fighter of character 9, a heavy grappler: grabs from stick
// rotations that lead into spinning throws whose motion speeds up every
// frame for a number of loops, a spinning duel won by extra rotations in
// its last loop, a throw that carries the opponent to the stage edge, a
// heavy landing, a walk that restarts when heat-up changes, no forward step.
#pragma once

#include "fighters/FighterClass.h"

class ClothPointManager;

class Dwarf : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 9;
    static constexpr int kActionCount = 29;
    static constexpr float kSpinGrowth = 1.01f;
    static constexpr int32_t kLoops = 4;
    static constexpr int32_t kDuelScore = 4;
    // A spin's motion speed stays within these, so that a grab always ends.
    static constexpr float kMinSpin = 1.0f / 64.0f, kMaxSpin = 64.0f;
    // The carry runs while the stage edge is at least this far.
    static constexpr float kCarryEdge = 15.0f;
    static constexpr int32_t kLandingEffect = 21;
    static constexpr int32_t kLandingSound = 70;
    static constexpr int32_t kDuelAchievement = 14;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    static void AddClothChains(ClothPointManager& cloth);
    // A growth that is not a positive finite number counts as 1.0.
    static float SafeGrowth(float growth);

    Dwarf(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    int32_t closeCatch = 0;
    int32_t heatUpGrab = 0;
    int32_t duelSuccess = 0;
    int32_t aVersion = 0;
    int32_t loopCount = 0, targetLoops = 0;
    float spinSpeed = 1.0f, spinGrowth = 1.0f;
    int32_t duelScore = 0, duelScoreNeeded = 0;
    int32_t mashWindow = 0, mashedThisLoop = 0;
    int32_t walkHeatUp = 0;
    // Damaging "DWsp4A" hits in a story battle; kept across rounds.
    int32_t storyThrows = 0;
    static constexpr int32_t kStoryThrows = 3;
    static constexpr uint32_t kStoryThrowFlag = 0x1000;

    void Step() override {}
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    int32_t GetVoiceId(int32_t kind) override;
    // Silent in story mode in the fifth colour, else the fighter's voice.
    void PlayVoice(int32_t id, bool keep) override;
    bool CanForwardStep() override { return false; }
    bool IsHeavyWalker() override { return true; }
    void OnSetup() override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void FWalk_Update() override;
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    void SpawnLandingEffect() override;
    void GetDustEffectResources(int32_t& first, int32_t& second) override;
    void OnKnockOutLanded(const HitRecord& hit) override;
    void OnHitLanded(const HitRecord& hit) override;

    // Spin speed times growth, within kMinSpin..kMaxSpin, on both fighters'
    // motions (skipped while stopped).
    void SpinStep();
    // Message 0: loops, speed, growth and the duel's score.
    void SetUpSpin(int32_t loops, float speed, float growth, int32_t needed);

    // Handlers of the own table.
    void GrabStart_Enter();
    void GrabStart_Update();
    void GrabStart_Exit();
    void ThrowStart_Update();
    void SpinLoop_Update();
    void SpinEnd_Update();
    void ReleaseHold_Exit();
    void ToStand_Update();
    void DWsp3C_Update();
    void DWsp3Ct1_Update();
    void DWsp3Ct2_Update();
    void DWsp4_Update();
    void DWhsp11_Enter();
    void DWhsp11_Update();
    void DWhsp12_Enter();
    void DWhsp13_Update();
    void DWhsp14_Update();
    void DWhsp15_Update();
    void DWhsp21_Update();
    void DWhsp22_Enter();
    void DWhsp23_Enter();
    void DWhsp23_Update();
    void DWhsp23_Exit();
    void DWhsp24_Enter();
    void DWhsp24_Update();
    void DWhsp25_Update();

private:
    void Masks();
    void FrameCountStep();
    void BothTo(ActionKey self, ActionKey other);
    void ResetSpeeds();
    void ClearInput();
    void Carry(ActionKey reaction, ActionKey self);
};
