#include "engine/NextFPS.h"

#include "platform/os.h"

namespace {

constexpr uint32_t kStallMs = 250;         // a lag this long is forgotten, not caught up
constexpr uint32_t kMinSleepMs = 4;        // less than this left: spin only
constexpr uint32_t kSleepMarginMs = 3;     // a sleep can overrun; spin the last part
constexpr uint32_t kNoSleepFrames = 60;    // after an overrun, spin this many times
constexpr uint32_t kVeryLatePeriods = 3;

}  // namespace

void CNextFPS::SetFps(uint32_t rate) {
    scheduleTime_ = plat::ActiveClock().NowMs();
    veryLate_ = 0;
    lateLastSecond_ = 0;
    lateThisSecond_ = 0;
    totalWorkMs_ = 0;
    frameCounter_ = 0;
    noSleep_ = 0;
    ringCounter_ = 0;
    rate_ = rate;
    if (rate != 0) {
        phase_ = 0;
        period_ = 65536000u / rate;
    }
}

void CNextFPS::Wait() {
    plat::Clock& clock = plat::ActiveClock();
    const uint32_t now = clock.NowMs();

    if (rate_ != 0 && frameCounter_ % rate_ == 0) {
        lateLastSecond_ = lateThisSecond_;
        lateThisSecond_ = 0;
    }
    timeRing_[ringCounter_ % kRingSize] = now;
    if (++ringCounter_ >= 2 * kRingSize) ringCounter_ = kRingSize;
    ++frameCounter_;
    const uint32_t index = ringCounter_ % kRingSize;

    if (rate_ == 0) {
        workRing_[index] = 0;
        return;
    }

    phase_ = (phase_ & 0xFFFFu) + period_;
    const uint32_t frameLength = phase_ >> 16;
    const uint32_t elapsed = now - scheduleTime_;
    if (HandleLate(now, elapsed, frameLength, index)) return;

    totalWorkMs_ += elapsed;
    workRing_[index] = elapsed;
    veryLate_ = 0;
    WaitForDeadline(elapsed, frameLength);
}

bool CNextFPS::HandleLate(uint32_t now, uint32_t elapsed, uint32_t frameLength, uint32_t index) {
    if (elapsed < frameLength) return false;
    uint32_t lag = elapsed - frameLength;
    if (lag >= kStallMs) lag = 0;
    veryLate_ = lag >= kVeryLatePeriods * frameLength ? 1 : 0;
    if (veryLate_) ++lateThisSecond_;
    // A short lag is kept, so the next frames run without sleeping until the
    // schedule is met again; a stall restarts the schedule here.
    scheduleTime_ = now - lag;
    workRing_[index] = 0;
    return true;
}

void CNextFPS::WaitForDeadline(uint32_t elapsed, uint32_t frameLength) {
    plat::Clock& clock = plat::ActiveClock();
    const uint32_t remaining = frameLength - elapsed;
    if (remaining >= kMinSleepMs) {
        if (noSleep_ > 0)
            --noSleep_;
        else
            clock.SleepMs(remaining - kSleepMarginMs);
    }
    if (clock.NowMs() - scheduleTime_ >= frameLength) {
        // The sleep overshot: a coarse timer is likely, so spin for a while.
        noSleep_ = kNoSleepFrames;
        scheduleTime_ += frameLength;
        return;
    }
    while (clock.NowMs() - scheduleTime_ < frameLength) clock.SpinPause();
    scheduleTime_ += frameLength;
}

uint32_t CNextFPS::GetMeasuredFps() const {
    if (ringCounter_ < 16) return 0;
    const uint32_t newest = timeRing_[(ringCounter_ - 1) % kRingSize];
    uint32_t d;
    uint32_t intervalsMs;
    if (ringCounter_ < kRingSize) {
        d = newest - timeRing_[(ringCounter_ - 16) % kRingSize];
        intervalsMs = 15000;
    } else {
        d = newest - timeRing_[ringCounter_ % kRingSize];
        intervalsMs = 31000;
    }
    if (d == 0) return 0;
    return (d / 2 + intervalsMs) / d;
}
