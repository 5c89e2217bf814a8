#include "shell/StatusPanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The frame-rate pane per source in use: a file plays at its own rate until it is recorded, then the
// recorder's measured rate counts and a rate off by more than a tenth blinks the pane; a rate no file
// could have, or a source without a file, is "NA"; cameras run at least at their nominal rate while
// the clock triggers them, and without the clock the pane says "N/A" and blinks.
TEST(RecordingIndicatorsTest, FrameRatePaneFollowsTheSourcesAndBlinksWhenARateIsOff)
{
    const SourceRateInput playing{true, false, 0.0, 30, 0.0};
    const SourceRateInput recorded30{true, true, 30.0, 30, 0.0};
    const SourceRateInput recorded25{true, true, 25.0, 30, 0.0};
    const SourceRateInput recordedWild{true, true, 75.0, 30, 0.0};
    const SourceRateInput noFile{false, false, 0.0, 0, 0.0};
    const SourceRateInput camera{false, false, 28.4, 30, 0.0};
    const SourceRateInput fastCamera{false, false, 31.2, 30, 0.0};
    const struct {
        bool cameras, clockLost, resetting;
        std::vector<SourceRateInput> sources;
        const char* text;
        bool blinks;
    } cases[] = {
        {false, false, false, {playing, playing}, "FPS: 30.0/30.0", false},
        {false, false, false, {recorded30, recorded25}, "FPS: 30.0/25.0", true},
        {false, false, false, {recorded30}, "FPS: 30.0", false},
        {false, false, false, {recordedWild, noFile}, "FPS: NA/NA", true},
        {true, false, false, {camera, fastCamera}, "FPS: 30.0/31.2", false},
        {true, true, false, {camera}, "FPS: N/A", true},
        {true, true, true, {camera}, "FPS: 28.4", false},
    };
    for (const auto& c : cases) {
        for (const bool phase : {false, true}) {
            RateIndicatorInput in;
            in.cameras = c.cameras;
            in.clockLost = c.clockLost;
            in.camerasResetting = c.resetting;
            in.blinkPhase = phase;
            in.sources = c.sources;
            StatusPanes p;
            ShowFrameRates(in, p);
            EXPECT_EQ(p.fps, c.text);
            EXPECT_EQ(p.fpsAlert, c.blinks && phase) << c.text << " phase " << phase;
        }
    }
    EXPECT_EQ(FdmText({{true, false, 0.0, 30, 1.5}, {true, false, 0.0, 30, 12.345}}), "FDM: 1.50/12.35");
}

// "Recording enabled" stands for five refreshes after recording became allowed, then the pane is
// empty; while recording is not allowed the reason shows in the alert colour on every other refresh.
TEST(RecordingIndicatorsTest, RecordingEnabledPaneCountsItsRefreshes)
{
    RecordingEnabledPane pane;
    std::vector<std::string> shown;
    std::vector<bool> alerts;
    for (const bool allowed : {true, true, true, true, true, true, false, false, false, true, true}) {
        pane.Refresh(allowed);
        shown.push_back(pane.Text());
        alerts.push_back(pane.Alert());
    }
    const std::string on = "Recording enabled", off = kRecordingDisabledText;
    EXPECT_EQ(shown, (std::vector<std::string>{on, on, on, on, on, "", off, "", off, on, on}));
    EXPECT_EQ(alerts, (std::vector<bool>{false, false, false, false, false, false, true, false, true, false, false}));
}

TEST(RecordingIndicatorsTest, SourceTextGivesTheFrameCountOnlyWhereItIsKnown)
{
    struct Case {
        uint32_t frame, count;
        const char* text;
    } cases[] = {
        {12, 140, "Source 2: Playing, frame 12 of 140"},
        {0, 0, "Source 2: Playing, frame 0 of N/A"},              // a file without frames
        {523, UINT32_MAX, "Source 2: Playing, frame 523 of N/A"}, // a camera: its frames go on
        {7, 0x80000000u, "Source 2: Playing, frame 7 of N/A"},    // no count an engine reports
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SourceFrameText(1, "Playing", c.frame, c.count), c.text);
    }
}

} // namespace
} // namespace kst
