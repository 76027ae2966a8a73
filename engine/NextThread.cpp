#include "engine/NextThread.h"

CNextThread::~CNextThread() {
    RequestStop();
    thread_.Join();
}

int CNextThread::Start() {
    Join();
    // Flags are up before the thread exists, so IsRunning answers true at
    // once and a stop asked for right away is not lost.
    BeginRun();
    const bool started = thread_.Start([this] {
        Run();
        EndRun();
    });
    if (!started) {
        EndRun();
        return -1;
    }
    return 0;
}

int CNextThread::Join() {
    if (!thread_.Joinable()) return 0;
    RequestStop();
    thread_.Join();
    return 0;
}

void CNextThread::RunInline() {
    BeginRun();
    Run();
    EndRun();
}

void CNextThread::RequestStop() {
    active_.store(false, std::memory_order_release);
    stopEvent_.Set();
}

int CNextThread::WaitStop(uint32_t milliseconds) {
    if (!stopEventLive_.load(std::memory_order_acquire)) return -1;
    return stopEvent_.Wait(milliseconds) ? 1 : 0;
}

void CNextThread::BeginRun() {
    stopEvent_.Reset();
    stopEventLive_.store(true, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    active_.store(true, std::memory_order_release);
}

void CNextThread::EndRun() {
    stopEventLive_.store(false, std::memory_order_release);
    running_.store(false, std::memory_order_release);
}
