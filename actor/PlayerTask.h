// PlayerTask: the fighter. The fighter runtime builds its behaviour; here it
// is only the class that the motion tables bind handlers of, with the
// table lookups (common table first, then the fighter's own) and the change
// of action that runs the Exit handler of the old action and the Enter
// handler of the new one.
//
// The table rows hold pointers to members of PlayerTask, so the fighter code
// binds its handlers (virtual or not) straight into the rows; a handler that
// is a virtual member is dispatched through the fighter's own class.
#pragma once

#include "actor/ActionTable.h"
#include "actor/CharaTask.h"

class PlayerTask : public CharaTask {
public:
    PlayerTask(int32_t kindNo, INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CharaTask(kindNo, manager, scene, priority) {}

    bool IsPlayer() const override { return true; }

    // Change of action: the base selection, the fighter's own resets, then
    // the old action's Exit and the new action's Enter handler.
    void ChangeAction(ActionKey key) override;

    // The row's Update, Enter and Exit handlers; null without a row.
    CharaHandler GetActionHandler(ActionKey key) override;
    CharaHandler GetActionEnterHandler(ActionKey key) override;
    CharaHandler GetActionExitHandler(ActionKey key) override;

    // The row for key: the common table's, else the fighter's own; null when
    // neither has it.
    const ActionTableEntry* FindActionRow(ActionKey key);

    // The fighter class's own table (sorted); none here.
    virtual const ActionTableEntry* GetCharaActionTable() { return nullptr; }
    virtual int32_t GetCharaActionCount() { return 0; }

protected:
    // Per-action resets of the fighter, between the selection and the
    // Exit handler.
    virtual void ResetForNewAction() {}
};
