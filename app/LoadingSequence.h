// A screen that loads before it runs: state 0 asks for its files, state 1
// waits until the loader is idle and builds the screen, and from state 2 on
// the screen takes its own steps. Once finished it asks every frame to be
// ended.
#pragma once

#include <cstdint>

#include "engine/NextSequence.h"

class LoadingSequence : public CNextSequence {
public:
    void Run() final;

protected:
    virtual void RequestFiles() = 0;
    virtual void Build() = 0;
    // One frame in state 2 or later.
    virtual void Step(int32_t state) = 0;
    void Finish() { finished_ = true; }

private:
    bool finished_ = false;
};
