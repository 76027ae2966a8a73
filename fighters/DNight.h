// DNight, the fighter of character 10, and the final boss (character 14), a
// DNight with the same action table and flame aura but its own rules.
//
// DNight's flame mode (switched by its scripts) enlarges the aura and turns
// several specials into their EX versions; in heat-up its heavy normal
// attacks explode, and the third such hit starts the finisher "DNhsphh".
// The boss has three power stages instead of the flame mode, an ultimate at
// full power that needs no meter, a damage reaction that keeps it on its
// feet, a meter that drains when it is hit, and a paired entrance. Both end
// the boss revival: "DNRevive" tells the battle when its motion is over.
#pragma once

#include "fighters/FighterClass.h"

class IDNFireTask;

class DNight : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 10;
    static constexpr int kActionCount = 18;
    static constexpr int32_t kFlameLayer = 4;
    // Effects of its own set.
    static constexpr int32_t kExplosionEffect = 11;
    static constexpr int32_t kBossAuraEffect = 28;
    static constexpr int kAuraEmitters = 15;

    struct AuraEmitter {
        int32_t bone;
        int32_t colour;
        float size;
    };
    // The fifteen emitters both classes give their aura, in order.
    static const AuraEmitter kAuraEmitterTable[kAuraEmitters];

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    // One of the seven heavy normal attacks the heat-up rules look for.
    static bool IsHeavyAttack(ActionKey key);
    // Adds the fifteen emitters to an aura.
    static void AddAuraEmitters(IDNFireTask& aura);

    DNight(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    IDNFireTask* fire = nullptr;  // null until set-up, or when it could not be made
    float flameScale = 1.2f;
    int32_t heavyHits = 0;       // heat-up heavy hits since heat-up started
    int32_t flameMode = 0;       // the boss: its power switch word
    int32_t heavyHitThisFrame = 0;

    // The flame mode on or off; the boss raises its power stage instead.
    virtual void SetFlameMode(int32_t on);
    virtual void DNhsp3_Enter() {}
    virtual void DNhsp3_Update() {}
    virtual void DNhsp3_Exit() {}

    void Step() override;
    void ApplyAttackModifiers(AttackRecord* record) override;
    void OnHitLanded(const HitRecord& hit) override;
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    void InitForRound() override;
    int32_t GetVoiceId(int32_t kind) override;
    void PlayVoice(int32_t id, bool keep) override;
    void OnSetup() override;
    bool CanHeatUp() override;
    void OnHeatUpStart() override;
    void OnFallDownHook() override;
    void OnWinHook() override;
    void OnKnockOutHook() override;
    void OnCounteredHook() override;
    void OnRoundLostHook() override;
    void OnKnockOutLanded(const HitRecord& hit) override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    void GetDustEffectResources(int32_t& first, int32_t& second) override;
    bool IsHeavyWalker() override { return true; }

    // A script message by number with its two values.
    void HandleMessage(int32_t number, float value, float second);
    // The aura's scale, when there is an aura.
    void SetAuraScale(float scale);

    // Handlers of the own table.
    void Rising_Update();
    void Special_Update();
    void DNhsphh_Exit();
    void DNRevive_Update();

protected:
    // The final boss's class is made with its own character index.
    DNight(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    void SetAuraColorBank(int32_t bank);
    void SpecialMasks();
};

class LastBoss final : public DNight {
public:
    static constexpr int32_t kBossIndex = 14;
    static constexpr int32_t kStageLayer = 5;  // layers 5 to 8, one per stage
    static constexpr int32_t kBurstBase = 573;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    LastBoss(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    int32_t powerStage = 0;  // 0..3

    void SetFlameMode(int32_t on) override;
    void DNhsp3_Update() override;
    void DNhsp3_Exit() override;

    bool IsBoss() const override { return true; }
    void Step() override;
    void OnHitLanded(const HitRecord& hit) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    void InitForRound() override;
    bool CanHeatUp() override { return false; }
    void SelectDamageAction(HitRecord& hit, bool guarded) override;
    int32_t ConsumeJugglePoints(HitRecord& hit, bool guarded) override;
    void SpawnStrongHitEffect(const HitRecord& hit, int32_t skip) override;
    void OnFallDownHook() override;
    void OnWinHook() override;
    void OnKnockOutHook() override;
    void OnRoundLostHook() override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;

    // The stage drops by n (never below 0); scale, colour layer and aura follow.
    void DropStage(int32_t n);

private:
    // Flame scale, colour layers 5-8, aura scale and colour bank of the stage.
    void ApplyStage();
    // The ground reaction of a hit that keeps the boss standing.
    ActionKey GroundReaction(const HitRecord& hit);
};
