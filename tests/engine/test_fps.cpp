/*
 * Checks the frame limiter against fake clocks, so that sleeps, spins and frame ends are exact
 * numbers of milliseconds. The limiter reads time through the active clock, a global that the
 * fixture sets and the tests replace. An undisturbed run gives reference frame ends, and the tests
 * then add lag, stalls or an overrunning sleep and compare with them. A test that installs another
 * clock must put a living one back before the next limiter runs.
 */
#include "engine/NextFPS.h"
#include "platform/os.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fake clock whose next sleep can overrun, as a coarse system timer does.
class OverrunClock final : public plat::Clock {
public:
    uint32_t NowMs() override { return now; }
    // The overrun is used up by one sleep, so the sleeps after it are exact again.
    void SleepMs(uint32_t ms) override {
        now += ms + overrunOnce;
        overrunOnce = 0;
        ++sleeps;
    }
    // Each pause moves time on by 1 ms; without that a spin loop waiting for a later time would
    // not end.
    void SpinPause() override { ++now; }

    uint32_t now = 1000;
    uint32_t overrunOnce = 0;
    int sleeps = 0;
};

class Fps : public ::testing::Test {
protected:
    void SetUp() override { plat::SetActiveClock(&clock); }
    // The clock is a member of the fixture, so the global pointer must let go of it before the
    // fixture is destroyed.
    void TearDown() override { plat::SetActiveClock(nullptr); }

    // Runs frames with no work and returns the clock after each Wait.
    std::vector<uint32_t> Run(CNextFPS& fps, int frames) {
        std::vector<uint32_t> ends;
        for (int i = 0; i < frames; ++i) {
            fps.Wait();
            ends.push_back(clock.NowMs());
        }
        return ends;
    }

    // Frame ends of an undisturbed run of the given length, from SetFps at 0.
    static std::vector<uint32_t> Reference(int frames) {
        // This clock is gone when the function returns while still being the active one. Callers
        // therefore set their own clock before they create or run a limiter.
        plat::FakeClock ref;
        plat::SetActiveClock(&ref);
        CNextFPS fps;
        fps.SetFps(60);
        std::vector<uint32_t> ends;
        for (int i = 0; i < frames; ++i) {
            fps.Wait();
            ends.push_back(ref.NowMs());
        }
        return ends;
    }

    plat::FakeClock clock;
};

TEST_F(Fps, SixtyFramesPerSecondSchedule) {
    const std::vector<uint32_t> ends = Reference(120);
    plat::SetActiveClock(&clock);
    // Ideal ends are 16.67, 33.33 and 50 ms; the schedule gives 16, 33 and 49. The rounding does
    // not add up: 60 frames end at 999 and the next 60 take a full 1000.
    const uint32_t expected[] = {16, 17, 16, 17, 17, 16};
    uint32_t prev = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(expected[i], ends[i] - prev) << "frame " << i;
        prev = ends[i];
    }
    EXPECT_EQ(999u, ends[59]) << "first 60 frames from phase 0";
    EXPECT_EQ(1000u, ends[119] - ends[59]) << "next 60 frames";

    // With no work each frame sleeps all but 3 ms, then spins.
    CNextFPS fps;
    fps.SetFps(60);
    clock.ClearLog();
    Run(fps, 3);
    EXPECT_EQ((std::vector<uint32_t>{13, 14, 13}), clock.Sleeps());
    EXPECT_EQ(9u, clock.Spins());
}

TEST_F(Fps, ShortLagIsCaughtUpWithoutSleeping) {
    const std::vector<uint32_t> ref = Reference(30);
    plat::SetActiveClock(&clock);
    CNextFPS fps;
    fps.SetFps(60);
    Run(fps, 10);
    // A frame lasts at most 17 ms, so a lag of 20 ms outlasts the first Wait and leaves the second
    // still 3 or 4 ms late. Neither has time left to sleep or spin.
    clock.Advance(ref[10] - ref[9] + 20);  // frame 10 ends 20 ms late
    clock.ClearLog();
    fps.Wait();
    fps.Wait();
    EXPECT_TRUE(clock.Sleeps().empty()) << "catch-up frames do not sleep";
    EXPECT_EQ(0u, clock.Spins());
    EXPECT_FALSE(fps.IsVeryLate());
    clock.ClearLog();
    std::vector<uint32_t> after = Run(fps, 18);
    for (int k = 12; k < 30; ++k) EXPECT_EQ(ref[k], after[k - 12]) << "back on the schedule at frame " << k;
    EXPECT_FALSE(clock.Sleeps().empty());
}

TEST_F(Fps, LongStallRestartsTheSchedule) {
    const std::vector<uint32_t> ref = Reference(30);
    plat::SetActiveClock(&clock);
    CNextFPS fps;
    fps.SetFps(60);
    Run(fps, 10);
    clock.Advance(ref[10] - ref[9] + 300);
    fps.Wait();
    const uint32_t restart = clock.NowMs();
    std::vector<uint32_t> after = Run(fps, 5);
    uint32_t prev = restart;
    for (int k = 0; k < 5; ++k) {
        // The lost 300 ms are dropped, but the pattern of 16 and 17 ms frames goes on from where
        // it was.
        EXPECT_EQ(ref[11 + k] - ref[10 + k], after[k] - prev) << "paced from the stall, frame " << k;
        prev = after[k];
    }
}

TEST_F(Fps, VeryLateFramesAreCounted) {
    struct Case {
        uint32_t lagMs;
        bool veryLate;
    };
    // Three frame lengths are 48 to 51 ms; 250 ms and more is a stall.
    const Case cases[] = {{20, false}, {40, false}, {60, true}, {300, false}};
    const std::vector<uint32_t> ref = Reference(11);
    for (const Case& c : cases) {
        plat::FakeClock local;
        plat::SetActiveClock(&local);
        CNextFPS fps;
        fps.SetFps(60);
        for (int i = 0; i < 10; ++i) fps.Wait();
        local.Advance(ref[10] - ref[9] + c.lagMs);
        fps.Wait();
        EXPECT_EQ(c.veryLate, fps.IsVeryLate()) << "lag " << c.lagMs;
        EXPECT_EQ(c.veryLate ? 1u : 0u, fps.GetLateCountThisSecond()) << "lag " << c.lagMs;
        // With a lag of 60 ms, three more frames take off at most 51, so the limiter is still late
        // after them and on time at the fourth. These smaller lags must not raise the count again.
        fps.Wait();  // a catch-up frame that is late by less
        fps.Wait();
        fps.Wait();
        fps.Wait();
        EXPECT_FALSE(fps.IsVeryLate()) << "cleared by an on-time frame, lag " << c.lagMs;
        // The count moves to the last second's when frame 60 begins.
        while (fps.GetFrameCount() < 60) fps.Wait();
        EXPECT_EQ(0u, fps.GetLateCountLastSecond()) << "lag " << c.lagMs;
        fps.Wait();
        EXPECT_EQ(c.veryLate ? 1u : 0u, fps.GetLateCountLastSecond()) << "lag " << c.lagMs;
        EXPECT_EQ(0u, fps.GetLateCountThisSecond()) << "lag " << c.lagMs;
    }
    plat::SetActiveClock(&clock);
}

TEST_F(Fps, SleepsOnlyWithFourMillisecondsLeft) {
    struct Case {
        uint32_t leftMs;
        std::vector<uint32_t> sleeps;
    };
    const Case cases[] = {{3, {}}, {4, {1}}, {10, {7}}};
    for (const Case& c : cases) {
        CNextFPS fps;
        fps.SetFps(60);
        const uint32_t start = clock.NowMs();
        // Leaves exactly leftMs of the first frame. The last 3 ms are kept for spinning, so 10
        // left means a sleep of 7, and 3 left means no sleep.
        clock.Advance(16 - c.leftMs);  // first frame is 16 ms
        clock.ClearLog();
        fps.Wait();
        EXPECT_EQ(c.sleeps, clock.Sleeps()) << c.leftMs << " ms left";
        EXPECT_EQ(3u, clock.Spins()) << c.leftMs << " ms left";
        EXPECT_EQ(start + 16, clock.NowMs()) << c.leftMs << " ms left";
    }
}

TEST_F(Fps, OverrunSleepSwitchesToSpinningForSixtyFrames) {
    OverrunClock overrun;
    plat::SetActiveClock(&overrun);
    CNextFPS fps;
    fps.SetFps(60);
    fps.Wait();
    fps.Wait();
    ASSERT_EQ(2, overrun.sleeps);
    // The third frame is 16 ms long and sleeps 13; with 5 more it wakes at 18, past its end.
    overrun.overrunOnce = 5;
    fps.Wait();
    EXPECT_EQ(60u, fps.GetNoSleepCount());
    const int sleepsBefore = overrun.sleeps;
    for (int i = 0; i < 60; ++i) fps.Wait();
    EXPECT_EQ(sleepsBefore, overrun.sleeps) << "sixty sleeping chances are spun instead";
    EXPECT_EQ(0u, fps.GetNoSleepCount());
    fps.Wait();
    EXPECT_EQ(sleepsBefore + 1, overrun.sleeps) << "then sleeping resumes";
    plat::SetActiveClock(&clock);
}

TEST_F(Fps, MeasuredFps) {
    CNextFPS fps;
    fps.SetFps(60);
    for (int frame = 1; frame <= 200; ++frame) {
        fps.Wait();
        // The rate stays 0 until sixteen frame times have been recorded.
        const uint32_t expected = frame < 16 ? 0 : 60;
        ASSERT_EQ(expected, fps.GetMeasuredFps()) << "after frame " << frame;
    }
}

TEST_F(Fps, RateZeroOnlyRecordsTime) {
    CNextFPS fps;
    fps.SetFps(0);
    clock.ClearLog();
    const uint32_t start = clock.NowMs();
    for (int i = 0; i < 16; ++i) fps.Wait();
    EXPECT_EQ(start, clock.NowMs()) << "no waiting";
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_EQ(0u, clock.Spins());
    EXPECT_EQ(16u, fps.GetFrameCount());
    EXPECT_EQ(0u, fps.GetMeasuredFps()) << "all times equal";

    CNextFPS timed;
    timed.SetFps(0);
    for (int i = 0; i < 16; ++i) {
        timed.Wait();
        // Sixteen recorded times span fifteen gaps of 10 ms: 15 * 1000 / 150 = 100.
        clock.Advance(10);
    }
    EXPECT_EQ(100u, timed.GetMeasuredFps()) << "frame times are still recorded";
}

}  // namespace
