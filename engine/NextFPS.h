// Frame pacing on the millisecond clock: sleeps until shortly before each
// frame's deadline and spins the rest, catches up after small delays and
// drops the schedule after a long stall.
#pragma once

#include <cstdint>

class CNextFPS {
public:
    static constexpr uint32_t kRingSize = 32;

    CNextFPS() = default;
    virtual ~CNextFPS() = default;

    // Restarts the schedule at the current time; 0 switches pacing off.
    void SetFps(uint32_t rate);
    // Once per frame, after drawing and before presenting.
    void Wait();
    // Rate over the last 16 (later 32) recorded frames; 0 until 16 are known.
    uint32_t GetMeasuredFps() const;

    uint32_t GetFps() const { return rate_; }
    uint32_t GetFrameCount() const { return frameCounter_; }
    bool IsVeryLate() const { return veryLate_ != 0; }
    uint32_t GetLateCountLastSecond() const { return lateLastSecond_; }
    uint32_t GetLateCountThisSecond() const { return lateThisSecond_; }
    uint32_t GetTotalWorkMs() const { return totalWorkMs_; }
    uint32_t GetNoSleepCount() const { return noSleep_; }

private:
    // Returns true when the frame was late (nothing left to wait for).
    bool HandleLate(uint32_t now, uint32_t elapsed, uint32_t frameLength, uint32_t index);
    void WaitForDeadline(uint32_t elapsed, uint32_t frameLength);

    uint32_t rate_ = 60;
    uint32_t period_ = 0;        // ms per frame, 16.16 fixed point
    uint32_t scheduleTime_ = 0;  // clock value at which this frame began on the schedule
    uint32_t phase_ = 0;         // 16.16; the low half carries the fraction across frames
    uint32_t totalWorkMs_ = 0;
    uint32_t noSleep_ = 0;
    uint32_t timeRing_[kRingSize] = {};
    uint32_t workRing_[kRingSize] = {};
    uint32_t ringCounter_ = 0;
    uint32_t frameCounter_ = 0;
    uint32_t veryLate_ = 0;
    uint32_t lateLastSecond_ = 0;
    uint32_t lateThisSecond_ = 0;
};
