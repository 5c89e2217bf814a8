/*
 * Runs CMediaTimer on live ticks, registers a second listener after the start, and waits for both
 * to be called three times before stopping and comparing counts.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/Event.h"
#include "recording/MediaTimer.h"

namespace kst {
namespace {

struct CountingListener final : CMediaTimerListener {
    void OnTick(CMediaTimer&) override
    {
        // fetch_add returns the old value, so only the call that raises 2 to 3 sets the event.
        if (ticks.fetch_add(1) + 1 == 3) {
            third.Set();
        }
    }
    std::atomic<int> ticks{0};
    platform::Event third{true, false};
};

TEST(MediaTimerConcurrencyTest, TimerThreadTicksUntilStoppedAndListenersMayBeAddedMeanwhile)
{
    CMediaTimer timer;
    timer.SetDelay(1);
    CountingListener first;
    timer.AddListener(&first);
    ASSERT_TRUE(timer.Start());
    CountingListener late;
    timer.AddListener(&late); // waits for a tick in progress, never races it
    ASSERT_TRUE(first.third.Wait(10000));
    ASSERT_TRUE(late.third.Wait(10000));
    timer.Stop();
    const int stoppedAt = first.ticks.load();
    EXPECT_EQ(timer.TickCount(), stoppedAt);
    // At a 1 ms delay, elapsed milliseconds equal the tick count.
    EXPECT_EQ(timer.ElapsedMs(), stoppedAt);
    EXPECT_FALSE(timer.IsRunning());
}

} // namespace
} // namespace kst
