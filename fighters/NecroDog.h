// The companion: SubPlayerTask, a fighter that reads no commands, and
// NecroDog, Necro's dog. The dog takes no input of its own (neither a pad
// nor the computer); it keeps to its master's side by itself and attacks,
// jumps or sits when its master's script sends it a message (the number
// with bit 0x8000).
#pragma once

#include "actor/PlayerTask.h"

class SubPlayerTask : public PlayerTask {
public:
    using PlayerTask::PlayerTask;

    // Of the input check chain only the pending-action and heat-up checks
    // remain.
    int32_t CheckBranchInput(CGameInput&) override { return 0; }
    int32_t CheckAttackInput(CGameInput&) override { return 0; }
    int32_t CheckJump(CGameInput&) override { return 0; }
    int32_t CheckStand(CGameInput&) override { return 0; }
    int32_t CheckForwardMove(CGameInput&) override { return 0; }
    int32_t CheckBackMove(CGameInput&) override { return 0; }
    int32_t CheckGuardOrSit(CGameInput&) override { return 0; }
    int32_t CheckDefense(CGameInput&) override { return 0; }
    // The chain alone: no turn, guard or throw countdown.
    void UpdateCommandInput() override;
    // Hidden from hits and out of the position collisions' bit 0x10.
    void InitForRound() override;
};

class NecroDog : public SubPlayerTask {
public:
    // Built on character index 0; its constants are its master's.
    static constexpr int32_t kBuiltIndex = 0;
    static constexpr int kActionCount = 1;
    static constexpr int32_t kMessageBit = 0x8000;
    // The follow distances.
    static constexpr float kWalkFrom = 5.0f;
    static constexpr float kStopWithin = 2.0f;
    static constexpr float kTurnBeyond = 8.0f;
    static constexpr float kBackWalkBeyond = 4.0f;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static const ActionTableEntry* ActionTable();

    NecroDog(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    int32_t sitting = 0;

    void Step() override {}
    void ReadInput() override {}
    int32_t OnScriptMessage(const ScriptParams& p) override;
    void Stand_Update() override;
    void FWalk_Update() override;
    void BWalk_Update() override;
    int32_t CheckGroundSpecialCommands(CGameInput&, int32_t) override { return 0; }
    int32_t CheckAirSpecialCommands(CGameInput&, int32_t) override { return 0; }
    void GetDustEffectResources(int32_t& first, int32_t& second) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    int32_t GetCharaRank() override;
    int32_t GetCharaKindValue() override;
    float GetCharaFactor() override;
    float GetReservedValue() override;

    // A message by number without the bit and its two values.
    void HandleMessage(int32_t n, float v1, float v2);

    // From the master link; 0 (or nothing) without a master.
    int32_t MasterFacing() const;
    float MasterDx() const;  // master x - dog x
    void PlaceAtMaster(float dx, float dy);

private:
    void Jump(uint32_t directionBits);
    void StopWhenClose();
};
