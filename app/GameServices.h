// Interfaces through which the game records reach services of other parts of
// the game (the arcade income recorder and credit manager, the HUD cockpit,
// the information box, the combo counter). Each pointer is null until the
// part that implements it is running; callers then skip the call.
#pragma once

#include <cstdint>

class IIncome {
public:
    virtual ~IIncome() = default;
    virtual int Open(const char* name) = 0;
    virtual int Close() = 0;
    virtual int Record(uint32_t kind, int32_t value) = 0;
    virtual const char* GetVersion() = 0;
};

// The part of the credit manager that the game records call.
class ICreditManager {
public:
    virtual ~ICreditManager() = default;
    virtual int HasCoinError() = 0;
    // A side started its arcade run afresh.
    virtual void OnSideReset(int side) = 0;
};

class ICockpitTask {
public:
    virtual ~ICockpitTask() = default;
    virtual void SetMode(int mode) = 0;
    virtual void SetEndFlag() = 0;
};

class ICockpitManager {
public:
    virtual ~ICockpitManager() = default;
    virtual ICockpitTask* GetTask(int side) = 0;
    virtual void ResetTasks() = 0;
    virtual void SetVisible(int firstLine, int secondLine) = 0;
    virtual void SetWaitMessage(int flag) = 0;
};

class IInfoBox {
public:
    virtual ~IInfoBox() = default;
    // Queues a two-line message (message numbers), at the back or the front.
    virtual void Post(int firstLine, int secondLine, bool atFront) = 0;
};

class IComboCounter {
public:
    virtual ~IComboCounter() = default;
    virtual int32_t GetHitCount() const = 0;
};

// Process-wide links to the income recorder and the information box.
IIncome* GetIncomeDevice();
void SetIncomeDevice(IIncome* income);
IInfoBox* GetInfoBox();
void SetInfoBox(IInfoBox* box);
