/*
 * Keeps the installed menu creator and move list in two pointers and falls back on null objects
 * while either is unset, so GetMoveList can return a reference that needs no test.
 */
#include "battle/PauseMenu.h"

#include <new>

PauseMenuDummy* PauseMenuDummy::Create(INextTaskManager* manager, CNextScene* scene) {
    auto* task = new (std::nothrow) PauseMenuDummyTask(manager, scene);
    // The menu is a member of the task, so it must never be deleted on its own.
    return task ? &task->menu : nullptr;
}

namespace {
PauseMenuCreator g_creator = nullptr;
IMoveList* g_moveList = nullptr;
}  // namespace

void SetPauseMenuCreator(PauseMenuCreator creator) { g_creator = creator; }
void SetMoveList(IMoveList* list) { g_moveList = list; }

IPauseMenu* CreatePauseMenuForMode(INextTaskManager* manager, CNextScene* scene, int32_t mode) {
    if (g_creator) return g_creator(manager, scene, mode);
    return PauseMenuDummy::Create(manager, scene);
}

IMoveList& GetMoveList() {
    static IMoveList empty;
    return g_moveList ? *g_moveList : empty;
}

void ReleaseSkillListResources() { GetMoveList().Release(); }
