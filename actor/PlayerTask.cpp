#include "actor/PlayerTask.h"

const ActionTableEntry* PlayerTask::FindActionRow(ActionKey key) {
    if (const ActionTableEntry* row = FindCommonActionEntry(key)) return row;
    const int32_t count = GetCharaActionCount();
    return count > 0 ? LookupActionEntry(GetCharaActionTable(), size_t(count), key) : nullptr;
}

// The rows hold members of PlayerTask; they are only ever called on a
// PlayerTask, so the conversion to the actor's handler type is sound.
CharaHandler PlayerTask::GetActionHandler(ActionKey key) {
    const ActionTableEntry* row = FindActionRow(key);
    return row ? static_cast<CharaHandler>(row->update) : nullptr;
}

CharaHandler PlayerTask::GetActionEnterHandler(ActionKey key) {
    const ActionTableEntry* row = FindActionRow(key);
    return row ? static_cast<CharaHandler>(row->enter) : nullptr;
}

CharaHandler PlayerTask::GetActionExitHandler(ActionKey key) {
    const ActionTableEntry* row = FindActionRow(key);
    return row ? static_cast<CharaHandler>(row->exit) : nullptr;
}

void PlayerTask::ChangeAction(ActionKey key) {
    if (!EnterActionChange(key)) return;
    prevActionKey = actionKey;
    SelectScriptAction(key);
    SelectActionHandler(key);
    PushActionHistory(key);
    ResetForNewAction();
    if (CharaHandler exit = GetActionExitHandler(prevActionKey)) (this->*exit)();
    if (CharaHandler enter = GetActionEnterHandler(key)) (this->*enter)();
    LeaveActionChange();
}
