// Motion tables: rows {name, Update, Enter, Exit} of fighter handlers, the
// common table of 207 rows that every fighter shares, and the sorted
// search. A row's handlers are null (no handler) until the fighter code
// binds them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "actor/ActionFlags.h"

class PlayerTask;

// A handler of a fighter: a plain or virtual member taking no argument.
using PlayerHandler = void (PlayerTask::*)();

struct ActionTableEntry {
    ActionKey name;
    PlayerHandler update = nullptr;
    PlayerHandler enter = nullptr;
    PlayerHandler exit = nullptr;
};

inline constexpr size_t kCommonActionCount = 207;

// The common table, in its initial order until SortCommonActionTable runs.
ActionTableEntry* GetCommonActionTable();
void SortCommonActionTable();
bool IsCommonActionTableSorted();
// The initial order (the names as built), for checks and tools.
const char* GetCommonActionName(size_t index);

void SortActionTable(ActionTableEntry* table, size_t count);
// Null for a null or empty table or a missing key.
const ActionTableEntry* LookupActionEntry(const ActionTableEntry* table, size_t count, ActionKey key);
const ActionTableEntry* FindCommonActionEntry(ActionKey key);

// Binds the handlers of a common row (the fighter runtime does this once at
// start-up); false when the table has no such row.
bool BindCommonAction(ActionKey key, PlayerHandler update, PlayerHandler enter, PlayerHandler exit);
