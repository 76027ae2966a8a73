// Yusya, the fighter of character 0: two projectile specials refused while
// their projectile flies, a rising special and three quarter-circle-back
// specials, two heat-up specials, the grab super "YUgiga1" with its
// follow-up, and the heat-up dragon (effect 27 of its own set) that the
// player commands while it is ready.
#pragma once

#include "fighters/FighterClass.h"

class Yusya : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 0;
    static constexpr int kActionCount = 20;
    // Effects of its own set.
    static constexpr int32_t kSp1Shots[2] = {10, 12};
    static constexpr int32_t kSp2Shots[2] = {11, 13};
    static constexpr int32_t kDragon = 27;

    // Null when memory runs out.
    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();

    Yusya(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    // Read by "YUgiga1" to pick the finisher over "YUgiga2"; nothing sets it yet.
    int32_t finisherFlag = 0;
    // 1 while heat-up runs, else what script message 4 gave.
    int32_t heatUpState = 0;

    void Step() override {}
    void LateUpdate() override;
    void ApplyAttackModifiers(AttackRecord* record) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    int32_t GetVoiceId(int32_t kind) override;
    void OnSetup() override;
    bool CanHeatUp() override;
    void OnHeatUpStart() override;
    void OnHeatUpEnd() override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    int32_t CheckJumpLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckSitLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    void OnKnockOutLanded(const HitRecord& hit) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    // Heat-up runs, the dragon is attached and it answers that it is ready.
    bool DragonReady();
    // A script message by number (0..3 command the dragon, 4 the heat-up word).
    void HandleMessage(int32_t number, float value);

    // Handlers of the own table.
    void YUsp1_Update();
    void YUsp2_Update();
    void YUsp3A_Update();
    void YUsp4B1_Update();
    void YUsp4D1_Update();
    void YUsp42_Update();
    void YUsp5_Update();
    void YUsp6_Update();
    void YUesp1A_Update();
    void YUhsp11_Update();
    void YUhsp21_Update();
    void YUgiga1_Enter();
    void YUgiga1_Update();
    void YUgiga2_Update();
    void YUgiga3_Update();
    virtual void YUggicg1_Update();
    virtual void YUggicg2_Update();

private:
    void SpecialEnd();
    void GrabHold();
    bool Try236(CGameInput& input, uint32_t allowed);
    bool Try623(CGameInput& input, uint32_t allowed);
    bool ShotAlive(const int32_t (&numbers)[2]) const;
};
