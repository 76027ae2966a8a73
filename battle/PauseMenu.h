// What the battle uses of the pause menus and the move list: its own
// interfaces, so it needs nothing of the menus' library. Until the menus
// install theirs, each mode's pause menu is the null one, which never holds
// the game, and the move list reads nothing.
#pragma once

#include <cstdint>

#include "engine/NextTask.h"

class PlayerTask;

class IPauseMenu {
public:
    virtual ~IPauseMenu() = default;
    virtual int32_t IsActive() = 0;
    // The menu's choice once it closed: 2 character select, 3 leave.
    virtual int32_t GetResult() = 0;
    virtual void Open(int32_t device) = 0;
    virtual void SetFighter(PlayerTask* fighter) = 0;
};

// The null pause menu: a task with an empty pass that deletes itself when
// ended; it answers 0 and does nothing.
class PauseMenuDummy final : public IPauseMenu {
public:
    // Null when memory runs out. The task lives in the manager, which
    // deletes it (and with it the menu).
    static PauseMenuDummy* Create(INextTaskManager* manager, CNextScene* scene);

    int32_t IsActive() override { return 0; }
    int32_t GetResult() override { return 0; }
    void Open(int32_t) override {}
    void SetFighter(PlayerTask*) override {}
};

// The dummy's task: an empty pass; ended, it deletes itself and its menu.
class PauseMenuDummyTask final : public CNextTask {
public:
    PauseMenuDummyTask(INextTaskManager* manager, CNextScene* scene) : CNextTask(manager, scene, 0, nullptr) {}
    void Step() override {}
    void OnDead() override { delete this; }
    PauseMenuDummy menu;
};

// The move-list reader of the battle's set-up: the menus install theirs.
// The reader is a task of no manager, driven by the battle's list of tasks
// loaded together; the battle frees it and the pages when it ends.
class IMoveList {
public:
    virtual ~IMoveList() = default;
    // Pages of two characters (15 for none); null when nothing is read.
    virtual CNextTask* CreateReader(int32_t /*page0*/, int32_t /*page1*/) { return nullptr; }
    // The page of one side only; a side other than 0 or 1 reads nothing.
    virtual CNextTask* CreateReaderForSide(int32_t /*side*/, int32_t /*character*/) { return nullptr; }
    virtual void Release() {}
};

// The creator of each mode's pause menu: null when memory runs out.
using PauseMenuCreator = IPauseMenu* (*)(INextTaskManager* manager, CNextScene* scene, int32_t mode);

// Installed by the menus at start-up; null puts the null objects back.
void SetPauseMenuCreator(PauseMenuCreator creator);
void SetMoveList(IMoveList* list);

// The pause menu for the game mode (the null one until the menus install
// theirs) and the move list.
IPauseMenu* CreatePauseMenuForMode(INextTaskManager* manager, CNextScene* scene, int32_t mode);
IMoveList& GetMoveList();
void ReleaseSkillListResources();
