#include "fighters/Yusya.h"

#include <new>

#include "app/GameInputHistory.h"

PlayerTask* Yusya::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Yusya(manager, scene, priority);
}

Yusya::Yusya(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : PlayerTask(kCharaIndex, manager, scene, priority) {}

// Allowed with the plain heavy D attack, whose button it shares.
int32_t Yusya::CheckStandLeverAttack(CGameInput& input, int32_t allowed) {
    constexpr uint32_t kHeavyD = 0x8;
    if (!(static_cast<uint32_t>(allowed) & kHeavyD) || !IsForwardHeldRaw(input, *this) ||
        !IsButtonDPressed(input, *this))
        return 0;
    RequestAction("AtLHB");
    return 1;
}
