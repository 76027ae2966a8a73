// Sequences 26 and 27: the survival and time-attack result screens, each
// loaded, run until it reports finished, faded out and followed by the
// game-over screen.
#pragma once

#include <cstdint>

#include "engine/NextSequence.h"
#include "engine/NextTask.h"

namespace kdcs {

namespace menu {
class MenuManagerTaskBase;
}

class ResultSequenceBase : public CNextSequence {
public:
    void Run() override;
    menu::MenuManagerTaskBase* Screen() const { return screen_; }

protected:
    explicit ResultSequenceBase(int32_t kind) : kind_(kind) {}

private:
    int32_t kind_;
    menu::MenuManagerTaskBase* screen_ = nullptr;
    CNextTaskInitHelper load_;
    int32_t fadeStarted_ = 0;
};

namespace sr {
class SurvivalResult final : public ResultSequenceBase {
public:
    static CNextSequence* Create();
    SurvivalResult() : ResultSequenceBase(5) {}
};
}  // namespace sr

namespace ta {
class TimeAttackResult final : public ResultSequenceBase {
public:
    static CNextSequence* Create();
    TimeAttackResult() : ResultSequenceBase(6) {}
};
}  // namespace ta

}  // namespace kdcs

// Installs sequences 26 and 27 and the screen kinds 5 and 6.
void RegisterResultModules();
