#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "engine/SourceEngine.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackClock.h"
#include "engine/playback/PlaybackControls.h"
#include "platform/Clock.h"
#include "recording/MediaTimer.h"
#include "recording/AviTestMedia.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

constexpr int kFrames = 1500;

// The frame threads have caught up with the clock: every file has processed up to the target.
bool CaughtUp(MainFrameCore& core)
{
    SourceEngine* e = core.Engine(0);
    platform::ScopedLock g(e->Lock());
    return e->playbackFrame >= std::min(TargetFrame.load(), e->frameCount);
}

// Plays video at speed on the core's playback timer, ticked by hand on a simulated clock, and checks
// after every tick that the shared frame index moved the play speed / 20 frames (1 at 20 or less).
// realThreads: the frame threads step the file; otherwise the test steps each source up to the
// target itself, as the frame threads do, so only the clock and the timers are measured.
void PlayAndCheck(MainFrameCore& core, platform::SimulatedClock& clock, int rate, int speed, bool realThreads)
{
    const std::string what = std::to_string(rate) + " fps at " + std::to_string(speed);
    // From the first frame again.
    core.SetFilePosition(0);
    core.Playback().Clock().Rewind();
    if (realThreads) {
        ASSERT_TRUE(core.Playback().Playback().StartFileFrameThreads());
    }
    ASSERT_TRUE(core.PreparePlayback());
    core.Playback().SetPlaySpeed(speed);
    CMediaTimer& timer = core.Playback().PlayTimer();
    timer.SetDelay(PlaybackPeriodMs(rate));
    const double perTick = speed > 20 ? speed / 20.0 : 1.0;
    const int elapsedBefore = timer.ElapsedMs();
    int ticks = 0;
    while (TargetFrame.load() < static_cast<uint32_t>(kFrames) && ticks < 4 * kFrames) {
        clock.Advance(timer.Delay() * 1000ull);
        timer.OnTick();
        ++ticks;
        const uint32_t expected = std::min<uint32_t>(static_cast<uint32_t>(std::floor(ticks * perTick)), kFrames);
        ASSERT_EQ(TargetFrame.load(), expected) << what << ", tick " << ticks;
        if (realThreads) {
            // The next tick advances only once the frame threads are done; wait for them.
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!CaughtUp(core) && std::chrono::steady_clock::now() < guard) {
                std::this_thread::yield();
            }
            ASSERT_TRUE(CaughtUp(core)) << what << ": the frame threads stopped at tick " << ticks;
        } else {
            SourceEngine* e = core.Engine(0);
            platform::ScopedLock g(e->Lock());
            e->playbackFrame = std::min(TargetFrame.load(), e->frameCount);
        }
    }
    EXPECT_EQ(ticks, static_cast<int>(std::ceil(kFrames / perTick))) << what;
    EXPECT_EQ(timer.ElapsedMs() - elapsedBefore, ticks * 50) << what << ": every tick is one 50 ms period";
    SourceEngine* e = core.Engine(0);
    platform::ScopedLock g(e->Lock());
    EXPECT_EQ(e->playbackFrame, static_cast<uint32_t>(kFrames)) << what << ": stepped to the file's end";
}

// Files of 25 and 30 frames per second at play speeds 20 and 40: the timer keeps its 50 ms period
// and the shared frame index moves exactly as the clock computes, without drift, over 1,500 frames.
TEST(PlaybackPacingConcurrencyTest, TheSharedIndexAdvancesThePlaySpeedPerTickWithoutDrift)
{
    test::TempFolder dir("kst-pacing");
    for (const int rate : {25, 30}) {
        const std::string video = dir.File("v" + std::to_string(rate) + ".avi");
        const test::ProgramResult made =
            test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc=size=64x48:rate=" + std::to_string(rate), "-frames:v", std::to_string(kFrames),
                              "-c:v", "mpeg4", video});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        EXPECT_EQ(PlaybackPeriodMs(rate), 50u) << "above 20 frames per second the timer keeps 50 ms";
        platform::SimulatedClock clock;
        MainFrameCore::Options options;
        options.clock = &clock;
        MainFrameCore core(options);
        std::string error;
        ASSERT_TRUE(core.OpenVideoFiles({video}, error)) << error;
        for (const int speed : {20, 40}) {
            PlayAndCheck(core, clock, rate, speed, false);
        }
        // The frame threads keep in step with the clock over the whole file.
        if (rate == 30) {
            PlayAndCheck(core, clock, rate, 40, true);
        }
    }
}

} // namespace
} // namespace kst
