// Gunner, the fighter of character 5: six shots of ammunition that the
// scripts spend and refill, shots whose first effect parameter is scaled by
// the distance to the opponent, a fanned spray, follow-up shots open only
// within a chain of shots, heat-up shots with an empty-gun click that ends
// heat-up, and a heat-up long jump over a number of frames the script gives.
#pragma once

#include "fighters/FighterClass.h"

class ClothPointManager;

class Gunner : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 5;
    static constexpr int kActionCount = 18;
    static constexpr int32_t kMaxAmmo = 6;
    // Own effects: the ammunition display by shots left, the heat-up end.
    static constexpr int32_t kAmmoDisplay[kMaxAmmo + 1] = {14, 15, 16, 17, 18, 19, 23};
    static constexpr int32_t kEmptyEndEffect = 20;
    // Common sound of the empty gun, own sound of a shot.
    static constexpr int32_t kClickSound = 19;
    static constexpr int32_t kShotSound = 5;
    // The common particle burst of the heat-up end.
    static constexpr int32_t kBurstEffect = 1;
    static constexpr float kBurst = 423.0f;
    // The computer opponent's hint: loaded or not.
    static constexpr int32_t kAmmoHint = 2;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    static void AddClothChains(ClothPointManager& cloth);
    // The shot's first-parameter factor at a distance to the opponent.
    static float DistanceFactor(float distance);

    Gunner(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    int32_t ammo = 0;
    int32_t emptyFlag = 0;
    int32_t chain = 0;
    int32_t longJump = 0;
    int32_t jumpFrames = 0;
    int32_t jumpLimit = 0;
    struct Spray {
        float angle = 0.0f, angleStep = 0.0f;
        float x = 0.0f, xStep = 0.0f;
        float y = 0.0f, yStep = 0.0f;
    } spray;
    int32_t condition0Count = 0;
    int32_t mashFlag = 0;

    void Step() override;
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    void OnActionChanged(ActionKey key) override;
    void InitForRound() override;
    int32_t GetVoiceId(int32_t kind) override;
    void OnSetup() override;
    void OnHeatUpStart() override;
    void SpawnStrongHitEffect(const HitRecord& hit, int32_t skip) override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    int32_t CheckSitLeverAttack(CGameInput&, int32_t) override { return 0; }
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    void GetDustEffectResources(int32_t& first, int32_t& second) override;
    void OnKnockOutLanded(const HitRecord& hit) override;

    // Script messages by number with their four values.
    void HandleMessage(int32_t number, const float (&v)[4]);
    void Spend(int32_t count);
    void Shot(int32_t effect);
    void SprayShot(int32_t effect);
    // Message 4: the jump of "GUhsp31" over frames (below 1 counts as 1).
    void SetUpJump(float frames);

    // Handlers of the own table.
    void Plain_Update();
    void Shot_Update();
    void Shot_Enter();
    void ShotFollow_Update();
    void GUhsp31_Enter();
    void GUhsp31_Update();
    void GUhsp32_Update();

private:
    void QueueShot(int32_t effect);
    void CountSpecial();
};
