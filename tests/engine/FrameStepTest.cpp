#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineStandIns.h"
#include "platform/PostedMessages.h"

namespace kst {
namespace {

class FrameStepTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    platform::MessageReceiver mainWindow;
    SourceEngine* e = nullptr;
    test::StandInRecorder* rec = nullptr;

    void SetUp() override
    {
        SourceCount = 1;
        CreateSourceSlot(0, mainWindow.Id(), 0, 64, 48);
        e = EngineOf(0);
        rec = world.RecorderOf(0);
        // Accepted indexes are 0 to 999. SameFrameIsTrackedOnceUnlessReprocessed relies on 1000
        // being the first one ignored.
        e->frameCount = 1000;
        // Matches no index a test steps to, so the first step of a test is a new frame even when
        // it is frame 0.
        e->currentFileFrame = -1;
        // The camera is the starting kind; tests about files switch the slot to kSourceFile
        // themselves.
        SourceSlots[0]->SetKind(kSourceCamera);
    }

    // Drains the queue, so a second call returns just what was posted since the first. Some tests
    // call it and drop the result to get rid of earlier messages.
    std::vector<platform::PostedMessage> Messages()
    {
        std::vector<platform::PostedMessage> out;
        mainWindow.Pump([&](const platform::PostedMessage& m) { out.push_back(m); });
        return out;
    }

    // Looks up the position of each name in the trace and requires the positions to rise. Other
    // calls may lie in between, so this checks relative order and not an exact sequence. A missing
    // name ends the helper at once but not the calling test, since a fatal assertion returns from
    // its own function only.
    void ExpectInOrder(const std::vector<std::string>& calls)
    {
        int last = -1;
        for (const std::string& c : calls) {
            const int at = world.trace.IndexOf(c);
            ASSERT_GE(at, 0) << c << " missing";
            EXPECT_GT(at, last) << c << " out of order";
            last = at;
        }
    }
};

// Modes 3 and 4 share the marker tracker, so four modes cover three trackers. The rest of the
// expected chain is the same for each mode.
TEST_F(FrameStepTest, StagesRunInOrderForEveryTrackingMode)
{
    struct Case {
        int mode;
        std::string tracker;
    };
    for (const Case& c : {Case{1, "body"}, Case{2, "led"}, Case{3, "marker"}, Case{4, "marker"}}) {
        SCOPED_TRACE(c.mode);
        e->trackingMode = c.mode;
        e->CreateSideDataRecord();
        rec->writes = true;
        world.trace.Clear();
        // Gives frames 11 to 14. The index has to change from case to case, because a repeated one
        // would not be tracked again.
        e->FrameStep(static_cast<uint32_t>(10 + c.mode), true);
        std::vector<std::string> order = {"rec.SetFrameTime", "rec.UpdateRecordingState", "rec.HandleStop"};
        if (c.tracker == "marker") {
            order.push_back("marker.SetGlobalFrame");
        }
        // The words are built before they are marked ready and queued, and the frame is handed
        // over last, between the recorder's lock and unlock. In the tracking modes the words reach
        // the queue before the side data is written.
        order.insert(order.end(), {c.tracker + ".TrackFrame", "words.Build", "rec.MarkWordsReady", "words.ToQueue",
                                   "events.Evaluate", "side.Timestamp", "side.FrameNumber", "side.Store", "rec.Lock",
                                   "rec.QueueFrame", "rec.Unlock"});
        ExpectInOrder(order);
        EXPECT_FALSE(world.trace.Has("events.SourceCombinations")); // only for kinds 5 and 6
        EXPECT_FALSE(world.trace.Has(c.tracker + ".ReplayFrame"));
    }
}

// Without tracking the order differs from the other modes: the side data is stored first and the
// words go to the queue after it, just before the frame itself.
TEST_F(FrameStepTest, ModeZeroHandsFramesOnWithoutTracking)
{
    e->trackingMode = kTrackNone;
    e->CreateSideDataRecord();
    rec->writes = true;
    e->FrameStep(3, true);
    ExpectInOrder({"rec.SetFrameTime", "rec.UpdateRecordingState", "rec.HandleStop", "side.Timestamp",
                   "side.FrameNumber", "side.Store", "words.ToQueue", "rec.Lock", "rec.QueueFrame", "rec.Unlock"});
    for (const char* absent : {"words.Build", "events.Evaluate", "events.GlobalCombinations", "body.TrackFrame"}) {
        EXPECT_FALSE(world.trace.Has(absent)) << absent;
    }
    // A frame the recorder does not write goes nowhere.
    rec->writes = false;
    world.trace.Clear();
    // A fresh index, so the missing hand-over comes from the recorder's refusal and not from a
    // repeated frame. The recorder's own stop handling still runs for such a frame.
    e->FrameStep(4, true);
    EXPECT_FALSE(world.trace.Has("rec.QueueFrame"));
    EXPECT_TRUE(world.trace.Has("rec.HandleStop"));
}

// The data output kind picks the destination: 0 the board, 1 the queue, 5 and 6 the recorder as
// values. The last two also evaluate the combinations of the source.
TEST_F(FrameStepTest, DeliveryAndCombinationsFollowTheDataOutputKind)
{
    // Together these settings make source 0 the first active file source, the one whose step
    // evaluates the global combinations.
    VideoConfig = kConfigFiles;
    FileSlotInUse[0] = 1;
    ActiveFileCount = 1;
    SourceSlots[0]->SetKind(kSourceFile);
    e->trackingMode = kTrackLEDs;
    rec->writes = true;
    struct Case {
        int kind;
        bool retrack;
        std::string delivery, tracking;
        bool sourceCombinations;
    };
    // No file reader is set in this test. With one that has no frame data, kind 5 tracks instead
    // of replaying, as FloatKindsTrackAFileThatStoresNoPositions shows.
    const std::vector<Case> cases = {
        {0, false, "words.ToBoard", "led.ReplayFrame", false},
        {1, true, "words.ToQueue", "led.TrackFrame", false},
        {5, true, "values.ToRecorder", "led.ReplayFrame", true}, // kind 5 replays even when retracking
        {6, false, "values.ToRecorder", "led.ReplayFrame", true},
    };
    uint32_t f = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        e->dataOutputKind = c.kind;
        e->retrack = c.retrack;
        world.trace.Clear();
        e->FrameStep(f++, false);
        EXPECT_TRUE(world.trace.Has(c.delivery));
        EXPECT_TRUE(world.trace.Has(c.tracking));
        EXPECT_EQ(world.trace.Has("events.SourceCombinations"), c.sourceCombinations);
        EXPECT_TRUE(world.trace.Has("events.GlobalCombinations")); // first active file source
    }
    // Moves the active file from slot 0 to slot 1 while the count stays 1. Source 0 is then no
    // longer the first active one and must leave the global combinations alone.
    FileSlotInUse = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    world.trace.Clear();
    e->FrameStep(f++, false);
    EXPECT_FALSE(world.trace.Has("events.GlobalCombinations"));
}

TEST_F(FrameStepTest, SameFrameIsTrackedOnceUnlessReprocessed)
{
    e->trackingMode = kTrackBody;
    e->FrameStep(7, false);
    e->FrameStep(7, false);
    // Counts over the whole trace, which this test never clears, so the expected numbers are
    // running totals: 1, then 2 after the reprocessing, and still 2 after the ignored index.
    auto count = [&]() {
        return std::count(world.trace.calls.begin(), world.trace.calls.end(), "body.TrackFrame");
    };
    EXPECT_EQ(count(), 1);
    e->reprocess = true;
    e->FrameStep(7, false);
    EXPECT_EQ(count(), 2);
    e->FrameStep(1000, false); // beyond the frame count: ignored
    EXPECT_EQ(count(), 2);
}

// The tolerated run of lost frames equals the frame rate. At 25 frames per second, frames 1 to 25
// stay silent and frame 26 exceeds the limit. After that the state has to change before anything
// is posted again.
TEST_F(FrameStepTest, LossIsReportedOnceAfterOneSecondOfLostFrames)
{
    e->trackingMode = kTrackLEDs;
    e->fileFrameRate = 25;
    test::StandInTracker* led = world.TrackerOf(0, kTrackLEDs);
    // The object must be found once first: the ready message sets the state from which a loss can
    // then be reported.
    led->lost = false;
    e->FrameStep(0, false);
    auto first = Messages();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].msg, kMsgTrackingState);
    EXPECT_EQ(first[0].wParam, kTrackingReady);
    led->lost = true;
    for (uint32_t f = 1; f <= 25; ++f) {
        e->FrameStep(f, false);
    }
    EXPECT_TRUE(Messages().empty());
    e->FrameStep(26, false); // the 26th lost frame
    auto lost = Messages();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].wParam, kTrackingLost);
    EXPECT_EQ(lost[0].lParam, 0);
    // Another 73 lost frames post nothing, because the loss is already known.
    for (uint32_t f = 27; f < 100; ++f) {
        e->FrameStep(f, false);
    }
    EXPECT_TRUE(Messages().empty());
    led->lost = false;
    e->FrameStep(100, false);
    auto again = Messages();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].wParam, kTrackingReady);
}

// A rate of 0 leaves no tolerated frames, so the first lost one already exceeds the limit, where a
// rate of 25 would need 26.
TEST_F(FrameStepTest, WithoutFrameRateLossIsReportedAtOnce)
{
    e->trackingMode = kTrackBody;
    e->fileFrameRate = 0;
    test::StandInTracker* body = world.TrackerOf(0, kTrackBody);
    body->lost = false;
    e->FrameStep(0, false);
    // Throws away the ready message of frame 0, so that the count below sees the loss alone.
    Messages();
    body->lost = true;
    e->FrameStep(1, false);
    auto m = Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].wParam, kTrackingLost);
}

TEST_F(FrameStepTest, ModeZeroReportsLostOnce)
{
    // Mode 0 runs no tracker that could find an object, so the found state is set by hand. The
    // first step turns it to lost and posts; the second finds it lost already and stays quiet.
    e->objectLost = false;
    e->FrameStep(0, false);
    e->FrameStep(1, false);
    auto m = Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].wParam, kTrackingLost);
}

TEST_F(FrameStepTest, BackgroundCaptureCopiesTheFrameAndTellsTheMainWindow)
{
    // Four bytes per pixel and 64 pixels per row: 4 * (64 * 2 + 2) = byte 520, the first channel
    // of the pixel.
    e->WorkingFrame()[4 * (64 * 2 + 2)] = 77; // pixel (2, 2)
    e->backgroundRequested = true;
    e->dataOutputKind = 5;
    e->FrameStep(0, false);
    EXPECT_FALSE(e->backgroundRequested);
    EXPECT_TRUE(e->tracker.backgroundImagePresent);
    EXPECT_EQ(e->Tools().fullSet.background.mat.at<cv::Vec4b>(2, 2)[0], 77);
    // The half-size image keeps every second row and column, so pixel (2, 2) arrives at (1, 1).
    EXPECT_EQ(e->Tools().halfSet.background.mat.at<cv::Vec4b>(1, 1)[0], 77);
    auto m = Messages();
    // A lower bound, since the step may post more; the two background messages must come first and
    // in this order.
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0].msg, kMsgBackgroundCaptured);
    EXPECT_EQ(m[0].wParam, 0u);
    EXPECT_EQ(m[1].msg, kMsgBackgroundForOverlay);
    EXPECT_EQ(m[1].lParam, 0); // the source index itself, not an address
}

TEST_F(FrameStepTest, RecordingTriggerStartsAtTheFrameAndOffsetsTime)
{
    SourceSlots[0]->SetKind(kSourceFile);
    e->fileFrameRate = 10;
    e->playbackState = kRecordingPlayback;
    rec->startFlag = true;
    e->recordingStartRequested = true;
    e->FrameStep(50, false);
    EXPECT_TRUE(world.trace.Has("rec.StartAtThisFrame"));
    EXPECT_FALSE(e->recordingStartRequested);
    EXPECT_DOUBLE_EQ(e->retrackTimeOffset, 5.0);
    EXPECT_EQ(e->retrackFrameOffset, 50u);
    EXPECT_DOUBLE_EQ(rec->frameTime, 0.0); // time counted from the start frame
    EXPECT_EQ(rec->frameNumber, 1u);
    rec->recording = true;
    e->FrameStep(52, false);
    EXPECT_NEAR(rec->frameTime, 0.2, 1e-12);
    EXPECT_EQ(rec->frameNumber, 3u);
    // Started from the file and paused: the recorder holds; not paused any more: it resumes.
    rec->paused = true;
    e->FrameStep(53, false);
    EXPECT_TRUE(rec->hold);
    rec->paused = false;
    e->FrameStep(54, false);
    EXPECT_TRUE(rec->resume);
    // A recording not started from the file is told to stop.
    rec->startedFromFile = false;
    e->FrameStep(55, false);
    EXPECT_TRUE(rec->stopDue);
}

// Frames whose every byte is 0 on even and 20 on odd frame indexes; with per-frame data or without.
class FlickerReader final : public EngineFileReader {
public:
    // The flag is all that separates a recorded file from a foreign one here; the pixels are the
    // same.
    explicit FlickerReader(bool frameData = false) : frameData_(frameData) {}
    int Width() const override { return 64; }
    int Height() const override { return 48; }
    bool HasFrameData() const override { return frameData_; }
    // Fills all 4 * w * h bytes, the fourth channel included, so a test may look at any byte
    // offset. The parity of the index alone decides the value.
    bool ReadFrame(uint32_t n, uint8_t* frame, int w, int h) override
    {
        std::fill(frame, frame + 4 * w * h, static_cast<uint8_t>(n % 2 ? 20 : 0));
        return true;
    }
    bool FrameStamp(uint32_t, double&, uint32_t&) override { return false; }
    // Applies nothing. The tests look at whether the replay or the tracking call was made, not at
    // positions.
    void ApplyStoredResults(uint32_t, SourceEngine&) override {}

private:
    bool frameData_;
};

// The float kinds replay what a recording of the program stored; a file without stored positions
// (any foreign video) is tracked when retracking, as with the other kinds.
TEST_F(FrameStepTest, FloatKindsTrackAFileThatStoresNoPositions)
{
    struct Case {
        int kind;
        bool frameData;
        const char* tracking;
    };
    // Retracking is on throughout. Kinds 5 and 6 replay only if the reader has frame data, while
    // kind 0 tracks in both cases.
    const Case cases[] = {
        {5, false, "body.TrackFrame"},  {6, false, "body.TrackFrame"},  {5, true, "body.ReplayFrame"},
        {6, true, "body.ReplayFrame"},  {0, false, "body.TrackFrame"},  {0, true, "body.TrackFrame"},
    };
    e->trackingMode = kTrackBody;
    e->retrack = true;
    uint32_t f = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.frameData ? ", recorded" : ", foreign"));
        // The flag is fixed at construction, so each case hands the engine a new reader.
        e->SetFileReader(std::make_unique<FlickerReader>(c.frameData));
        SourceSlots[0]->SetKind(kSourceFile);
        e->dataOutputKind = c.kind;
        world.trace.Clear();
        e->FrameStep(f++, false);
        EXPECT_TRUE(world.trace.Has(c.tracking));
    }
}

TEST_F(FrameStepTest, NoiseMeterMeasuresTemporalDeviationOverThirtyTwoFrames)
{
    SourceSlots[0]->SetKind(kSourceFile);
    e->SetFileReader(std::make_unique<FlickerReader>());
    // Nothing has asked for the value (no status bar, as in kst-run): the meter does not run.
    for (uint32_t f = 100; f < 140; ++f) {
        e->FrameStep(f, true);
    }
    EXPECT_EQ(e->NoiseResult(), 0.0f);
    // This request is what switches the meter on; the 40 frames stepped before it left no result.
    EXPECT_EQ(e->GetFrameNoise(), 0.0f); // the status bar's first update
    // Frames 0 to 30 are 31 samples, one short of a full window.
    for (uint32_t f = 0; f < 31; ++f) {
        e->FrameStep(f, true);
    }
    EXPECT_EQ(e->NoiseResult(), 0.0f); // not yet 32 frames
    e->FrameStep(31, true);
    // The window holds sixteen 0s and sixteen 20s: the mean is 10 and each sample lies 10 away
    // from it.
    EXPECT_NEAR(e->NoiseResult(), 10.0f, 1e-4); // values 0 and 20: deviation 10
    rec->recording = true; // no measuring while recording
    for (uint32_t f = 32; f < 64; ++f) {
        e->FrameStep(f, true);
    }
    EXPECT_NEAR(e->NoiseResult(), 10.0f, 1e-4);
}

TEST_F(FrameStepTest, FreezeKeepsShowingTheCapturedFrame)
{
    SourceSlots[0]->SetKind(kSourceFile);
    e->SetFileReader(std::make_unique<FlickerReader>());
    e->trackingMode = kTrackBody;
    e->freeze = true;
    // A one-time request: the next step copies its frame to FrameCopy and clears the flag, while
    // freeze stays set and keeps that copy in front of later frames. Neither step tracks.
    e->freezeCapture = true;
    e->FrameStep(1, false); // captures the frame of 20s
    EXPECT_FALSE(e->freezeCapture);
    EXPECT_EQ(e->FrameCopy()[100], 20);
    e->FrameStep(2, false); // decodes 0s, shows the frozen 20s
    EXPECT_EQ(e->WorkingFrame()[100], 20);
    EXPECT_FALSE(world.trace.Has("body.TrackFrame"));
}

TEST_F(FrameStepTest, HalfResolutionTrackersGetTheDecimatedFrame)
{
    e->trackingMode = kTrackLEDs;
    world.TrackerOf(0, kTrackLEDs)->half = true;
    // Byte 4 * (64 * 6 + 8) = 1568. Halving both coordinates puts the pixel at column 4, row 3,
    // which the matrix access below takes as (3, 4).
    uint8_t* px = e->WorkingFrame() + 4 * (64 * 6 + 8); // pixel (8, 6)
    px[0] = 11;
    px[1] = 22;
    px[2] = 33;
    e->WorkingFrame()[4 * (64 * 6 + 9)] = 99; // an odd column is skipped
    e->FrameStep(0, false);
    const cv::Vec4b half = e->Tools().halfSet.frame.mat.at<cv::Vec4b>(3, 4);
    EXPECT_EQ(half, cv::Vec4b(11, 22, 33, 0));
    // Column 5 of the half image comes from column 10, which was not written. The 99 of column 9
    // must not show up in it.
    EXPECT_EQ(e->Tools().halfSet.frame.mat.at<cv::Vec4b>(3, 5)[0], 0);
}

TEST_F(FrameStepTest, RemoteCommandsDiscardedWhileNotArmedArePosted)
{
    rec->remote[0] = true;
    rec->remote[1] = true;
    // Both pending commands are used up by one poll, and each message carries its command index in
    // wParam. A second poll therefore has nothing to post.
    e->PollRemoteCommands();
    auto m = Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].msg, kMsgRemoteDiscarded);
    EXPECT_EQ(m[0].wParam, 0u);
    EXPECT_EQ(m[1].wParam, 1u);
    e->PollRemoteCommands();
    EXPECT_TRUE(Messages().empty());
}

// The result depends on two recorder flags. With both set the reset succeeds with 0 and clears the
// run flag. The next call gives -1, and opening the files again without the run flag turns that
// into 7.
TEST_F(FrameStepTest, RecorderFileNamesReset)
{
    rec->runFlag = true;
    rec->filesOpen = true;
    EXPECT_EQ(e->ResetRecorderFileNames(), 0);
    EXPECT_EQ(rec->fileNames, "filename");
    EXPECT_FALSE(rec->runFlag);
    EXPECT_EQ(e->ResetRecorderFileNames(), -1);
    rec->filesOpen = true;
    EXPECT_EQ(e->ResetRecorderFileNames(), 7);
}

} // namespace
} // namespace kst
