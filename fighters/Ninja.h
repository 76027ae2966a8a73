// Ninja, the fighter of character 8: a vanish-and-slide to a point beside
// the opponent while hidden, an invisibility that ends in a forced
// reappearance, a rush whose follow-ups the buttons choose, a grab whose
// follow-up depends on whether it connected, a high-air cling from which he
// drifts, attacks, drops or dashes for a limited time, a charged lever
// attack held with C, and two heat-up specials. He has no voices.
#pragma once

#include "fighters/FighterClass.h"

class Ninja : public FighterClass {
public:
    static constexpr int32_t kCharaIndex = 8;
    static constexpr int kActionCount = 27;
    // Invisibility: hidden from this frame, forced back at the second, shown
    // again at the third.
    static constexpr int32_t kHideDelay = 15;
    static constexpr int32_t kForcedReappear = kHideDelay + 180;
    static constexpr int32_t kShowAgain = kForcedReappear + 15;
    static constexpr float kClingHeight = 5.0f;
    // The slide moves (and hides him) on these counter values.
    static constexpr int32_t kSlideFrom = 20, kSlideTo = 25;
    static constexpr float kSlideDistance = 35.0f;
    static constexpr int32_t kRushLimit = 180;
    static constexpr int32_t kAirLimit = 180;

    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static void SortActionTable();
    static const ActionTableEntry* ActionTable();

    Ninja(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    int32_t slideCounter = 0;
    float slideTargetX = 0.0f;
    int32_t clinging = 0;
    int32_t clingUsed = 0;
    int32_t airCounter = 0;
    float lastDrift = 0.0f;
    int32_t dashUsed = 0;
    int32_t rushCounter = 0;
    int32_t invisible = 0;
    int32_t invisibleTimer = 0;

    void Step() override {}
    void LateUpdate() override;
    void InitForRound() override;
    void Stand_Enter() override;
    void Sit1_Enter() override;
    void GetWinActionName(ActionKey& out, int32_t kind) override;
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override;
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
    int32_t CheckGroundSpecialCommands(CGameInput& input, int32_t allowed) override;
    int32_t CheckAirSpecialCommands(CGameInput& input, int32_t allowed) override;
    const ActionTableEntry* GetCharaActionTable() override { return ActionTable(); }
    int32_t GetCharaActionCount() override { return kActionCount; }
    void GetDustEffectResources(int32_t& first, int32_t& second) override;

    // Handlers of the own table.
    void NIfhs3_Update();
    void NIsp1_Enter();
    void NIsp2_Enter();
    void NIsp1_Update();
    void NIsp501_Update();
    void NIsp502_Update();
    void NIsp701_Update();
    void NIsp801_Enter();
    void NIsp802_Update();
    void NIsp803_Update();
    void NIsp901_Enter();
    void NIsp901_Update();
    void NIsp902_Update();
    void NIsp902_Exit();
    void NIsp10_Update();
    void NIsp11_Update();
    void NIsp13_Enter();
    void NIsp13_Update();
    void NIhsp2_Enter();

private:
    bool ForcedReappearDue() const;
    // Every command ignored but special moves; no cancel offered.
    void AirMoveState();
    float MoveSpeed() const;
    void ClearClingMarks();
};
