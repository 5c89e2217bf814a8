#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "recording/AviTestMedia.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

namespace fs = std::filesystem;
using test::FfprobeFrames;
using test::Tool;

// The number of the played frame (from 1) that recorded frame n holds, as kst-avi shows its frame data
// (item 2001, "d1 07 00 00" and the number's four bytes); -1 when it cannot be read.
long RecordedFrameNumber(const std::string& avi, int n)
{
    const test::ToolRun r = test::RunTool(Tool("kst-avi"), {"frame-data", std::to_string(n), avi});
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("d1 07 00 00 ", 0) == 0) {
            std::istringstream bytes(line.substr(12));
            long value = 0;
            unsigned b = 0;
            for (int k = 0; k < 4 && bytes >> std::hex >> b; ++k) {
                value |= static_cast<long>(b) << (8 * k);
            }
            return value;
        }
    }
    return -1;
}

std::vector<std::string> Avis(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".AVI") {
            out.push_back(e.path().string());
        }
    }
    return out;
}

// How often what occurs in text after the first from and before the next to; -1 when either is missing.
int CountBetween(const std::string& text, const std::string& what, const std::string& from, const std::string& to)
{
    const size_t begin = text.find(from);
    const size_t end = begin == std::string::npos ? begin : text.find(to, begin);
    if (end == std::string::npos) {
        return -1;
    }
    int n = 0;
    for (size_t at = text.find(what, begin); at != std::string::npos && at < end; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The peak queue ("N MQU") of the stop entry that begins with entry (-1: no such entry). Every
// recorded frame waits in the writer's queue, so a recording's peak is at least 1.
int StopEntryQueuePeak(const std::string& text, const std::string& entry)
{
    const size_t at = text.find(entry);
    if (at == std::string::npos) {
        return -1;
    }
    const size_t end = text.find(" MQU)", at);
    const size_t start = text.rfind(' ', end - 1);
    return end == std::string::npos || start == std::string::npos || start < at ? -1
                                                                              : std::atoi(text.c_str() + start + 1);
}

// Whether the log's entry containing first is the one right before the first entry containing second.
bool LoggedRightBefore(const std::string& text, const std::string& first, const std::string& second)
{
    const size_t at = text.find(second);
    if (at == std::string::npos) {
        return false;
    }
    const size_t lineStart = text.rfind('\n', at);
    if (lineStart == std::string::npos || lineStart == 0) {
        return false;
    }
    const size_t previousStart = text.rfind('\n', lineStart - 1);
    const std::string previous = text.substr(previousStart == std::string::npos ? 0 : previousStart + 1,
                                             lineStart - (previousStart == std::string::npos ? 0 : previousStart + 1));
    return previous.find(first) != std::string::npos;
}

// Ten seconds of a 10 fps test picture, made once with ffmpeg.
class KstRunDvr : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media_ = new test::TempFolder("kst-dvr");
        const test::ProgramResult r =
            test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x72:rate=10",
                              "-frames:v", "100", "-c:v", "mpeg4", media_->File("ten.avi")});
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    static void TearDownTestSuite()
    {
        delete media_;
        media_ = nullptr;
    }
    test::ToolRun Run(const std::vector<std::string>& dvrArgs)
    {
        std::vector<std::string> args = {"--fast", "--disk-reserve", "0", "--record", folder_.File("rec")};
        args.insert(args.end(), dvrArgs.begin(), dvrArgs.end());
        args.push_back(media_->File("ten.avi"));
        return test::RunTool(Tool("kst-run"), args, 120);
    }
    std::string Rec() { return folder_.File("rec"); }
    static test::TempFolder* media_;
    test::TempFolder folder_{"kst-dvr-run"};
};
test::TempFolder* KstRunDvr::media_ = nullptr;

// Start after 3 s and stop after 5 s of played frames: frames 31 to 80 of the file (10 fps), as the
// reader and ffprobe count them, and the log names the file at the start and the stop.
TEST_F(KstRunDvr, DelayedStartAndStopAfterADurationRecordThoseSeconds)
{
    const test::ToolRun r = Run({"--start-after", "3", "--stop-after", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> avis = Avis(Rec());
    ASSERT_EQ(avis.size(), 1u);
    EXPECT_EQ(FfprobeFrames(avis[0]), 50);
    EXPECT_EQ(RecordedFrameNumber(avis[0], 0), 31);
    EXPECT_EQ(RecordedFrameNumber(avis[0], 49), 80);
    const std::string name = fs::path(avis[0]).filename().string();
    // The start logs the free space, then the recording's name; no input event started it, so its
    // first frame logs nothing more.
    EXPECT_TRUE(LoggedRightBefore(r.err, "C134 ", "C141 Recording \"")) << r.err;
    EXPECT_EQ(CountBetween(r.err, "C134 ", "C141 Recording \"", "C142 Recording \""), 0) << r.err;
    EXPECT_NE(r.err.find("C224 Waiting to start recording"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("C141 Recording \"" + name + "\" started"), std::string::npos) << r.err;
    EXPECT_GE(StopEntryQueuePeak(r.err, "C142 Recording \"" + name + "\" stopped (0 dropped frame(s), "), 1) << r.err;
}

// A start the recorder refuses for want of space beyond the reserve: the log and the one box say so
// (C969), no stop is logged for the recording that never began, nothing is recorded, and kst-run
// fails. The same through the DVR (a delayed start) and through a direct start.
TEST_F(KstRunDvr, StartRefusedForLowDiskSpaceShowsOneBoxLogsNoStopAndFails)
{
    for (const std::vector<std::string>& start : {std::vector<std::string>{"--start-after", "1"},
                                                  std::vector<std::string>{}}) {
        SCOPED_TRACE(start.empty() ? "direct start" : "DVR start");
        std::vector<std::string> args = {"--fast", "--disk-reserve", "999999999999999999", "--record", Rec()};
        args.insert(args.end(), start.begin(), start.end());
        args.push_back(media_->File("ten.avi"));
        const test::ToolRun r = test::RunTool(Tool("kst-run"), args, 120);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("C969 Can not start recording due to low disk space."), std::string::npos) << r.err;
        size_t boxes = 0;
        for (size_t at = r.err.find("No window to ask: "); at != std::string::npos;
             at = r.err.find("No window to ask: ", at + 1)) {
            ++boxes;
        }
        EXPECT_EQ(boxes, 1u) << r.err;
        EXPECT_NE(r.err.find("No window to ask: C969 Can not start recording due to low disk space."),
                  std::string::npos)
            << r.err;
        for (const char* stop : {"C142", "C186", "C141", "C185"}) {
            EXPECT_EQ(r.err.find(std::string(stop) + " "), std::string::npos) << stop << "\n" << r.err;
        }
        EXPECT_TRUE(Avis(Rec()).empty());
    }
}

// Armed for the start input event, the recording holds exactly the frames from the start line's change
// to the stop line's change; afterwards the DVR waits for the next start once.
TEST_F(KstRunDvr, InputEventsStartAndStopAtTheirLineChanges)
{
    const test::ToolRun r = Run({"--start-on-input", "1", "--stop-on-input", "2", "--input-pulse", "1:12",
                                 "--input-pulse", "2:47", "--input-pulse", "2:70"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> avis = Avis(Rec());
    ASSERT_EQ(avis.size(), 1u) << "a stop line with nothing recording starts nothing";
    EXPECT_EQ(FfprobeFrames(avis[0]), 35);
    EXPECT_EQ(RecordedFrameNumber(avis[0], 0), 13);
    EXPECT_EQ(RecordedFrameNumber(avis[0], 34), 47);
    size_t waits = 0;
    for (size_t at = r.err.find("C224"); at != std::string::npos; at = r.err.find("C224", at + 1)) {
        ++waits;
    }
    EXPECT_EQ(waits, 2u) << "once when armed, once after the stop: " << r.err;
    // The start logs the free space before its name entry; started by its input event, the recording's
    // first frame refreshes the free space and logs it once more (its name entry is left out for a
    // start at an input event).
    EXPECT_TRUE(LoggedRightBefore(r.err, "C134 ", "C141 Recording \"")) << r.err;
    EXPECT_EQ(CountBetween(r.err, "C134 ", "C141 Recording \"", "C142 Recording \""), 1) << r.err;
    EXPECT_EQ(r.err.find("C185"), std::string::npos) << r.err;
}

// Armed, started by the input line, paused for 2 s of frames and resumed, stopped by the other line:
// the file holds the frames played while recording and not paused, as ffprobe and kst-avi see them,
// and the log names the file at its stop.
TEST_F(KstRunDvr, PauseAndResumeLeaveOutThePausedFrames)
{
    const test::ToolRun r = Run({"--start-on-input", "1", "--stop-on-input", "2", "--input-pulse", "1:10",
                                 "--pause-at", "30", "--pause-at", "50", "--input-pulse", "2:80"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> avis = Avis(Rec());
    ASSERT_EQ(avis.size(), 1u);
    EXPECT_EQ(FfprobeFrames(avis[0]), 50);
    const struct {
        int recorded;
        long played;
    } frames[] = {{0, 11}, {19, 30}, {20, 51}, {49, 80}};
    for (const auto& f : frames) {
        EXPECT_EQ(RecordedFrameNumber(avis[0], f.recorded), f.played) << f.recorded;
    }
    const std::string name = fs::path(avis[0]).filename().string();
    EXPECT_GE(StopEntryQueuePeak(r.err, "C142 Recording \"" + name + "\" stopped (0 dropped frame(s), "), 1) << r.err;
}

// A name the acquisition system gives that an earlier file already has: the new recording takes the
// next free name and the old file stays as it was.
TEST_F(KstRunDvr, ReceivedNameOfAnExistingFileNeverReplacesIt)
{
    fs::create_directories(Rec());
    test::WriteAll(Rec() + "/A.AVI", {'o', 'l', 'd'});
    const test::ToolRun r = Run({"--name", "A.AVI"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadAll(Rec() + "/A.AVI"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(FfprobeFrames(Rec() + "/A_1.AVI"), 100);
    // Renamed after its stop, the recording is read-only under its new name, like every finished one.
    EXPECT_EQ(fs::status(Rec() + "/A_1.AVI").permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    EXPECT_NE(r.err.find("C181 Temporary AVI file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("renamed to \"" + Rec() + "/A_1.AVI\""), std::string::npos) << r.err;
}

// The remote set-up numbers a recording from a video file after that file: the first number whose
// video and tracking-data files are both free; the file that blocked a number stays as it was.
TEST_F(KstRunDvr, RemoteSetUpNamesARecordingAfterThePlayedFile)
{
    fs::create_directories(Rec());
    test::WriteAll(Rec() + "/ten-01.DVT", {'o', 'l', 'd'});
    const test::ToolRun r = Run({"--dvr-setup", "remote"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FfprobeFrames(Rec() + "/ten-02.AVI"), 100);
    EXPECT_EQ(test::ReadAll(Rec() + "/ten-01.DVT"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(Rec() + "/ten-01.AVI"));
    EXPECT_NE(r.err.find("C141 Recording \"ten-02.AVI\" started"), std::string::npos) << r.err;
}

// Armed for the acquisition system, its start and stop commands bound the recording, which takes the
// name the system sent; the files prepared for a next recording go when the run disarms at its end.
TEST_F(KstRunDvr, AcquisitionSystemCommandsRecordUnderItsName)
{
    const test::ToolRun r = Run({"--dvr-setup", "remote", "--remote", "start:20", "--remote", "stop:70", "--name",
                                 "A.AVI"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Avis(Rec()), std::vector<std::string>{Rec() + "/A.AVI"});
    EXPECT_EQ(FfprobeFrames(Rec() + "/A.AVI"), 50);
    EXPECT_EQ(RecordedFrameNumber(Rec() + "/A.AVI", 0), 21);
    EXPECT_EQ(RecordedFrameNumber(Rec() + "/A.AVI", 49), 70);
    for (const char* entry : {"C135 Armed for remote control", "C137 Recording \"ten-01.AVI\" started by Morvane",
                              "C136 Remote control disabled"}) {
        EXPECT_NE(r.err.find(entry), std::string::npos) << entry << "\n" << r.err;
    }
    EXPECT_GE(StopEntryQueuePeak(
                  r.err, "C140 Recording \"ten-01.AVI\" stopped by Morvane Quindle system (0 dropped frame(s), "),
              1)
        << r.err;
}

// A recording the acquisition system started and this program stopped (the run's end) leaves both
// out of step, which the disarming at the end reports; after the system's own stop it does not.
TEST_F(KstRunDvr, DisarmingWhileTheAcquisitionSystemStillRecordsWarnsOutOfStep)
{
    const struct {
        std::vector<std::string> args;
        bool outOfStep;
    } cases[] = {
        {{"--dvr-setup", "remote", "--remote", "start:20"}, true},
        {{"--dvr-setup", "remote", "--remote", "start:20", "--remote", "stop:70"}, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(Rec());
        const test::ToolRun r = Run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t disarmed = r.err.find("C136 Remote control disabled");
        ASSERT_NE(disarmed, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("C898 Zorbel and Kestrio out of synch.", disarmed) != std::string::npos, c.outOfStep)
            << c.args.size() << "\n" << r.err;
    }
}

TEST_F(KstRunDvr, DvrOptionsWithoutARecordingFolderOrWithBadValuesAreRefused)
{
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"--fast", "--start-after", "3", "x.avi"}},
        {{"--fast", "--record", "r", "--start-after", "-1", "x.avi"}},
        {{"--fast", "--record", "r", "--input-pulse", "1", "x.avi"}},
        {{"--fast", "--record", "r", "--pause-at", "-3", "x.avi"}},
        {{"--fast", "--record", "r", "--dvr-setup", "both", "x.avi"}},
        {{"--fast", "--record", "r", "--remote", "record:3", "x.avi"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.back() = media_->File("ten.avi");
        for (std::string& a : args) {
            if (a == "r") {
                a = folder_.File("r");
            }
        }
        EXPECT_EQ(test::RunTool(Tool("kst-run"), args).status, 2) << args[1] << " " << args[2];
    }
}

} // namespace
} // namespace kst
