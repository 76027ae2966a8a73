// Captain, the fighter of character 7: charge specials (back then forward,
// down then up), a charge dash that raises dust as it moves and costs
// heat-up time, heat-up specials with a screen shake on a landed catch, a
// paired entrance with Gunner, a heat-up push-back bonus that grows with the
// combo, an achievement at a long combo, and four cloth chains.
#pragma once

#include "fighters/FighterClass.h"

class ClothPointManager;

class Captain : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 7;
    static constexpr int kActionCount = 12;
    // Heat-up frames a charge dash costs.
    static constexpr int32_t kDashHeatUpCost = 30;
    // The combo count at which the achievement unlocks (the earlier hits:
    // it is read while the next hit lands).
    static constexpr int32_t kAchievementHits = 19;
    static constexpr int32_t kAchievement = 9;
    // Own effects a special's interruption ends, in order.
    static constexpr int32_t kInterrupted[9] = {11, 12, 10, 15, 16, 17, 18, 19, 20};

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    static void AddClothChains(ClothPointManager& cloth);
    // 1 + min(n * 2 / 10, 2).
    static float PushBackFactor(int32_t n);

    Captain(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    void Step() override {}
    void ApplyAttackModifiers(AttackRecord* record) override;
    void OnHitConfirmed(int32_t kind, int32_t guarded) override;
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    int32_t GetVoiceId(int32_t kind) override;
    void PlayVoiceVariant(int32_t id) override;
    void OnSetup() override;
    void SpawnStrongHitEffect(const HitRecord& hit, int32_t skip) override;
    void OnCounteredHook() override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    int32_t CheckStandLeverAttack(CGameInput&, int32_t) override { return 0; }
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    void EndInterruptedEffects();

    // Handlers of the own table.
    void Dash_Enter();
    void Dash_Update();
    void Rise_Update();
    void CAhsp1_Update();
    void CAhsp2_Enter();
    void CAhsp2_Update();
};
