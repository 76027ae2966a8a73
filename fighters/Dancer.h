// Dancer, the fighter of character 6: two spins put her into a dance
// stance whose follow-ups remember a released button, a rising move and an
// air dash with scripted follow-ups, a cross-over that carries her past the
// opponent in eight frames, mash-counting moves, a heat-up special whose
// hits are re-armed by mashing, a heat-up tint and material, and eight
// cloth chains.
#pragma once

#include "fighters/FighterClass.h"

class ClothPointManager;

class Dancer : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 6;
    static constexpr int kActionCount = 15;
    static constexpr int32_t kAchievementHits = 49;
    static constexpr int32_t kAchievement = 4;
    static constexpr float kAirDashHeight = 5.0f;
    // The heat-up material's name.
    static constexpr const char* kHeatUpMaterial = "normal07";

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    static void AddClothChains(ClothPointManager& cloth);

    Dancer(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    int32_t heatUpConnected = 0;
    int32_t mashWindow = 0;
    int32_t mashCount = 0;
    int32_t bNotMashed = 0, dNotMashed = 0;
    int32_t inStance = 0;
    int32_t aReleased = 0, cReleased = 0;
    int32_t risingEnabled = 0, risingRequested = 0;
    int32_t airDashEnabled = 0, airDashRequested = 0;

    void Step() override {}
    void ApplyAttackModifiers(AttackRecord* record) override;
    void OnHitConfirmed(int32_t kind, int32_t guarded) override;
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    void InitForRound() override;
    int32_t GetVoiceId(int32_t kind) override;
    // In heat-up the material named kHeatUpMaterial (a C string), else none.
    const void* GetHeatUpMaterialOverride() override;
    void OnSetup() override;
    void OnHeatUpStart() override;
    void OnHeatUpEnd() override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void Appl1_Update() override;
    void AtL_Enter() override {}
    int32_t CheckJumpLeverAttack(CGameInput&, int32_t) override { return 0; }
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckAirSpecialCommands(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    // Message 0: the velocity that carries her past the opponent in 8 frames.
    void CrossOver();
    // One frame of "DAhsp2"'s count on the input record.
    void CountMash(const CGameInput& input);

    // Handlers of the own table.
    void DAsp1_Update();
    void DAsp2_Update();
    void Stance_Enter();
    void Stance_Update();
    void Stance_Exit();
    void Plain_Update();
    void DAsp101_Enter();
    void DAsp101_Update();
    void DAsp11_Enter();
    void DAsp11_Update();
    void DAhsp11_Enter();
    void DAhsp11_Update();
    void DAhsp2_Enter();
    void DAhsp2_Update();
};
