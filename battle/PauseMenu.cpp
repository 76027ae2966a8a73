#include "battle/PauseMenu.h"

#include <new>

PauseMenuDummy* PauseMenuDummy::Create(INextTaskManager* manager, CNextScene* scene) {
    auto* task = new (std::nothrow) PauseMenuDummyTask(manager, scene);
    return task ? &task->menu : nullptr;
}

IPauseMenu* CreatePauseMenuForMode(INextTaskManager* manager, CNextScene* scene, int32_t) {
    return PauseMenuDummy::Create(manager, scene);
}

IMoveList& GetMoveList() {
    static IMoveList list;
    return list;
}

void ReleaseSkillListResources() { GetMoveList().Release(); }
