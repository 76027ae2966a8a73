/*
 * Checks the platform layer's wait objects, threads, lock and clocks. Many checks wait with a
 * timeout of 0, which polls a state the test has just set up and so needs no timing. The worker
 * test puts a semaphore, a stop event and WaitAny together into a queue loop that drains before it
 * ends.
 */
#include <atomic>
#include <gtest/gtest.h>

#include "platform/os.h"

namespace {

TEST(WaitAny, LowestSignalledIndexWins) {
    plat::AutoResetEvent a, b, c;
    plat::Semaphore sem(0, 4);
    plat::Waitable* set[] = {&sem, &a, &b, &c};

    // Set in the reverse of their order in the array, so the answer 2 comes from the index and not
    // from which was set first. A wait consumes only the event it reports, which leaves c for the
    // second call.
    c.Set();
    b.Set();
    EXPECT_EQ(2, plat::WaitAny(set, 4, 0)) << "b before c";
    EXPECT_EQ(3, plat::WaitAny(set, 4, 0)) << "c is still set";
    EXPECT_EQ(plat::kWaitTimeout, plat::WaitAny(set, 4, 0)) << "both consumed";

    // The semaphore at index 0 beats an event: queued work is served before a stop.
    a.Set();
    // Two units against one event: index 0 is returned twice, until the count is 0, and then a at
    // index 1.
    ASSERT_TRUE(sem.Release(2));
    EXPECT_EQ(0, plat::WaitAny(set, 4, 0));
    EXPECT_EQ(0, plat::WaitAny(set, 4, 0));
    EXPECT_EQ(1, plat::WaitAny(set, 4, 0));
}

TEST(AutoResetEvent, ClearsOnWaitAndOnReset) {
    plat::AutoResetEvent e(true);
    EXPECT_TRUE(e.Wait(0)) << "initially set";
    EXPECT_FALSE(e.Wait(0)) << "a wait consumes the signal";
    e.Set();
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0)) << "two sets are one signal";
    e.Set();
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(AutoResetEvent, TimedWaitTimesOut) {
    plat::AutoResetEvent e;
    EXPECT_FALSE(e.Wait(5));
}

TEST(Semaphore, CountsAndRefusesAboveMaximum) {
    plat::Semaphore s(1, 3);
    EXPECT_TRUE(s.Release(2));
    EXPECT_FALSE(s.Release(1)) << "would exceed the maximum";
    EXPECT_EQ(3, s.Count());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.Wait(0)) << i;
    EXPECT_FALSE(s.Wait(0));
    // The count is 0 here, so these refusals come from the amount and not from the maximum.
    EXPECT_FALSE(s.Release(0));
    EXPECT_FALSE(s.Release(-1));
}

TEST(Thread, WorkerWakesOnEachReleaseAndStops) {
    plat::Semaphore work(0, 1000);
    plat::AutoResetEvent stop;
    std::atomic<int> served{0};
    plat::Thread worker;
    ASSERT_TRUE(worker.Start([&] {
        plat::Waitable* set[] = {&work, &stop};
        while (plat::WaitAny(set, 2) == 0) served.fetch_add(1);
    }));
    EXPECT_FALSE(worker.Start([] {})) << "already running";
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(work.Release());
    // Stop only after the queue drained: the semaphore wins over the event.
    stop.Set();
    worker.Join();
    EXPECT_EQ(500, served.load());
    EXPECT_FALSE(worker.Joinable());
}

TEST(Lock, GuardsACounter) {
    plat::Lock lock;
    int counter = 0;
    plat::Thread t1, t2;
    auto body = [&] {
        for (int i = 0; i < 20000; ++i) {
            plat::LockGuard g(lock);
            ++counter;
        }
    };
    ASSERT_TRUE(t1.Start(body));
    ASSERT_TRUE(t2.Start(body));
    t1.Join();
    t2.Join();
    // Twice 20000; without the lock, overlapping increments could be lost.
    EXPECT_EQ(40000, counter);
}

TEST(Clock, FakeClockIsInjectableAndWraps) {
    plat::FakeClock fake(0xFFFFFFF0u);
    plat::SetActiveClock(&fake);
    uint32_t start = plat::NowMs();
    plat::SleepMs(0x20);
    plat::ActiveClock().SpinPause();
    uint32_t end = plat::NowMs();
    // Restored before the checks, since fake is a local and must not stay the active clock after
    // the test.
    plat::SetActiveClock(nullptr);

    // The sleep takes 0xFFFFFFF0 to 0x10 and the SpinPause adds 1, giving 0x11; the difference is
    // 0x20 + 1 = 0x21.
    EXPECT_EQ(0x11u, end) << "wrapped past 2^32";
    EXPECT_EQ(0x21u, end - start) << "unsigned difference survives the wrap";
    ASSERT_EQ(1u, fake.Sleeps().size());
    EXPECT_EQ(0x20u, fake.Sleeps()[0]);
    EXPECT_EQ(&plat::SystemClock(), &plat::ActiveClock()) << "null restores the system clock";
}

TEST(Clock, SystemClockIsMonotonic) {
    uint32_t a = plat::SystemClock().NowMs();
    plat::SystemClock().SleepMs(2);
    uint32_t b = plat::SystemClock().NowMs();
    EXPECT_GE(b - a, 1u);
    // A step backwards would give a huge unsigned difference, so a value below 2^31 means the
    // clock went forward.
    EXPECT_LT(b - a, 0x80000000u);
}

}  // namespace
