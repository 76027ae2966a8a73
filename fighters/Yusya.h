// Yusya, the fighter of character 0: the common motion set with its own
// place in the roster's constants, and one lever attack: forward and D
// start the launching "AtLHB". No own actions or voices yet.
#pragma once

#include "actor/PlayerTask.h"

class Yusya : public PlayerTask {
public:
    static constexpr int32_t kCharaIndex = 0;

    // Null when memory runs out.
    static PlayerTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    Yusya(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    void Step() override {}
    int32_t GetCharaRank() override { return 3; }
    int32_t GetHeatUpEffectParam() override { return 26; }
    int32_t GetCharaKindValue() override { return 9; }
    float GetCharaFactor() override { return 8.0f; }
    int32_t GetReservedValue() override { return 6; }
    int32_t GetMaxJumpCount() override { return 1; }
    int32_t CheckStandLeverAttack(CGameInput& input, int32_t allowed) override;
};
