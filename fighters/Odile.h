// Odile, the fighter of character 12: a skull projectile refused while one
// of her four skulls flies, a dive only from a jump that is not a forward
// jump and only high up or falling, a heat-up special whose follow-up her
// script opens, an air heat-up special, a steep combo push-back bonus under
// the extended rules, two achievements and two story flags.
#pragma once

#include "fighters/FighterClass.h"

class Odile : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 12;
    static constexpr int kActionCount = 11;
    // Her skull projectiles (own set, sub id 0).
    static constexpr int32_t kSkulls[4] = {4, 15, 19, 20};
    static constexpr float kDiveHeight = 6.0f;
    // The combo count the achievement waits for (the earlier hits: it is
    // read as the next hit lands, before the defender counts it).
    static constexpr int32_t kAchievementHits = 59;
    static constexpr int32_t kAchievement = 10;
    // Battle-result flags.
    static constexpr uint32_t kAppealOverKnockOut = 0x40000;
    static constexpr uint32_t kHitByHimeThrow = 0x800;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    // The push-back factor at n earlier hits: 1 + (n - 20) / 4 from 20 on.
    static float PushBackFactor(int32_t n);

    Odile(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    // Script message 0 opens "ODhsp22"; requesting "ODhsp21" closes it.
    int32_t followUp = 0;
    // The jump that began was a forward jump; "ODsp3A"/"ODsp3C" clear it.
    int32_t forwardJump = 0;

    void Step() override {}
    void ApplyAttackModifiers(AttackRecord* record) override;
    void OnHitConfirmed(int32_t kind, int32_t guarded) override;
    void OnHitTaken(const HitRecord& hit) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    int32_t GetVoiceId(int32_t kind) override;
    void OnCounteredHook() override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    void Appl1_Update() override;
    void JumpBegin_Update() override;
    void sdmgas_Update() override;
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    int32_t CheckAirSpecialCommands(CGameInput& input, int32_t allowed) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    bool SkullAlive() const;

    // Handlers of the own table.
    void ODsp3_Enter();
    void ClearNext_Update();
    void ODhsp21_Update();
};
