// Hero, the fighter of character 13: each special has a third version that
// takes the button versions' place in heat-up; in heat-up sparks fly from
// two bones at random short intervals and a sound plays every 30 frames; a
// sword glow (effect 18 of his set) rides his bone 70 all round and his
// script switches it; his script can start heat-up; a counter ends his
// weapon trails; two achievements.
#pragma once

#include "fighters/FighterClass.h"

class Hero : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 13;
    static constexpr int kActionCount = 14;
    static constexpr int32_t kSwordHeat = 18;
    static constexpr int32_t kSwordBone = 70;
    // The sparks: common effect 1 with particle burst 500, from two bones,
    // every 12 to 17 frames.
    static constexpr int32_t kSparkEffect = 1;
    static constexpr float kSparkBurst = 500.0f;
    static constexpr int32_t kSparkBones[2] = {56, 54};
    static constexpr int32_t kSparkMin = 12, kSparkMax = 18;
    static constexpr uint32_t kSparkLevel = 10;
    static constexpr int32_t kSoundPeriod = 30;
    // The combo count the achievement waits for (the earlier hits).
    static constexpr int32_t kAchievementHits = 29;
    static constexpr int32_t kComboAchievement = 7;
    static constexpr int32_t kHeatUpAchievement = 1;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    // The next spark interval from a draw.
    static int32_t SparkInterval(uint32_t draw);

    Hero(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    int32_t sparkTimer = 0;
    int32_t soundCounter = 0;

    void Step() override;
    void OnHitConfirmed(int32_t kind, int32_t guarded) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    void InitForRound() override;
    int32_t GetVoiceId(int32_t kind) override;
    void OnSetup() override;
    void OnHeatUpStart() override;
    void OnCounteredHook() override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    int32_t CheckSitLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    // Handlers of the own table (all special ends).
    void HRsp1A_Update();
    void HRsp2A_Update();
    void HRsp3B_Update();
    void HRsp4B_Update();
    void HRhsp1_Update();
    void HRhsp2_Update();

private:
    void AttachSwordHeat();
    void Sparks();
    // Requests the heat-up version while heat-up runs, else the button's.
    void RequestVersion(const char* button, const char* heatUp);
};
