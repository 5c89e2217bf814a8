// kst-run's cameras losing a signal (KST_SIMULATED_CAMERAS): the once-a-second watch of the
// camera configuration finds it on the 62nd second without the clock or the 12th without the
// video signal, logs it, says so in its box, and stops the recording every camera makes, whose
// files are then finished whole. A run that keeps its signals says nothing of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "equipment/CameraStrobe.h"
#include "recording/AviReader.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

namespace fs = std::filesystem;
using test::CameraLines;

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}


// The frames of the recording of camera `camera` in folder, checked to be a finished file whose
// last frame reads; -1 when there is none or it is not whole.
int64_t WholeAviFrames(const fs::path& folder, int camera)
{
    const std::string suffix = "_" + std::to_string(camera) + ".AVI";
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        AviReader r(e.path().string());
        if (!r.IsFileOpen() || r.IsRecovered() || r.GetTotalFrames() <= 0) {
            return -1;
        }
        std::vector<uint8_t> bgr(r.GetFrameBytes()), data(65536);
        int64_t got = 0;
        return r.ReadFrame(bgr, data, &got, r.GetTotalFrames() - 1) == 0 ? r.GetTotalFrames() : -1;
    }
    return -1;
}

const char* const kClockBox = "No window to ask: C902 RECORDING STOPPED AND/OR DISABLED! CLOCK or TRIGGER SIGNAL NOT "
                              "DETECTED!\nIf a recording was in progress, it has been stopped.\n";
const char* const kVideoBox = "No window to ask: C993 RECORDING STOPPED AND/OR DISABLED! VIDEO SIGNAL NOT DETECTED!\n"
                              "If a recording was in progress, it has been stopped.\n";

// Two cameras at 5 frames per second record 70 seconds of frames (350), in fast mode on the
// cameras' own time. The signal goes after frame 9 (2 s): a camera with its feature object shows
// the clock by its frame numbers, so the clock is declared lost on the 62nd second without a new
// one (64 s, frame 320); a strobe-driven camera shows the video signal, lost on the 12th (14 s,
// frame 70). Every camera recording, the watch stops all the recordings there; the run then fails.
TEST(KstRunSignalLoss, TheWatchReportsALostSignalOnceAndStopsTheRecordingWhole)
{
    const struct Case {
        const char* what;
        const char* loss;
        const char* model; // null: the cameras' default (with their feature object)
        const char* logged; // null: nothing is reported
        const char* box;
        const char* said;
        std::pair<int, int> camera1, camera2; // frames delivered and lost
        int recorded1, recorded2;             // frames of each recording
    } cases[] = {
        {"the clock stops", "clock-stops:10", nullptr, "kst-run: log: C900 Clock signal not detected\n", kClockBox,
         "kst-run: the cameras' clock signal was lost\n", {10, 340}, {10, 340}, 10, 10},
        // The watched camera's frames stop while the other's go on: its frame numbers show the
        // clock, found lost at 64 s, when camera 2 has recorded 320 frames.
        {"the watched feature camera stops", "video-stops:10", nullptr, "kst-run: log: C900 Clock signal not detected\n",
         kClockBox, "kst-run: the cameras' clock signal was lost\n", {10, 340}, {350, 0}, 10, 320},
        {"the watched camera's video stops", "video-stops:10", CameraStrobe::kFireflyColor,
         "kst-run: log: C993 Video signal not detected\n", kVideoBox, "kst-run: the video signal of camera 1 was lost\n",
         {10, 340}, {350, 0}, 10, 70},
        // The same 70 s with every signal there: the stop comes after the last frame.
        {"the signals stay, feature cameras", "clock-stops:400", nullptr, nullptr, nullptr, nullptr, {350, 0}, {350, 0},
         350, 350},
        {"the signals stay, strobe cameras", "video-stops:400", CameraStrobe::kFireflyColor, nullptr, nullptr, nullptr,
         {350, 0}, {350, 0}, 350, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir("kst-loss");
        const std::string rec = dir.File("rec");
        std::vector<std::string> args = {"kst-run", "--cameras", "2", "--camera-scene", "leds", "--rate", "5",
                                         "--seconds", "70", "--fast", "--record", rec, "--disk-reserve", "0"};
        if (c.model != nullptr) {
            args.insert(args.end(), {"--camera-model", c.model});
        }
        ::setenv("KST_SIMULATED_CAMERAS", c.loss, 1);
        const test::ToolResult r = test::RunTool(args, dir.File(""));
        ::unsetenv("KST_SIMULATED_CAMERAS");
        EXPECT_EQ(r.exitCode, c.logged != nullptr ? 1 : 0) << r.err;
        for (const char* code : {"log: C900 ", "log: C993 ", "C902 RECORDING", "C993 RECORDING", "C901 ", "C992 "}) {
            const bool expected = (c.logged != nullptr && std::string(c.logged).find(code) != std::string::npos) ||
                                  (c.box != nullptr && std::string(c.box).find(code) != std::string::npos);
            EXPECT_EQ(Count(r.err, code), expected ? 1u : 0u) << code << "\n" << r.err;
        }
        if (c.logged != nullptr) {
            EXPECT_NE(r.err.find(c.logged), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.box), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            // The box comes after the log entry, and names the build's support address.
            EXPECT_LT(r.err.find(c.logged), r.err.find(c.box));
            EXPECT_EQ(r.err.find("support at ."), std::string::npos) << r.err;
        }
        const auto cameras = CameraLines(r.out);
        ASSERT_EQ(cameras.size(), 2u) << r.out;
        EXPECT_EQ(cameras.at(1), c.camera1);
        EXPECT_EQ(cameras.at(2), c.camera2);
        EXPECT_EQ(WholeAviFrames(rec, 1), c.recorded1);
        EXPECT_EQ(WholeAviFrames(rec, 2), c.recorded2);
    }
}

// A value that names no loss is said once and the run goes on with its signals.
TEST(KstRunSignalLoss, AnUnknownValueIsSaidAndNothingIsLost)
{
    test::TempFolder dir("kst-loss");
    for (const char* value : {"sideways", "clock-stops", "video-stops:-3", "clock-stops:x"}) {
        SCOPED_TRACE(value);
        ::setenv("KST_SIMULATED_CAMERAS", value, 1);
        const test::ToolResult r =
            test::RunTool({"kst-run", "--cameras", "1", "--seconds", "1", "--fast"}, dir.File(""));
        ::unsetenv("KST_SIMULATED_CAMERAS");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Count(r.err, std::string("kst-run: log: C797 KST_SIMULATED_CAMERAS=") + value +
                                   " is none of clock-stops:FRAME and video-stops:FRAME (FRAME from 0); no signal is lost\n"),
                  1u)
            << r.err;
        EXPECT_EQ(CameraLines(r.out).at(1), std::make_pair(25, 0)) << r.out;
    }
}

} // namespace
} // namespace kst
