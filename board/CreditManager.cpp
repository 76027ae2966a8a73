#include "board/CreditManager.h"

#include <new>

#include "app/GameState.h"

CCreditManagerCons::CCreditManagerCons(INextTaskManager* manager) : CNextTask(manager, nullptr, kPriority, nullptr) {}

CCreditManagerCons::~CCreditManagerCons() {
    GameState& state = GetGameState();
    if (state.creditManager == this) state.creditManager = nullptr;
}

CCreditManagerCons* CCreditManagerCons::Create(INextTaskManager* manager, CNextScene*) {
    return new (std::nothrow) CCreditManagerCons(manager);
}
