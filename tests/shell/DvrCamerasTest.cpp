#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/MorvLog.h"
#include "platform/Clock.h"
#include "shell/CopyDataChannel.h"
#include "shell/Dvr.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/RecorderLink.h"
#include "engine/SourceEngine.h"
#include "recording/AviTestMedia.h"
#include "recording/RecorderWorker.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

int CountLogged(int64_t mark, const std::string& text)
{
    MorvLog& log = MorvLog::Instance();
    int n = 0;
    for (int64_t i = mark + 1; i <= log.GetLastIndex(); ++i) {
        n += (log.GetCode(i) + " " + log.GetMessage(i)).find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// Two cameras armed for the acquisition system: the recordings of a day carry its date and the
// day's first free number; with the 3D data recorded, the 3D data file is named with the recording
// and a name received from the system renames it with the videos, never over an earlier file: an
// earlier 3D file of that name gives the whole recording (videos and 3D file) one free suffix.
TEST(DvrCamerasTest, RemoteNamesCarryTheDayAndTheThreeDFileFollowsTheRecording)
{
    test::TempFolder folder("kst-dvr-cameras");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    MainFrameCore core;
    CameraSetup setup;
    setup.count = 2;
    std::string error;
    ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
    for (int i = 0; i < 2; ++i) {
        RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
    }
    const std::string rec = folder.File("rec");
    fs::create_directories(rec);
    Dvr& dvr = core.DvrControl();
    platform::SystemTime day{};
    day.year = 2026;
    day.month = 12;
    day.day = 16;
    dvr.SetDateSource([&day] { return day; });
    dvr.SetSetup(Dvr::Setup::kRemote);
    dvr.SetFolderWithoutExperiment(rec + "/");
    CMetr3D& metr = core.ThreeD().Triangulation();
    metr.SetCalibrated(true);
    metr.SetRecordOnline(true);

    const int64_t mark = MorvLog::Instance().GetLastIndex();
    auto arm = [&] {
        dvr.OnArm();
        ASSERT_TRUE(dvr.IsArmed()) << (prompts.messages.empty() ? "" : prompts.messages.back().text);
    };
    arm();
    EXPECT_TRUE(fs::exists(rec + "/20261216001_1.AVI"));
    EXPECT_TRUE(fs::exists(rec + "/20261216001_2.AVI"));
    EXPECT_EQ(metr.GetDataPath(), rec + "/20261216001.DV3");
    // Arming opens the 3D data file with the video files; disarming deletes it with them.
    EXPECT_TRUE(metr.RecordsData());
    EXPECT_TRUE(fs::exists(rec + "/20261216001.DV3"));
    dvr.OnArm();
    ASSERT_FALSE(dvr.IsArmed());
    EXPECT_FALSE(metr.RecordsData());
    EXPECT_FALSE(fs::exists(rec + "/20261216001.DV3"));
    arm();
    EXPECT_EQ(CountLogged(mark, "C167"), 0) << "the same day";
    dvr.OnArm();
    day.day = 17;
    arm();
    EXPECT_EQ(CountLogged(mark, "C167 Date has changed since the last file was recorded. The file number reset to 001."),
              1);
    EXPECT_TRUE(fs::exists(rec + "/20261217001_1.AVI"));
    EXPECT_EQ(metr.GetDataPath(), rec + "/20261217001.DV3");

    // The 3D side writes its file while the cameras record: arming opened it.
    ASSERT_TRUE(metr.RecordsData());
    const std::string temp3d = metr.GetDataPath();
    ASSERT_TRUE(fs::exists(temp3d));
    test::WriteAll(rec + "/A.DV3", {'o', 'l', 'd'});
    const std::string socket = folder.File("server.sock");
    ASSERT_TRUE(core.ListenForServer(socket, error)) << error;
    ASSERT_TRUE(CopyDataChannel::Send(socket, 60, {'A', '.', 'A', 'V', 'I', 0}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (core.PollServer() == 0 && std::chrono::steady_clock::now() < deadline) {
    }
    size_t rows = 0;
    bool started = false, stopped = false;
    ASSERT_TRUE(core.RunCameras(3.0, true, [&](const std::vector<SessionFrameRow>& r) {
        rows += r.size();
        if (!started) {
            started = true;
            dvr.OnRemoteCommand(0);
        } else if (!stopped && rows >= 40) {
            stopped = true;
            dvr.OnRemoteCommand(2);
        }
    }));
    ASSERT_TRUE(stopped);
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(rec + "/A_2_1.AVI") && std::chrono::steady_clock::now() < settled) {
        core.PumpMessages();
    }
    // The earlier "A.DV3" takes the name from the whole recording: every file gets the suffix "_1".
    EXPECT_TRUE(fs::exists(rec + "/A_1_1.AVI"));
    EXPECT_TRUE(fs::exists(rec + "/A_2_1.AVI"));
    EXPECT_EQ(test::ReadAll(rec + "/A.DV3"), (std::vector<uint8_t>{'o', 'l', 'd'})) << "an earlier file is kept";
    EXPECT_TRUE(fs::exists(rec + "/A_1.DV3"));
    EXPECT_EQ(CountLogged(mark, "C181 Temporary DV3 file \"" + temp3d + "\" renamed to \"" + rec + "/A_1.DV3\""), 1);
    // Still armed, the next recording is prepared at once under the number that came free: its 3D
    // data file is open and empty, and disarming deletes it.
    const auto prepared = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!metr.RecordsData() && std::chrono::steady_clock::now() < prepared) {
        core.PumpMessages();
    }
    EXPECT_TRUE(metr.RecordsData());
    EXPECT_EQ(metr.GetDataPath(), temp3d);
    EXPECT_EQ(fs::file_size(temp3d), 0u);
    dvr.OnArm();
    EXPECT_FALSE(fs::exists(temp3d));
}

} // namespace
} // namespace kst
