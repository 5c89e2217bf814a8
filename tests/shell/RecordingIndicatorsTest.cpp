#include "shell/StatusPanes.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

using namespace status_pane;

// The recording lamp's first matching rule, with the progress bar colour it chooses; without a rule
// the lamp is grey and the colour stays.
TEST(RecordingIndicatorsTest, LampAndBarColourFollowTheFirstMatchingRule)
{
    const struct {
        bool paused, all, camerasStarted, blink;
        int lamp, colour;
    } cases[] = {
        {true, true, true, false, kDvrRecording, 1}, {true, false, false, true, kDvrIdle, 0},
        {false, true, true, true, kDvrRecording, 1}, {false, false, true, false, kDvrArmed, 2},
        {false, false, true, true, kDvrIdle, 0},     {false, false, false, false, kDvrIdle, 7},
    };
    for (const auto& c : cases) {
        RecordingIndicatorInput in;
        in.allPaused = c.paused;
        in.allRecording = c.all;
        in.allCamerasStarted = c.camerasStarted;
        in.blinkPhase = c.blink;
        StatusPanes p;
        p.progressColour = 7;
        ShowRecordingIndicators(in, p);
        EXPECT_EQ(p.dvrPicture, c.lamp) << c.paused << c.all << c.camerasStarted << c.blink;
        EXPECT_EQ(p.progressColour, c.colour) << c.paused << c.all << c.camerasStarted << c.blink;
    }
}

// While a recording runs: recorded and remaining time and bytes, the share recorded on the bar and
// the summed peak queue depths; a source that writes no video says so; nothing shows otherwise.
TEST(RecordingIndicatorsTest, ProgressAndQueuePanesWhileRecording)
{
    RecordingIndicatorInput in;
    in.recordingRuns = true;
    in.writesVideo = in.videoOpen = true;
    in.recordedSeconds = 90.0;
    in.remainingSeconds = 3510.0;
    in.recordedBytes = 3.5 * 1024 * 1024;
    in.remainingBytes = 2.0 * 1024 * 1024 * 1024;
    in.peakQueueSum = 160;
    StatusPanes p;
    ShowRecordingIndicators(in, p);
    EXPECT_TRUE(p.progressShown);
    EXPECT_EQ(p.progress, "00:01:30 (3.50 MB) recorded - est. 00:58:30 (2.00 GB) remaining");
    EXPECT_EQ(p.progressPercent, 2);
    EXPECT_EQ(p.mqu, "MQU: 160");

    in.videoOpen = false;
    ShowRecordingIndicators(in, p);
    EXPECT_EQ(p.progress, "Video recording disabled");

    in.remainingSeconds = 0.0; // nothing estimated yet: no share
    ShowRecordingIndicators(in, p);
    EXPECT_EQ(p.progressPercent, 0);

    StatusPanes idle;
    in.recordingRuns = false;
    ShowRecordingIndicators(in, idle);
    EXPECT_FALSE(idle.progressShown);
    EXPECT_TRUE(idle.progress.empty());
}

} // namespace
} // namespace kst
