/*
 * Creates the credit manager as a task and reports its destruction through one process-wide hook,
 * so that a holder can drop its pointer before it dangles.
 */
#include "board/CreditManager.h"

#include <new>

namespace {
CreditManagerGoneHook g_goneHook = nullptr;
}  // namespace

void SetCreditManagerGoneHook(CreditManagerGoneHook hook) { g_goneHook = hook; }

CCreditManagerCons::CCreditManagerCons(INextTaskManager* manager) : CNextTask(manager, nullptr, kPriority, nullptr) {}

CCreditManagerCons::~CCreditManagerCons() {
    if (g_goneHook) g_goneHook(this);
}

CCreditManagerCons* CCreditManagerCons::Create(INextTaskManager* manager, CNextScene*) {
    return new (std::nothrow) CCreditManagerCons(manager);
}
