#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"
#include "recording/RecorderWorker.h"

namespace kst {
namespace {

constexpr int kW = 320;
constexpr int kH = 240;

// Runs inside a private mount namespace whose small tmpfs is at $KST_SMALL_FS (started by the test
// below): a recording goes on until the file system is full.
TEST(RecorderFullDisk, DISABLED_InsideASmallFileSystem) {
    const char* folder = std::getenv("KST_SMALL_FS");
    ASSERT_NE(folder, nullptr);
    const std::string dir = std::string(folder) + "/";
    platform::MessageReceiver rx;
    RecorderWorker w(0, kW, kH);
    w.SetStatusReceiver(rx.Id());
    w.SetReserveBytes(0); // the file system is far smaller than the usual reserve
    w.SetRecordingFolder(dir);
    w.SetVideoFileNames(dir + "full.AVI", "full.AVI", dir + "full.DVT", "full.DVT");
    w.SetOutputKind(1);
    w.SetWriteSideFile(true);
    w.Ring().AllocFrameDataSlots(8);
    ASSERT_EQ(w.Start(), 0);
    w.Arm();

    std::mt19937 rng(3);
    int stop = 0;
    int n = 1;
    for (; n <= 5000 && stop == 0; ++n) {
        w.SetFrameTime(n / 30.0, n);
        w.UpdateRecordingState();
        w.HandleStop();
        w.PushWord(static_cast<uint16_t>(n));
        if (w.PrepareFrame()) {
            uint8_t* f = w.CurrentFrameBuffer();
            for (size_t i = 0; i < size_t(kW) * kH * 2; ++i) f[i] = uint8_t(rng() >> 24); // poorly compressible
            std::memset(w.CurrentFrameData(), n & 0xFF, 8);
            w.WriteSideRecord();
            w.QueueFrame();
        }
        while (w.Ring().Pending() > 0) usleep(200);
        platform::PostedMessage m;
        while (rx.Get(m, 0))
            if (static_cast<int64_t>(m.wParam) != kRecorderStarted) stop = static_cast<int>(static_cast<int64_t>(m.wParam));
    }
    ASSERT_EQ(stop, kRecorderDiskFull);
    w.SetFrameTime(n / 30.0, n);
    w.UpdateRecordingState();
    w.HandleStop();
    platform::PostedMessage m;
    while (rx.Get(m, 120000) && static_cast<int64_t>(m.wParam) != kRecorderStopped) {
    }
    EXPECT_NE(w.GetStopReasonText().find(std::strerror(ENOSPC)), std::string::npos) << w.GetStopReasonText();

    // The file was finished with its indexes: no walking needed, and ffprobe reads every frame.
    AviReader r(dir + "full.AVI");
    ASSERT_TRUE(r.HasFrameData());
    EXPECT_FALSE(r.IsRecovered());
    const int64_t frames = r.GetTotalFrames();
    ASSERT_GT(frames, 10);
    std::vector<uint8_t> data(8);
    int64_t got = 0;
    for (int64_t f = 0; f < frames; ++f) {
        ASSERT_EQ(r.ReadFrameData(data, &got, f), 0) << f;
        ASSERT_EQ(data, std::vector<uint8_t>(8, uint8_t((f + 1) & 0xFF))) << f;
    }
    const test::ProgramResult probe =
        test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "default=nw=1:nk=1", dir + "full.AVI"});
    EXPECT_EQ(probe.exitCode, 0) << probe.output;
    EXPECT_EQ(std::atoll(probe.output.c_str()), frames) << probe.output;

    const std::vector<uint8_t> side = test::ReadAll(dir + "full.DVT");
    ASSERT_FALSE(side.empty());
    EXPECT_EQ(side.back(), '\n') << "a cut line";
    EXPECT_GE(std::count(side.begin(), side.end(), '\n'), frames);
}

// A recording on a small file system that fills up: it stops with its reason (a full disk), the
// video file opens in the program's reader and in ffprobe with every frame written before the
// failure, and the side file has no cut line. Needs a private mount namespace for the tmpfs.
TEST(RecorderFullDisk, RecordingOnAFileSystemThatFillsUpStopsWithReadableFiles) {
    test::TempFolder mount("kst-fullfs");
    const std::string script = "mount -t tmpfs -o size=1536k tmpfs \"$1\" || exit 77; "
                               "KST_SMALL_FS=\"$1\" exec \"$2\" --gtest_also_run_disabled_tests "
                               "--gtest_filter=RecorderFullDisk.DISABLED_InsideASmallFileSystem";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const test::ProgramResult r =
        test::RunProgram({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh",
                          mount.Path().string(), self});
    if (r.exitCode == 77 || r.output.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

} // namespace
} // namespace kst
