// The home credit manager: the credit manager of a machine without coins,
// which always lets a player start and continue. It lives as a task under the
// application task manager.
#pragma once

#include "board/Credits.h"
#include "engine/NextTask.h"

class CCreditManagerCons final : public CNextTask, public ICreditManager {
public:
    static constexpr uint32_t kPriority = 0xFFFFFFF;

    // Null when memory runs out.
    static CCreditManagerCons* Create(INextTaskManager* manager, CNextScene* drawList);

    // Tells the forget hook that it is gone.
    ~CCreditManagerCons() override;
    void Step() override {}

    int Query(int slot, int) override { return slot == kCanPlay || slot == kCanContinue ? 1 : 0; }
    int HasCoinError() override { return 0; }
    void Notice(int, int) override {}
    void OnSideReset(int) override {}

private:
    explicit CCreditManagerCons(INextTaskManager* manager);
};

// Called with a credit manager that is being destroyed, so that whoever holds
// it (the game state) lets go of it; null calls nothing.
using CreditManagerGoneHook = void (*)(ICreditManager* manager);
void SetCreditManagerGoneHook(CreditManagerGoneHook hook);
