/*
 * Checks CMediaTimer's bookkeeping by calling OnTick() directly under a simulated clock, then its
 * Start() and Stop() results on a default-constructed timer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "recording/MediaTimer.h"

namespace kst {
namespace {

struct NamedListener final : CMediaTimerListener {
    NamedListener(std::string n, std::vector<std::string>& log) : name(std::move(n)), calls(log) {}
    void OnTick(CMediaTimer& timer) override
    {
        calls.push_back(name + ":" + std::to_string(timer.TickCount()) + ":" + std::to_string(timer.ElapsedMs()));
    }
    std::string name;
    // Both listeners append to the one vector owned by the test, so the order of entries shows the
    // order of calls.
    std::vector<std::string>& calls;
};

TEST(MediaTimerTest, TicksCountElapsedTimeAndCallListenersInOrder)
{
    platform::SimulatedClock clock;
    CMediaTimer timer(clock);
    timer.SetDelay(50);
    std::vector<std::string> calls;
    NamedListener a("a", calls), b("b", calls);
    timer.AddListener(&a);
    timer.AddListener(&b);
    timer.AddListener(nullptr);
    timer.AddListener(&a); // listed once, however often it registers
    // The clock is set once and stands still for both ticks: elapsed time still grows from 50 to
    // 100, so it follows ticks times delay, while LastTickSeconds() reads the clock, 1500000
    // giving 1.5.
    clock.SetTicks(1500000);
    timer.OnTick();
    timer.OnTick();
    EXPECT_EQ(calls, (std::vector<std::string>{"a:1:50", "b:1:50", "a:2:100", "b:2:100"}));
    EXPECT_EQ(timer.TickCount(), 2);
    EXPECT_EQ(timer.ElapsedMs(), 100);
    EXPECT_DOUBLE_EQ(timer.LastTickSeconds(), 1.5);
}

TEST(MediaTimerTest, StartNeedsADelayAndRepeatsHarmlessly)
{
    CMediaTimer timer;
    EXPECT_FALSE(timer.Start()) << "a zero delay cannot run";
    EXPECT_FALSE(timer.IsRunning());
    timer.SetDelay(200);
    timer.SetResolution(1);
    EXPECT_TRUE(timer.Start());
    EXPECT_TRUE(timer.Start()) << "a running timer reports running";
    EXPECT_TRUE(timer.IsRunning());
    timer.Stop();
    // The second Stop() finds the timer already stopped and must leave it so.
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    MediaTimerCaps caps;
    CMediaTimer::GetDevCaps(caps);
    EXPECT_LE(caps.minPeriod, caps.maxPeriod);
    EXPECT_GE(caps.minPeriod, 1u);
}

} // namespace
} // namespace kst
