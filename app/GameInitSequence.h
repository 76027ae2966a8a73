// The boot screen: waits for the loader, re-reads the save file, starts the
// arcade board's services and hands over to the company logos.
#pragma once

#include <cstdint>

#include "engine/NextSequence.h"

class GameInitSequence final : public CNextSequence {
public:
    static GameInitSequence* Create();
    void Run() override;
    int32_t GetErrorFlag() const { return error_; }

private:
    GameInitSequence() = default;
    void StartBoardServices();
    int32_t error_ = 0;
};
