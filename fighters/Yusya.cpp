#include "fighters/Yusya.h"

#include <new>

PlayerTask* Yusya::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Yusya(manager, scene, priority);
}

Yusya::Yusya(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : PlayerTask(kCharaIndex, manager, scene, priority) {}
