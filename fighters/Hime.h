// Hime, the fighter of character 1: a command throw on the common throw
// handlers, a heat-up special whose follow-up needs its own hit, crouching
// variants of her specials that stay down until their scripts end, an air
// special, five doves circling her in heat-up that her script sends at a
// target, ten cloth chains, a long-combo push bonus and, in story mode, a
// record of which of her attacks did damage.
#pragma once

#include "fighters/FighterClass.h"

class ClothPointManager;

class Hime : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 1;
    static constexpr int kActionCount = 19;
    static constexpr int32_t kDove = 16;
    static constexpr int32_t kDoveCount = 5;
    // The dove's message that sends it at a target: x, y, z (float bits) and
    // its delay in frames.
    static constexpr int32_t kDoveSend = 0;
    // Damage record bits.
    static constexpr int32_t kHeavyDamage = 1;
    static constexpr int32_t kOtherDamage = 2;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    // The ten chains, in table order.
    static void AddClothChains(ClothPointManager& cloth);
    // The script's dove count as the number of doves sent (0..5).
    static int32_t DoveCount(float count);

    Hime(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    int32_t followUp = 0;
    int32_t damageRecord = 0;

    void Step() override {}
    void ApplyAttackModifiers(AttackRecord* record) override;
    void AdjustDirectHit(AttackRecord* record) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    int32_t GetVoiceId(int32_t kind) override;
    void OnSetup() override;
    void OnHeatUpStart() override;
    void OnHeatUpEnd() override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    void AtSitNHB_Update() override;
    void sdmgas_Update() override;
    int32_t CheckSitLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckAirSpecialCommands(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    void OnKnockOutLanded(const HitRecord& hit) override;
    void OnHitLanded(const HitRecord& hit) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    // Sends the last count doves (by sub index) at the point (dx, dy) from
    // her, each delay step later than the one before in list order.
    void SendDoves(float dx, float dy, float delayStep, float count);

    // Handlers of the own table.
    void Special_Update();
    void Stay_Update() {}
    void HIsp4A_Update();
    void HIsp4A_Enter();
    void HIsp4A_Exit();
    void HIhsp21_Update();
};
