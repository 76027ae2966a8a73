// Assassin, the fighter of character 4: a command throw, a three-stage
// rush, a rising attack, dash attacks with a heat-up pair of air versions,
// two heat-up specials whose finish may end the match in a scripted pose, a
// two-stage win against Hime, a power mode shown by colour layer 3, a
// scripted placement on the opponent, and three cloth chains.
#pragma once

#include "fighters/FighterClass.h"

class ClothPointManager;

class Assassin : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 4;
    static constexpr int kActionCount = 26;
    static constexpr int32_t kPowerLayer = 3;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    // The nine cloth entries, in order.
    static void AddClothChains(ClothPointManager& cloth);
    // The placement offset against a character (its row of the table).
    static void PlacementOffset(int32_t chara, float& dx, float& dy);

    Assassin(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    struct SpecialResult {
        int32_t knockedOut = 0;
        int32_t opponentWasDown = 0;
    };
    int32_t stepCounter = 0;
    int32_t rushVariant = 0;  // 1: "ASsp71" started with D
    SpecialResult special1, special2;
    int32_t powerMode = 0;

    void Step() override {}
    void ApplyAttackModifiers(AttackRecord* record) override;
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    void InitForRound() override;
    int32_t GetVoiceId(int32_t kind) override;
    void PlayVoiceVariant(int32_t id) override;
    void OnSetup() override;
    void SpawnStrongHitEffect(const HitRecord& hit, int32_t skip) override;
    void OnCounteredHook() override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void Appl1_Update() override;
    int32_t CheckJumpLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckSitLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckAirSpecialCommands(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    void GetDustEffectResources(int32_t& first, int32_t& second) override;
    void OnKnockOutLanded(const HitRecord& hit) override;
    void OnHitLanded(const HitRecord& hit) override;

    // Script message handlers by number; facingBits is the placement's
    // facing request (bit 2: both face 1, bit 1: both face 0).
    void PlaceOnOpponent(int32_t facingBits);
    void SetPowerMode(int32_t on);

    // Handlers of the own table.
    void WinAsHM1_Enter();
    void WinAsHM1_Update();
    void WinAsHM2_Update();
    void WinAsHM3_Update();
    void Special_Update();
    void ASsp71_Update();
    void ASsp72_Enter();
    void ASsp72_Update();
    void ASsp73_Update();
    void ASsp74_Update();
    void ASsp74_Exit();
    void AShsp11_Update();
    void AShsp12_Update();
    void AShsp21_Update();
    void AShsp22_Update();
    void AShsp23_Update();
    void AShsp24_Update();
    void AShsp25_Update();
    void AShsp31_Update();

private:
    void SpecialMasks();
    bool OpponentKnockedOut() const;
    void StartHeatUpSpecial(ActionKey key, SpecialResult& result);
};
