// A worker-thread base: Start runs BeginRun, Run and EndRun on a new thread;
// Join asks the body to stop and waits for it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os.h"

class CNextThread {
public:
    CNextThread() = default;
    // A derived class joins its thread in its own destructor (Run is its).
    virtual ~CNextThread();
    CNextThread(const CNextThread&) = delete;
    CNextThread& operator=(const CNextThread&) = delete;

    virtual int Run() = 0;
    virtual int Start();
    virtual int Join();
    virtual void RunInline();
    virtual bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    virtual bool IsActive() const { return active_.load(std::memory_order_acquire); }
    virtual void RequestStop();
    // 1 when the stop event was signalled, 0 on time-out, -1 outside a run.
    virtual int WaitStop(uint32_t milliseconds);
    virtual void BeginRun();
    virtual void EndRun();

private:
    std::atomic<bool> running_{false};
    std::atomic<bool> active_{false};
    plat::Thread thread_;
    // One event for the object's life, so a stop asked for while a run starts
    // or ends never meets a half-made event.
    plat::AutoResetEvent stopEvent_;
    std::atomic<bool> stopEventLive_{false};
};
