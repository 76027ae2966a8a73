// The income recorder as the game sees it: coin and game events go to the
// process-wide device (null until the board layer opens one).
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

IIncome* GetIncomeDevice();
void SetIncomeDevice(IIncome* income);
