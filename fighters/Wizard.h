// Wizard, the fighter of character 3: a charge level 0..2 raised by points
// of his confirmed hits and lowered when he falls or by his script, shown by
// a level effect on bone 90; projectile specials limited by the level (one
// per group, one in all, or one per group with a 100-frame cool-down after
// the last one vanished); two orbs spent by one special; a heat-up spell
// that summons the meteor shower and ends heat-up; hints of his level and
// the orbs for the computer; air specials that return to the jump; and a
// long-combo achievement.
#pragma once

#include "fighters/FighterClass.h"

class Meteor;

class Wizard : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 3;
    static constexpr int kActionCount = 17;
    static constexpr int32_t kOrbs[4] = {42, 43, 44, 45};
    static constexpr int32_t kGroups[2][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    static constexpr int32_t kMines[2] = {9, 10};
    static constexpr int32_t kMineLimit = 4;
    static constexpr int32_t kCooldown = 100;
    static constexpr float kOrbDistance = 40.0f;
    static constexpr int32_t kOrbAge = 90;
    static constexpr int32_t kMeteorPiece = 27;
    static constexpr int32_t kLevelEffect = 33;
    static constexpr int32_t kLevelUpFlash = 34;
    static constexpr int32_t kLevelDownFlash = 35;
    static constexpr int32_t kLevelBone = 90;
    static constexpr int32_t kLevelUpBurst = 386;
    static constexpr int32_t kLevelUpBurst2 = 399;
    static constexpr int32_t kLevelUpSound = 134;
    static constexpr int32_t kLevelUpText = 317;
    static constexpr int32_t kLevelDownText = 318;
    static constexpr int32_t kPointsPerLevel = 3;
    static constexpr int32_t kMaxLevel = 2;
    static constexpr int32_t kLevelHint = 3;
    static constexpr int32_t kOrbHint = 4;
    enum Group { kGroupA = 0, kGroupB = 1 };

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();
    // What the level effect shows of a level (0..2).
    static int32_t DisplayValue(int32_t level);

    Wizard(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~Wizard() override;

    uint32_t spellCount = 0;
    uint32_t spellLimit = 0;
    Meteor* meteor = nullptr;  // the meteor links itself here and unlinks when it ends
    int32_t finisherVariant = 0;
    int32_t level = 0;
    int32_t levelPoints = 0;
    int32_t wasAlive[2] = {};
    int32_t cooldown[2] = {};
    int32_t savedVariant = 0;

    void Step() override;
    void LateUpdate() override;
    void ApplyAttackModifiers(AttackRecord* record) override;
    void OnHitConfirmed(int32_t count, int32_t blocked) override;
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    void InitForRound() override;
    void FlushHitStopToEffects(int32_t frames) override;
    int32_t GetVoiceId(int32_t kind) override;
    void PlayVoiceVariant(int32_t id) override;
    bool CanHeatUp() override;
    void OnHeatUpStart() override;
    void SpawnStrongHitEffect(const HitRecord& hit, int32_t guarded) override;
    void OnFallDownHook() override { LevelDown(1); }
    void OnWinHook() override { EndShows(); }
    void OnKnockOutHook() override { EndShows(); }
    void OnRoundLostHook() override { EndShows(); }
    void GetWinActionName(ActionKey& out, int32_t flag) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    bool IsBranchInputEnabled() override;
    int32_t CheckJumpLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckAirSpecialCommands(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    void OnKnockOutLanded(const HitRecord& hit) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    // Points of a hit, and the level steps they buy (one show per step).
    void AddLevelPoints(int32_t points);
    void LevelUp(int32_t n);
    // The level stays within 0..2 whatever n is.
    void LevelDown(int32_t n);
    bool GroupAlive(int32_t group) const;
    bool OrbReady(int32_t subId);
    CharaTask* FindOrb(int32_t number, int32_t subId) const;
    bool OrbClose();
    // Ends the meteor and forgets it.
    void EndMeteor();
    // Called by the meteor as it ends.
    void ForgetMeteor(const Meteor* m);

    // Handlers of the own table.
    void Special_Update();
    void AirEnd_Update();
    void WIsp10_Update();
    void WIsp091_Update();
    void Nothing() {}

private:
    void TellLevelEffect();
    void EndOrbsAndGroups();
    void EndShows();
    bool TryProjectile(CGameInput& input);
};
