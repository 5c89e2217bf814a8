/*
 * Two groups of tests drive a source's file playback from opposite ends. The first generates real
 * clips, decodes them a second time with a reader of its own, and compares those pictures byte for
 * byte with what the engine delivers through direct reads or frame steps. The second puts a
 * 20-frame in-memory file behind the source and checks from a log which frames a playback step
 * visits and which of them it displays. Both work through program-wide state (the play state, the
 * shown frame and the target frame), so a test sets the values it depends on and teardown resets
 * the playback world for the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "PlaybackTestSupport.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/FrameThreads.h"
#include "equipment/DigitalOutputs.h"
#include "events/KST_TrackEvent.h"
#include "events/SourceEventSet.h"
#include "platform/PostedMessages.h"
#include "recording/AviReader.h"

namespace kst {
namespace {

// Every frame of a file in file order, as its own reader decodes it.
std::vector<std::vector<uint8_t>> DecodeAll(const std::string& path)
{
    // This reader is separate from the engine's, so the expected pictures do not depend on the
    // engine's read-ahead or conversion.
    AviReader reader(path);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> bgr(reader.GetFrameBytes());
    // The loop ends on the first non-zero result, whether that is the end of the file or a failed
    // decode. A short list is therefore possible, which is why tests check the number of frames
    // before they index into it.
    while (reader.DecodeNextFrame(bgr) == 0) {
        frames.push_back(bgr);
    }
    return frames;
}

// Expands 3-byte pixels to 4 bytes, keeping the byte order and setting the fourth byte to 0:
// {1,2,3,4,5,6} becomes {1,2,3,0,4,5,6,0}. The picture is taken as one run of pixels with no
// padding at row ends.
std::vector<uint8_t> Widened(const std::vector<uint8_t>& bgr)
{
    std::vector<uint8_t> out(bgr.size() / 3 * 4);
    for (size_t p = 0; p < bgr.size() / 3; ++p) {
        out[p * 4] = bgr[p * 3];
        out[p * 4 + 1] = bgr[p * 3 + 1];
        out[p * 4 + 2] = bgr[p * 3 + 2];
        out[p * 4 + 3] = 0;
    }
    return out;
}

class FileFramesTest : public ::testing::Test {
protected:
    test::TempFolder dir;
    platform::MessageReceiver mainWindow;

    // The source starts at 640x480 while the clips are smaller, so a test that sees 320x240 or
    // 321x241 afterwards knows the size came from the file.
    void SetUp() override { test::MakeFileSources(1, 640, 480); }
    void TearDown() override
    {
        test::ResetPlaybackWorld();
        // Play speed outlives a single test, and one test here sets it to 3.
        SetFilePlaySpeed(0);
    }
    SourceEngine& Engine() { return *EngineOf(0); }

    // Opens path in source 0; the frames it decodes are logged by index.
    bool Open(const std::string& path, std::vector<uint32_t>* reads = nullptr)
    {
        SourceEngine& e = Engine();
        platform::ScopedLock g(e.Lock());
        e.videoFilePath = path;
        // Corruption messages are counted from this receiver, so its id is in place before the
        // file is opened.
        e.mainWindow = mainWindow.Id();
        if (!OpenVideoFile(e)) {
            return false;
        }
        if (reads != nullptr) {
            FileFrameReaderOf(e)->SetReadObserver([reads](uint32_t n, const uint8_t*, size_t) { reads->push_back(n); });
        }
        return true;
    }

    // Needs an open file, because the buffer takes its size from the source's full frame. A failed
    // read is recorded without stopping the test, and the buffer is still returned.
    std::vector<uint8_t> Read(uint32_t n)
    {
        SourceEngine& e = Engine();
        std::vector<uint8_t> frame(static_cast<size_t>(e.FullFrame()->width) * e.FullFrame()->height * 4);
        EXPECT_TRUE(e.FileReader()->ReadFrame(n, frame.data(), e.FullFrame()->width, e.FullFrame()->height)) << n;
        return frame;
    }

    // A test file of count frames in source 0; its frames as its own reader decodes them.
    std::vector<std::vector<uint8_t>> OpenTestSource(const std::string& path, int width, int height, int count)
    {
        // The checks in this helper do not stop the test, since it has to return a value. A caller
        // that cannot go on without the file must look at HasFailure() afterwards.
        EXPECT_TRUE(test::MakeTestSource(path, width, height, count));
        auto frames = DecodeAll(path);
        EXPECT_EQ(frames.size(), static_cast<size_t>(count));
        EXPECT_TRUE(Open(path));
        return frames;
    }

    // Pumping empties the queue, so the result covers only the messages posted since the previous
    // call.
    int CorruptionMessages()
    {
        int n = 0;
        mainWindow.Pump([&](const platform::PostedMessage& m) { n += m.msg == kMsgVideoFileCorrupted ? 1 : 0; });
        return n;
    }
};

TEST_F(FileFramesTest, OpeningAFileTakesItsCountRateAndSizeAndRewinds)
{
    const std::string path = dir.File("clip.avi");
    ASSERT_TRUE(test::MakeTestSource(path, 320, 240, 12));
    // A non-zero start makes the later check for 0 prove that opening rewound the shown frame.
    GlobalFrame = 7;
    ASSERT_TRUE(Open(path));
    SourceEngine& e = Engine();
    EXPECT_TRUE(e.IsFileSource());
    EXPECT_TRUE(IsVideoFileOpened(e));
    EXPECT_EQ(e.frameCount, 12u);
    EXPECT_EQ(e.fileFrameRate, 25);
    EXPECT_EQ(e.FullFrame()->width, 320);
    EXPECT_EQ(e.FullFrame()->height, 240);
    EXPECT_EQ(e.currentFileFrame, -1);
    EXPECT_EQ(e.playbackFrame, 0u);
    EXPECT_EQ(GlobalFrame.load(), 0u);
    // 1000 ms divided by 25 frames a second gives 40 ms.
    EXPECT_EQ(CurrentPlayInterval().intervalMs, 40u);

    // The first clip is still open here, so this also checks that a failed open does not leave the
    // earlier file attached.
    e.videoFilePath = dir.File("missing.avi");
    EXPECT_FALSE(OpenVideoFile(e));
    EXPECT_FALSE(e.IsFileSource()) << "a file that does not open leaves the source without a file";
    EXPECT_EQ(e.videoFilePath, dir.File("missing.avi"));
}

TEST_F(FileFramesTest, ForeignFilesGiveTheAskedFrameAheadBehindAndInOrder)
{
    const std::string path = dir.File("clip.avi");
    ASSERT_TRUE(test::MakeTestSource(path, 320, 240, 12));
    const auto reference = DecodeAll(path);
    ASSERT_EQ(reference.size(), 12u);
    // If neighbouring pictures were equal, a reader that is off by one frame would pass the
    // comparisons below.
    ASSERT_NE(reference[3], reference[4]) << "the test pattern changes every frame";
    ASSERT_TRUE(Open(path));
    // Covers the first frame, the following frame, a jump ahead (1 to 5), a jump back (6 to 2),
    // the last frame, and a return to the start.
    for (uint32_t n : {0u, 1u, 5u, 6u, 2u, 11u, 0u}) {
        EXPECT_EQ(Read(n), Widened(reference[n])) << "frame " << n;
    }
    EXPECT_EQ(CorruptionMessages(), 0);
}

// While a file plays, each frame step takes the frame decoded ahead by exchanging blocks with the
// working frame: every frame shown must still be exactly the frame asked for, on and after a seek
// either way, and a brightness set while the next frame was decoding must still apply to it.
TEST_F(FileFramesTest, PlayingHandsTheFrameDecodedAheadOverExactly)
{
    const auto reference = OpenTestSource(dir.File("clip.avi"), 320, 240, 12);
    ASSERT_FALSE(HasFailure());
    SourceEngine& e = Engine();
    PlayState = kPlaying;
    // The pointer is fetched anew on each call because a step may exchange the working block,
    // leaving an older pointer on a block that no longer holds the shown frame.
    auto shown = [&] {
        const uint8_t* p = e.WorkingFrame();
        return std::vector<uint8_t>(p, p + static_cast<size_t>(320 * 240 * 4));
    };
    std::vector<const uint8_t*> blocks;
    // Runs in order with a jump ahead (3 to 8) and a jump back (10 to 2); the frames after each
    // jump show that reading ahead has resumed from the new position.
    for (uint32_t n : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 2u, 3u, 4u}) {
        e.FrameStep(n, false);
        EXPECT_EQ(shown(), Widened(reference[n])) << "frame " << n;
        blocks.push_back(e.WorkingFrame());
    }
    // Entries 1 and 2 belong to frames 1 and 2, read in order. Copying into one fixed working
    // frame would leave both addresses equal.
    EXPECT_NE(blocks[2], blocks[1]) << "a frame decoded ahead is handed over without a copy";

    FileFrameReaderOf(e)->SetBrightness(2.0f); // frame 5 is being decoded ahead meanwhile
    e.FrameStep(5, false);
    std::vector<uint8_t> brighter = reference[5];
    for (uint8_t& v : brighter) {
        // Brightness 2.0 selects gain row 19. The table is applied before widening, so the fourth
        // byte stays 0.
        v = e.gainTable[19][v];
    }
    EXPECT_EQ(shown(), Widened(brighter));
    EXPECT_EQ(CorruptionMessages(), 0);
}

TEST_F(FileFramesTest, AnEmptyFrameChunkRepeatsThePictureBeforeItAndLaterFramesKeepTheirIndex)
{
    // The same 13 pictures, and a copy whose muxer stored picture 4 as an empty chunk (a frame the
    // capture dropped): every picture must stay at its own index and so at its own time.
    const std::string full = dir.File("full.avi");
    ASSERT_TRUE(test::MakeTestSource(full, 320, 240, 13));
    const std::string gap = dir.File("gap.avi");
    // The filter drops source picture 4 and passthrough keeps the original timing, so 12 encoded
    // pictures span 13 frame positions and the gap becomes the empty chunk. The test needs ffmpeg
    // to be runnable and stops if it exits with an error.
    ASSERT_EQ(test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                                "-frames:v", "12", "-vf", "select='not(eq(n\\,4))'", "-fps_mode", "passthrough",
                                "-c:v", "mjpeg", "-q:v", "3", gap})
                  .exitCode,
              0);
    const auto reference = DecodeAll(full);
    ASSERT_EQ(reference.size(), 13u);
    ASSERT_TRUE(Open(gap));
    EXPECT_EQ(Engine().frameCount, 13u);
    // Frame 4 is read twice: right after frame 3, and after a jump back from 12. In the second
    // case picture 3 has to be found again, since it is no longer the picture read last.
    for (uint32_t n : {0u, 3u, 4u, 5u, 12u, 4u, 6u}) {
        EXPECT_EQ(Read(n), Widened(reference[n == 4 ? 3 : n])) << "frame " << n;
    }
    EXPECT_EQ(CorruptionMessages(), 0);
}

TEST_F(FileFramesTest, OddSizedFramesWidenExactly)
{
    const std::string path = dir.File("odd.avi");
    ASSERT_TRUE(test::MakeTestSource(path, 321, 241, 3));
    const auto reference = DecodeAll(path);
    ASSERT_EQ(reference.size(), 3u);
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(Engine().FullFrame()->width, 321);
    ASSERT_EQ(Engine().FullFrame()->height, 241);
    // 241 rows do not divide evenly by three: 80 each leaves one over, and that row must be
    // converted too.
    FileFrameReaderOf(Engine())->SetConversionThreads(3);
    EXPECT_EQ(Read(2), Widened(reference[2]));
}

TEST_F(FileFramesTest, BrightnessAndContrastGoThroughTheirTableRows)
{
    const std::string path = dir.File("clip.avi");
    ASSERT_TRUE(test::MakeTestSource(path, 320, 240, 2));
    const auto reference = DecodeAll(path);
    ASSERT_TRUE(Open(path));
    SourceEngine& e = Engine();
    FileFrameReader& r = *FileFrameReaderOf(e);
    // The expected rows fit ten times the factor minus one, held within the table: 2.0 gives 19,
    // 0.5 gives 4, 0.01 is held at 0, and 9.0 would give 89 but is held at 50. A factor of 1.0
    // bypasses its table.
    struct Case {
        float brightness, contrast;
        int gainRow, contrastRow; // -1 not applied
    } cases[] = {{2.0f, 1.0f, 19, -1}, {1.0f, 0.5f, -1, 4}, {0.01f, 9.0f, 0, 50}, {1.0f, 1.0f, -1, -1}};
    // The same frame is read in each round, so a new setting has to take effect even when the
    // frame number does not change. The last round returns to 1.0 for both and must give the
    // untouched picture.
    for (const Case& c : cases) {
        r.SetBrightness(c.brightness);
        r.SetContrast(c.contrast);
        std::vector<uint8_t> expected = reference[1];
        for (uint8_t& v : expected) {
            // Gain comes before contrast. The order matters in the third case, where the contrast
            // row is indexed by the value that gain has already changed.
            if (c.gainRow >= 0) {
                v = e.gainTable[static_cast<size_t>(c.gainRow)][v];
            }
            if (c.contrastRow >= 0) {
                v = e.contrastTable[static_cast<size_t>(c.contrastRow)][v];
            }
        }
        EXPECT_EQ(Read(1), Widened(expected)) << c.brightness << " " << c.contrast;
    }
}

TEST_F(FileFramesTest, ADamagedFileIsReportedOnceAndItsFramesAreNotTracked)
{
    const std::string path = dir.File("cut.avi");
    ASSERT_TRUE(test::MakeTestSource(path, 320, 240, 40));
    // Only the first third of the bytes remains, so the header survives while the late frames read
    // below have lost their data.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 3);
    ASSERT_TRUE(Open(path));
    SourceEngine& e = Engine();
    ASSERT_GT(e.frameCount, 30u) << "the header still promises every frame";
    std::vector<uint8_t> frame(320 * 240 * 4);
    for (uint32_t n : {35u, 36u, 30u}) {
        EXPECT_FALSE(e.FileReader()->ReadFrame(n, frame.data(), 320, 240)) << n;
    }
    // Three reads failed but one message is expected. This count also empties the queue, so the 0
    // after frame 38 means that a further failure posts nothing new.
    EXPECT_EQ(CorruptionMessages(), 1);
    e.FrameStep(38, false);
    EXPECT_NE(e.currentFileFrame, 38) << "a frame that was not decoded is not tracked";
    EXPECT_EQ(CorruptionMessages(), 0);
}

TEST_F(FileFramesTest, ResetPlaybackRewindsAndReadsTheFrameAgain)
{
    const std::string path = dir.File("clip.avi");
    ASSERT_TRUE(test::MakeTestSource(path, 320, 240, 4));
    ASSERT_TRUE(Open(path));
    SourceEngine& e = Engine();
    // Everything the reset should restore is first moved away from its starting value, so no check
    // below can pass by accident.
    SetFilePlaySpeed(3);
    FileFrameReaderOf(e)->SetBrightness(3.0f);
    e.playbackFrame = 3;
    e.currentFileFrame = 3;
    e.sequentialRead = true;
    GlobalFrame = 3;
    TargetFrame = 4;
    PlayState = kPlaying;
    ResetPlayback(e);
    EXPECT_EQ(GetFilePlaySpeed(), 0);
    EXPECT_EQ(CurrentPlayInterval().intervalMs, 40u);
    EXPECT_EQ(e.playbackFrame, 0u);
    // The same value as after opening: no frame of the file counts as read, so frame 0 will be
    // read afresh.
    EXPECT_EQ(e.currentFileFrame, -1);
    EXPECT_FALSE(e.sequentialRead);
    EXPECT_FLOAT_EQ(FileFrameReaderOf(e)->Brightness(), 1.0f);
    EXPECT_EQ(GlobalFrame.load(), 0u);
    EXPECT_EQ(TargetFrame.load(), 0u);
    EXPECT_EQ(PlayState.load(), kStopped);
    EXPECT_EQ(e.playbackState, kStopped);
}

// The playback step over an in-memory file: which frames are stepped and which are shown.
class PlaybackStepTest : public ::testing::Test {
protected:
    // The in-memory file writes to this log through a pointer. Teardown resets the playback world
    // before the fixture's members are destroyed, so the log outlives its user.
    test::ReadLog log;
    void SetUp() override
    {
        test::MakeFileSources(1, 64, 48);
        // Twenty frames have indexes 0 to 19, so the tests use 25 as a position past the end.
        test::PlayMemoryFile(0, 20, &log);
    }
    void TearDown() override { test::ResetPlaybackWorld(); }
    SourceEngine& Engine() { return *EngineOf(0); }
    // Returns frame number and displayed flag for the steps since the last call, then clears the
    // log so that each check sees only its own steps.
    std::vector<std::pair<uint32_t, bool>> Steps()
    {
        std::vector<std::pair<uint32_t, bool>> out;
        for (const auto& e : log.Of(0)) {
            out.emplace_back(e.frame, e.displayed);
        }
        log.entries.clear();
        return out;
    }
};

TEST_F(PlaybackStepTest, PlayingCatchesUpFromTheShownFrameToTheTarget)
{
    using Steps_ = std::vector<std::pair<uint32_t, bool>>;
    SourceEngine& e = Engine();
    PlayState = kPlaying;
    // The target is exclusive: starting at 10 with target 13, frames 10, 11 and 12 are stepped and
    // the position ends at 13. Only frame 10, the shown one, is displayed.
    GlobalFrame = 10;
    TargetFrame = 13;
    e.playbackFrame = 10;
    AdvanceFilePlayback(e);
    EXPECT_EQ(Steps(), (Steps_{{10, true}, {11, false}, {12, false}}));
    EXPECT_EQ(e.playbackFrame, 13u);
    AdvanceFilePlayback(e);
    EXPECT_EQ(Steps(), Steps_{}) << "a source ahead of the shown frame waits";
    GlobalFrame = 13;
    TargetFrame = 14;
    AdvanceFilePlayback(e);
    EXPECT_EQ(Steps(), (Steps_{{13, true}}));
    AdvanceFilePlayback(e);
    EXPECT_EQ(Steps(), Steps_{}) << "nothing left to catch up";

    // The target of 40 lies beyond the file, so stepping stops after frame 19 and the position
    // rests at 20, the frame count.
    e.playbackFrame = GlobalFrame = 17;
    TargetFrame = 40;
    AdvanceFilePlayback(e);
    // No later tick shows a frame of the file: its last frame is shown although it was caught up.
    EXPECT_EQ(Steps(), (Steps_{{17, true}, {18, false}, {19, true}})) << "the step ends at the end of the file";
    EXPECT_EQ(e.playbackFrame, 20u);
}

TEST_F(PlaybackStepTest, StoppedOrPausedShowsTheGlobalFrame)
{
    using Steps_ = std::vector<std::pair<uint32_t, bool>>;
    SourceEngine& e = Engine();
    for (int state : {kStopped, kPaused}) {
        PlayState = state;
        GlobalFrame = 4;
        // Forgets the frame read in the previous round, so frame 4 counts as new in both states.
        e.currentFileFrame = -1;
        AdvanceFilePlayback(e);
        EXPECT_EQ(Steps(), (Steps_{{4, true}})) << state;
        GlobalFrame = 25;
        AdvanceFilePlayback(e);
        EXPECT_EQ(Steps(), Steps_{}) << "a foreign file past its end shows nothing new";
    }
}

TEST_F(PlaybackStepTest, PastTheEndOfARecordingAPendingSequenceAttemptIsTakenBack)
{
    DigitalOutputs outputs;
    SourceEngine& e = Engine();
    // Marks the in-memory file as the program's own recording. Past its end such a file shows its
    // last frame, unlike the foreign file in the test above. The cast relies on the reader that
    // SetUp installed.
    static_cast<test::MemoryFileReader*>(e.FileReader())->ownFormat = true;
    // The outputs are local to this test and are destroyed before TearDown runs, so the sources
    // using them have to be reset inside the test body.
    e.CreateEventSet(outputs);
    SourceEventSet& set = *e.EventSet();
    // The sequence is added before the event, whose index 0 then refers to an existing entry.
    ASSERT_EQ(set.AddZoneSequence(), 0);
    ASSERT_EQ(set.AddTrackingEvent(), 0);
    KST_TrackEvent& ev = *e.GetEvent(0);
    ev.target = kTargetZoneSequence;
    ev.index = 0;
    // Puts an attempt under way by hand. It is repeated for each state because the previous round
    // ended the attempt.
    auto begin = [&] {
        ev.compute.inProgress = 1;
        ev.compute.currentStep = 1;
    };
    for (int state : {kStopped, kPaused}) {
        begin();
        PlayState = state;
        GlobalFrame = 5;
        AdvanceFilePlayback(e);
        EXPECT_EQ(ev.compute.inProgress, 1) << "inside the file the attempt goes on (" << state << ")";
        GlobalFrame = 25;
        AdvanceFilePlayback(e);
        // The log holds both calls of this round: 5 is shown as asked, and 25 is brought back to
        // 19.
        EXPECT_EQ(Steps(), (std::vector<std::pair<uint32_t, bool>>{{5, true}, {19, true}})) << state;
        EXPECT_EQ(ev.compute.inProgress, 0) << "past the end the last frame shows and the attempt ends (" << state
                                            << ")";
        EXPECT_EQ(ev.compute.currentStep, -1) << state;
    }
    // The sources go before the lines their events drive.
    test::ResetPlaybackWorld();
}

TEST_F(PlaybackStepTest, SecondCamerasNeverStep)
{
    SourceEngine& e = Engine();
    e.SetRole(kRoleAuxiliary);
    PlayState = kPlaying;
    GlobalFrame = 0;
    TargetFrame = 3;
    e.playbackFrame = 0;
    AdvanceFilePlayback(e);
    EXPECT_TRUE(Steps().empty());
    // The position moves from 0 to the target of 3 although no frame was stepped.
    EXPECT_EQ(e.playbackFrame, 3u) << "the position still follows the others";
    // When stopped, an ordinary source would show the global frame; this role must still log
    // nothing.
    PlayState = kStopped;
    AdvanceFilePlayback(e);
    EXPECT_TRUE(Steps().empty());
}

} // namespace
} // namespace kst
