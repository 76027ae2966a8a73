// The error screen: replaces every screen when the arcade board or the
// credit manager reports an error, and stays until the game is quit.
#pragma once

#include <cstdint>

#include "engine/NextSequence.h"

class CockpitFont;

class GameErrorSequence final : public CNextSequence {
public:
    enum Kind : int32_t { kUnknown = 0, kIOError = 1, kServiceSwitch = 2, kCoinError = 3 };

    static GameErrorSequence* Create();
    static const char* KindText(int32_t kind);

    ~GameErrorSequence() override;
    void Run() override;
    int32_t GetKind() const { return kind_; }
    const CockpitFont* GetText() const { return text_; }

private:
    GameErrorSequence() = default;
    void Open();
    void FindKind();

    CockpitFont* text_ = nullptr;  // owned; drawn in the section
    int32_t kind_ = kUnknown;
};
