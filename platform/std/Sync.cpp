// Threads, events, semaphores and the clock on the C++ standard library.
#include "platform/os.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plat {

namespace {

// One mutex and one condition variable serve every event and semaphore here, so WaitAny can sleep
// on several objects at once. The price is that each signal wakes all waiters, and each looks at
// its own objects again.
struct Hub {
    std::mutex mutex;
    std::condition_variable cv;
};

Hub& TheHub() {
    static Hub hub;
    return hub;
}

class SteadyClock final : public Clock {
public:
    uint32_t NowMs() override {
        using namespace std::chrono;
        auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        // The cut to 32 bits wraps after about 49.7 days, so intervals must be taken as unsigned
        // differences, not by comparing two readings.
        return static_cast<uint32_t>(ms);
    }
    void SleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void SpinPause() override {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
};

// The steady clock whose busy-wait step sleeps: for runs where nobody
// watches the frames, so a frame limiter's last milliseconds cost no CPU.
class SleepingClock final : public Clock {
public:
    uint32_t NowMs() override { return SystemClock().NowMs(); }
    void SleepMs(uint32_t ms) override { SystemClock().SleepMs(ms); }
    void SpinPause() override { std::this_thread::sleep_for(std::chrono::microseconds(500)); }
};

Clock* g_activeClock = nullptr;

}  // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

Clock& SleepingSystemClock() {
    static SleepingClock clock;
    return clock;
}

Clock& ActiveClock() { return g_activeClock ? *g_activeClock : SystemClock(); }

void SetActiveClock(Clock* clock) { g_activeClock = clock; }

// Called with the hub mutex held. It must wake all, since a single woken thread might be waiting
// for some other object.
void Waitable::NotifyAllLocked() { TheHub().cv.notify_all(); }

int WaitAny(Waitable* const* objects, size_t count, uint32_t timeoutMs) {
    Hub& hub = TheHub();
    std::unique_lock<std::mutex> lock(hub.mutex);
    // Runs under the hub mutex, so no other thread can take a signal between the test and Consume.
    // The lowest signalled index wins, only that object is consumed, and null entries are skipped.
    auto pick = [&]() -> int {
        for (size_t i = 0; i < count; ++i) {
            if (objects[i] && objects[i]->IsSignalled()) {
                objects[i]->Consume();
                return static_cast<int>(i);
            }
        }
        return kWaitTimeout;
    };
    int got = pick();
    if (got != kWaitTimeout || timeoutMs == 0) return got;
    if (timeoutMs == kInfinite) {
        for (;;) {
            hub.cv.wait(lock);
            if ((got = pick()) != kWaitTimeout) return got;
        }
    }
    // The deadline is fixed once; wake-ups meant for other objects do not lengthen the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A signal may have come just as the time ran out, so the objects are tried once more
        // before giving up.
        if (hub.cv.wait_until(lock, deadline) == std::cv_status::timeout) return pick();
        if ((got = pick()) != kWaitTimeout) return got;
    }
}

void AutoResetEvent::Set() {
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    set_ = true;
    NotifyAllLocked();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    set_ = false;
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
    Waitable* self = this;
    return WaitAny(&self, 1, timeoutMs) == 0;
}

bool Semaphore::Release(int32_t n) {
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    // All or nothing: with a maximum of 5 and a count of 4, releasing 2 fails and leaves 4.
    // Subtracting from the maximum avoids overflowing the sum.
    if (n <= 0 || count_ > max_ - n) return false;
    count_ += n;
    NotifyAllLocked();
    return true;
}

bool Semaphore::Wait(uint32_t timeoutMs) {
    Waitable* self = this;
    return WaitAny(&self, 1, timeoutMs) == 0;
}

int32_t Semaphore::Count() const {
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    return count_;
}

struct Lock::Impl {
    std::mutex mutex;
};

Lock::Lock() : impl_(new Impl) {}
Lock::~Lock() { delete impl_; }
void Lock::Enter() { impl_->mutex.lock(); }
void Lock::Leave() { impl_->mutex.unlock(); }

// Destroying a std::thread that is still joinable ends the program, so the destructor waits for
// the body to finish.
Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body) {
    // A thread whose body has ended is still joinable, so Join must come before a second Start.
    if (thread_.joinable()) return false;
    try {
        thread_ = std::thread(std::move(body));
    } catch (...) {
        return false;
    }
    return true;
}

void Thread::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace plat
