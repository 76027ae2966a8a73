// Souryo, the fighter of character 2: a family of D-release attacks whose
// level is how long D was held (thresholds his script may change), charge
// specials with heat-up versions, projectiles refused while his earlier
// ones fly and gone when he is hit right after firing, a masked head whose
// mask his script swaps by a weighted pick, a heat-up push bonus on his two
// lever attacks, a grab special that ends in a forced throw pair, a heat-up
// material and a cloth set-up.
#pragma once

#include "fighters/FighterClass.h"

class ClothPointManager;

class Souryo : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 2;
    static constexpr int kActionCount = 22;
    static constexpr int kMaskCount = 17;
    static constexpr int kThresholdCount = 8;
    static constexpr int32_t kSuperShot = 4;
    static constexpr int32_t kYoungAge = 2;
    // The mesh B of the rarest mask.
    static constexpr int32_t kRareMask = 12;

    struct Mask {
        int32_t meshA;
        int32_t meshB;
        int32_t weight;
    };

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    // The action table, then the mask table by weight (equal weights keep
    // their order).
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    static const Mask* MaskTable();
    static void AddClothChains(ClothPointManager& cloth);
    // One counted draw per row visited until a row's weight takes the draw
    // (1..100); row 0 when none does.
    static int32_t PickMask();

    Souryo(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    int32_t frameFlag = 0;
    int32_t maskIndex = 0;
    int32_t pushStep = 0;
    int32_t holdThresholds[kThresholdCount] = {30, 120, 360, 5940, 30, 180, 5940, 5940};
    int32_t maskChanges = 0;  // a battle statistic

    void Step() override { frameFlag = 0; }
    void ApplyAttackModifiers(AttackRecord* record) override;
    void AdjustDirectHit(AttackRecord* record) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    int32_t GetVoiceId(int32_t kind) override;
    void PostVoice(int32_t id, int32_t chance) override;
    const void* GetHeatUpMaterialOverride() override;
    void OnSetup() override;
    void OnHeatUpStart() override { pushStep = 0; }
    void OnHeatUpEnd() override { pushStep = 0; }
    void SpawnStrongHitEffect(const HitRecord& hit, int32_t guarded) override;
    void GetWinActionName(ActionKey& out, int32_t flag) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    int32_t TakeReservedAction() override;
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    // Script message 0: the next mask by the weighted pick.
    void ChangeMask();

    // Handlers of the own table.
    void SOsp1A_Update();
    void SOsp3A_Update();
    void SOsp7A_Update();
    void Special_Update();
    void SOhsp22_Update();

private:
    bool ShotAlive() const;
    bool OpponentDownOrAway() const;
    void ShowMask(int32_t row, int32_t on);
};
