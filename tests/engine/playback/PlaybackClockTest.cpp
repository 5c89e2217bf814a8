/*
 * Playback timing is checked without real time or frame threads: a test calls the clock's tick by
 * hand, then steps each file source, and a log records which frames were read and whether they
 * were displayed. The clock moves the shared target position and the sources follow it, so the
 * order of tick and step matters. Play state, target and global frame are globals, which the
 * fixture sets up and resets around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PlaybackTestSupport.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackClock.h"
#include "recording/MediaTimer.h"

namespace kst {
namespace {

// The clock over two file sources whose frame threads are stood in for by this thread: after each
// tick every playing source runs its playback step.
class PlaybackClockTest : public ::testing::Test {
protected:
    // The clock holds on to playTimer and playback, so both are declared before it. slowTimer is
    // never given to the clock and serves as a foreign timer.
    CMediaTimer playTimer, slowTimer;
    FilePlayback playback;
    FilePlaybackClock clock{playback, playTimer};
    test::ReadLog log;
    int endCalls = 0;
    bool restart = false;

    void SetUp() override
    {
        test::MakeFileSources(2, 64, 48);
        test::PlayMemoryFile(0, 10, &log);
        test::PlayMemoryFile(1, 20, &log);
        // The handler reads restart at each call, so a test can change the answer halfway through.
        clock.SetEndOfPlayback([this] {
            ++endCalls;
            return restart;
        });
        PlayState = kPlaying;
    }
    void TearDown() override { test::ResetPlaybackWorld(); }

    void Tick(int times = 1)
    {
        for (int t = 0; t < times; ++t) {
            clock.OnTick(playTimer);
            for (int i = 0; i < 2; ++i) {
                SourceEngine* e = EngineOf(i);
                // The step runs under the source's lock, as its playback state is shared with code
                // on other threads.
                platform::ScopedLock g(e->Lock());
                if (e->IsFileSource()) {
                    AdvanceFilePlayback(*e);
                }
            }
        }
    }
    // Frames stepped without display are in the log too; only the displayed ones are returned
    // here.
    std::vector<uint32_t> Shown(int source)
    {
        std::vector<uint32_t> out;
        for (const auto& e : log.Of(source)) {
            if (e.displayed) {
                out.push_back(e.frame);
            }
        }
        return out;
    }
};

TEST_F(PlaybackClockTest, EachTickShowsTheNextFrameAtNormalSpeeds)
{
    // Speeds 0 and 20 both give one frame per tick. The second pass needs the clock, both sources'
    // own frames and the log set back, or it would go on from frame 4.
    for (int speed : {0, 20}) {
        log.entries.clear();
        clock.Rewind();
        for (int i = 0; i < 2; ++i) {
            EngineOf(i)->playbackFrame = 0;
        }
        clock.SetPlaySpeed(speed);
        Tick(4);
        EXPECT_EQ(Shown(0), (std::vector<uint32_t>{0, 1, 2, 3})) << speed;
        EXPECT_EQ(Shown(1), (std::vector<uint32_t>{0, 1, 2, 3})) << speed;
        // The target is already the next frame to play, while the global frame is the last one
        // shown: 4 and 3 after four ticks.
        EXPECT_EQ(TargetFrame.load(), 4u);
        EXPECT_EQ(GlobalFrame.load(), 3u);
    }
}

TEST_F(PlaybackClockTest, FastSpeedsStepSeveralFramesAndShowOne)
{
    // Speed 40 is two frames per tick: three ticks step frames 0 to 5 and display the first of
    // each pair.
    clock.SetPlaySpeed(40);
    Tick(3);
    EXPECT_EQ(TargetFrame.load(), 6u);
    EXPECT_EQ(Shown(1), (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_EQ(log.Of(1).size(), 6u) << "the frames between are stepped without display";
}

TEST_F(PlaybackClockTest, AFileFasterThanTheTicksEndsShowingItsLastFrame)
{
    // 25 frames a second on 20 ticks: every fifth frame is stepped without display, the last
    // frame of both files (9 and 19) among them. Nothing after it would show another.
    clock.SetPlaySpeed(25);
    // 24 ticks at 25 / 20 frames each come to 30 frames, past the end of both files, so the ticks
    // after the end are covered as well.
    Tick(24);
    EXPECT_EQ(Shown(0), (std::vector<uint32_t>{0, 1, 2, 3, 5, 6, 7, 8, 9}));
    const std::vector<uint32_t> longer = Shown(1);
    ASSERT_FALSE(longer.empty());
    EXPECT_EQ(longer.back(), 19u);
    EXPECT_EQ(std::count(longer.begin(), longer.end(), 14u), 0) << "a frame caught up inside the file is not shown";
    EXPECT_EQ(log.Of(1).size(), 20u) << "each frame is stepped once";
}

TEST_F(PlaybackClockTest, TheLongerFileGoesOnAndTheEndHandlerDecides)
{
    // Twelve ticks pass the end of the ten-frame file but not of the twenty-frame one; the next
    // twelve pass that too, and only then is the end handler needed.
    Tick(12);
    EXPECT_EQ(Shown(0).back(), 9u) << "the shorter file stops at its last frame";
    EXPECT_EQ(Shown(1).back(), 11u) << "the longer keeps playing";
    Tick(12);
    EXPECT_EQ(Shown(1).back(), 19u);
    EXPECT_GE(endCalls, 1);
    const uint32_t stoppedAt = TargetFrame.load();
    Tick(2);
    EXPECT_EQ(TargetFrame.load(), stoppedAt) << "without a restart the position stays at the end";

    restart = true;
    log.entries.clear();
    // Three ticks show only two frames, because one tick goes into the restart itself.
    Tick(3);
    EXPECT_EQ(Shown(0), (std::vector<uint32_t>{0, 1})) << "a restart plays from frame 0 again";
    EXPECT_EQ(Shown(1), (std::vector<uint32_t>{0, 1}));
}

TEST_F(PlaybackClockTest, ASeekWhilePlayingGoesOnFromTheFrameSought)
{
    // Played to the end, still playing; the slider then sets the shared position as the main
    // frame's file position does: shared, target and every source's frame.
    for (const uint32_t sought : {0u, 7u}) {
        clock.Rewind();
        for (int i = 0; i < 2; ++i) {
            EngineOf(i)->playbackFrame = 0;
        }
        clock.SetPlaySpeed(25);
        Tick(25);
        // A source's own frame counts one past the last frame shown, so 20 means that frame 19 has
        // been played.
        ASSERT_EQ(EngineOf(1)->playbackFrame, 20u) << "the longer file is at its end";
        log.entries.clear();
        // All three positions have to move together: a target left at the end would make the
        // sources catch up to it instead of playing on from the frame sought.
        GlobalFrame.store(sought);
        TargetFrame.store(sought);
        for (int i = 0; i < 2; ++i) {
            EngineOf(i)->playbackFrame = sought;
        }
        Tick(3);
        const std::vector<uint32_t> shown = Shown(1);
        ASSERT_EQ(shown.size(), 3u) << sought;
        EXPECT_EQ(shown.front(), sought);
        // Three ticks at 1.25 frames are 3.75 frames, so the last one shown lies at most three
        // past the start.
        EXPECT_LE(shown.back(), sought + 3) << "playback jumped back to the end";
        EXPECT_EQ(GlobalFrame.load(), shown.back());
    }
}

TEST_F(PlaybackClockTest, PausedAndForeignTimerTicksDoNotMoveTheFrame)
{
    Tick(3);
    const uint32_t target = TargetFrame.load();
    const uint32_t shown = GlobalFrame.load();
    // The clock is called directly, not through Tick, so that no source steps and only the foreign
    // timer could move the target.
    clock.OnTick(slowTimer);
    EXPECT_EQ(TargetFrame.load(), target);
    PlayState = kPaused;
    log.entries.clear();
    Tick(3);
    EXPECT_EQ(TargetFrame.load(), target);
    EXPECT_EQ(GlobalFrame.load(), shown);
    // Paused sources are still stepped by Tick and may show the current frame again, so the log is
    // checked for its content, not for being empty.
    for (const auto& e : log.All()) {
        EXPECT_EQ(e.frame, shown) << "a paused source shows only the global frame";
    }
}

TEST_F(PlaybackClockTest, AClosedSourceHoldsTheOthersBackUntilItPlaysAgain)
{
    Tick(2);
    {
        SourceEngine* e = EngineOf(1);
        platform::ScopedLock g(e->Lock());
        // Closing is done with the source's lock held. Source 1 stays in use without a file, which
        // is what keeps the target from moving for source 0 as well.
        playback.CloseSourceFile(*e);
    }
    const uint32_t target = TargetFrame.load();
    Tick(2);
    EXPECT_EQ(TargetFrame.load(), target) << "not every in-use source plays a file";
    // Each source has one bit in the mask; 1 means that source 0 alone still plays.
    EXPECT_EQ(playback.Barrier().PlayingMask(), 1u);
}

} // namespace
} // namespace kst
