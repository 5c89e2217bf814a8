#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "recording/MediaTimer.h"
#include "shell/MainFramePlayback.h"

namespace kst {
namespace {

// At 20 frames per second or less the clock moves one frame per tick, so the tick period is the
// frame period; a whole-millisecond period (66 ms at 15) would play 1 % fast, 0.5 s after 1,500
// frames. Faster files keep the 50 ms tick.
TEST(PlaybackExactPeriodTest, TheTicksKeepTheFilesExactFramePeriod)
{
    const struct {
        double rate;
        int64_t ns;
        uint32_t delayMs;
    } cases[] = {{15, 66666667, 66},      {7, 142857143, 142}, {20, 50000000, 50}, {1, 1000000000, 1000},
                 {30, 50000000, 50},      {0, 50000000, 50},
                 {15000.0 / 1001, 66733333, 66}, // 1001 / 15 ms, not the 1 / 14 s of the whole rate
                 {30000.0 / 1001, 50000000, 50}};
    for (const auto& c : cases) {
        MainFramePlayback playback(0, platform::SystemClock());
        ASSERT_TRUE(playback.StartPlaybackTimer(c.rate)) << c.rate;
        EXPECT_EQ(playback.PlayTimer().TickPeriodNs(), c.ns) << c.rate << " frames per second";
        EXPECT_EQ(playback.PlayTimer().Delay(), c.delayMs) << c.rate << " frames per second";
        playback.StopPlaybackTimer();
    }
}

TEST(PlaybackExactPeriodTest, AnUnusablePeriodKeepsTheWholeMillisecondDelay)
{
    CMediaTimer timer;
    timer.SetDelay(40);
    timer.SetExactPeriod(0.25);
    ASSERT_TRUE(timer.Start());
    EXPECT_EQ(timer.TickPeriodNs(), 40000000);
    timer.Stop();
    timer.SetExactPeriod(1000.0 / 3.0);
    EXPECT_EQ(timer.Delay(), 333u);
    ASSERT_TRUE(timer.Start());
    EXPECT_EQ(timer.TickPeriodNs(), 333333333);
    timer.Stop();
    timer.SetDelay(25); // a plain delay drops the exact period
    ASSERT_TRUE(timer.Start());
    EXPECT_EQ(timer.TickPeriodNs(), 25000000);
    timer.Stop();
}

} // namespace
} // namespace kst
