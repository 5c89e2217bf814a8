/*
 * Runs a periodic timer against real threads. Callbacks count into atomics, and the tests compare
 * that count with its value just after a stop. The polling and event waits have no time limit, so
 * a timer that stops ticking shows up as a hang, not as a failed expectation. The short sleeps
 * after a stop give a stray tick time to appear. Callbacks capture locals by reference, and those
 * locals are often declared after the timer and so destroyed before it, which is why tests stop
 * the timer before the scope ends.
 */
#include "platform/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Event.h"

namespace kst::platform {
namespace {

// Polls without a deadline. The condition is changed by other threads, so it has to read atomics
// or something equally synchronised.
void WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(PeriodicTimerConcurrencyTest, TicksOnItsOwnThreadUntilStopped) {
    PeriodicTimer timer;
    std::atomic<int> ticks{0};
    std::atomic<bool> onOtherThread{true};
    const auto caller = std::this_thread::get_id();
    ASSERT_TRUE(timer.Start(1, [&] {
        // The && makes this a latch: one tick on the starting thread leaves the flag false for
        // good.
        onOtherThread = onOtherThread && std::this_thread::get_id() != caller;
        ticks.fetch_add(1);
    }));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.PeriodMs(), 1u);
    WaitUntil([&] { return ticks.load() >= 5; });
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    const int atStop = ticks.load();
    // Compared only after Stop, when no tick can lie between this counter's increment and the
    // timer's own.
    EXPECT_EQ(static_cast<uint64_t>(atStop), timer.TickCount());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), atStop); // nothing after Stop returned
    EXPECT_TRUE(onOtherThread.load());
}

TEST(PeriodicTimerConcurrencyTest, StartAndStopRepeatHarmlessly) {
    PeriodicTimer timer;
    timer.Stop(); // never started
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    ASSERT_TRUE(timer.Start(2, [&] { first.fetch_add(1); }));
    EXPECT_FALSE(timer.Start(50, [&] { second.fetch_add(1); })); // already running: unchanged
    EXPECT_EQ(timer.PeriodMs(), 2u);
    WaitUntil([&] { return first.load() >= 2; });
    timer.Stop();
    timer.Stop();
    // Still zero, so the callback of the refused start was never adopted.
    EXPECT_EQ(second.load(), 0);
    // Started again after a stop, with a fresh count.
    ASSERT_TRUE(timer.Start(1, [&] { second.fetch_add(1); }));
    WaitUntil([&] { return second.load() >= 2; });
    timer.Stop();
    // Holds only if the count began again at zero: the first run's ticks went to the other
    // counter, so a carried-over count would be at least 2 too high.
    EXPECT_EQ(timer.TickCount(), static_cast<uint64_t>(second.load()));

    EXPECT_FALSE(timer.Start(0, [] {}));
    EXPECT_FALSE(timer.Start(5, nullptr));
    EXPECT_FALSE(timer.IsRunning());
}

TEST(PeriodicTimerConcurrencyTest, StopWaitsForTheTickInProgress) {
    PeriodicTimer timer;
    Event inTick(true, false);
    Event release(true, false);
    std::atomic<bool> tickFinished{false};
    std::atomic<int> ticks{0};
    ASSERT_TRUE(timer.Start(1, [&] {
        // Only the first tick blocks; later ones just count, so releasing it once is enough.
        if (ticks.fetch_add(1) == 0) {
            inTick.Set();
            release.Wait();
            tickFinished = true;
        }
    }));
    ASSERT_TRUE(inTick.Wait());
    std::atomic<bool> stopReturned{false};
    // A plain bool is enough: the stopper writes it, and it is read only after join.
    bool finishedWhenStopReturned = false;
    std::thread stopper([&] {
        timer.Stop();
        // Sampled right after Stop returns. Had Stop not waited, the tick would still be held and
        // this would read false.
        finishedWhenStopReturned = tickFinished.load();
        stopReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stopReturned.load()); // the tick is still held
    release.Set();
    stopper.join();
    EXPECT_TRUE(finishedWhenStopReturned);
    const int atStop = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ticks.load(), atStop);
}

TEST(PeriodicTimerConcurrencyTest, TickMayStopOrDestroyItsTimer) {
    {
        PeriodicTimer timer;
        std::atomic<int> ticks{0};
        ASSERT_TRUE(timer.Start(1, [&] {
            // fetch_add returns the earlier value, so adding 1 gives this tick's own number: the
            // third tick sees 2 + 1 == 3 and stops the timer from inside.
            if (ticks.fetch_add(1) + 1 == 3) {
                timer.Stop();
            }
        }));
        WaitUntil([&] { return !timer.IsRunning(); });
        EXPECT_EQ(ticks.load(), 3);
        // The timer is declared before the counter and outlives it, so it is stopped from outside
        // too before the scope ends.
        timer.Stop();
    }
    auto owned = std::make_unique<PeriodicTimer>();
    Event started(true, false);
    Event destroyed(true, false);
    std::atomic<int> ticks{0};
    // The tick waits until Start has returned: nobody may destroy an object another thread is
    // still inside.
    ASSERT_TRUE(owned->Start(1, [&] {
        if (ticks.fetch_add(1) == 0) {
            started.Wait();
            // The callback goes on after its timer is gone and reaches the next event through its
            // captures, so the running closure must survive the timer's destruction.
            owned.reset();
            destroyed.Set();
        }
    }));
    started.Set();
    ASSERT_TRUE(destroyed.Wait());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ticks.load(), 1);
}

TEST(PeriodicTimerConcurrencyTest, StartAndStopFromManyThreads) {
    PeriodicTimer timer;
    std::atomic<int> ticks{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Neighbouring threads do opposite things in the same round: at i = 0 threads 0
                // and 2 start while 1 and 3 stop.
                if ((i + t) % 2 == 0) {
                    (void)timer.Start(1, [&] { ticks.fetch_add(1); });
                } else {
                    timer.Stop();
                }
                (void)timer.IsRunning();
                (void)timer.TickCount();
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Needed because a thread's last call may be a start: at i = 49 threads 1 and 3 have an even
    // sum.
    timer.Stop();
    const int atStop = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ticks.load(), atStop);
    EXPECT_FALSE(timer.IsRunning());
}

} // namespace
} // namespace kst::platform
