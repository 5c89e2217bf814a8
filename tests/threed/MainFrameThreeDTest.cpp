// The main frame's 3D calibration: started by its command, stepped by window timer 104 and ended by
// the workers' message 0x414, through the main-frame core the window and kst-run drive.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/SourceSlots.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/MainFrameWindow.h"
#include "shell/WindowTimers.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/SimulatedRig.h"
#include "threed/ThreeDTestKit.h"

namespace kst {
namespace {

class StatusWindow final : public MainFrameWindow {
public:
    void SetStatusText(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

TEST(MainFrameThreeD, CalibrationRunsOnTimer104AndEndsWithTheWorkersMessage) {
    test::TempFolder dir("kst3d");
    test::ScriptedUserPrompts prompts;
    SetPrompts(&prompts);
    MainFrameCore core;
    StatusWindow window;
    core.SetWindow(&window);
    // Two cameras in use (the camera layer's state, as its sources would leave it).
    VideoConfig = kConfigCameras;
    CameraSlotInUse[0] = CameraSlotInUse[1] = 1;
    SimulatedRig rig(2);
    RigFrames frames(rig);
    test::RecordingSounds sounds;
    CVistrel& m = core.ThreeD().Calibration();
    m.SetSounds(&sounds);
    m.SetCalibFrameCount(3);
    m.SetPairwiseCalib(false);
    const int64_t mark = MorvLog::Instance().GetLastIndex();

    const std::string file = dir / "rig.zkl";
    ASSERT_TRUE(core.ThreeD().StartCalibration(file));
    EXPECT_TRUE(core.Timers().IsTimerSet(MainFrameCore::kTimerCalibration));
    EXPECT_TRUE(core.ThreeD().RefusesClose());
    EXPECT_EQ(prompts.messages.back().text, "Cannot exit. Stop calibration first.");
    std::array<int, kSnapshotKinds> shots{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!m.IsCalibrated() && std::chrono::steady_clock::now() < deadline) {
        core.OnTimer(MainFrameCore::kTimerCalibration);
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < kSnapshotKinds; ++k) {
                const SnapshotKind kind = static_cast<SnapshotKind>(k);
                if (!m.HasSnapshotRequest(s, kind)) continue;
                cv::Mat picture;
                ASSERT_TRUE(frames.Frame(s, kind, kind == SnapshotKind::kCamera ? shots[3]++ % 3 : 0, picture));
                m.DeliverCameraFrame(s, picture.data, picture.cols, picture.rows, picture.step[0]);
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        core.PumpMessages();
    }
    ASSERT_TRUE(m.IsCalibrated());
    EXPECT_EQ(window.texts.front(), "R00");
    EXPECT_NE(std::find(window.texts.begin(), window.texts.end(), "B03"), window.texts.end());
    EXPECT_EQ(test::LogMessagesSince(mark, "C202").size(), 1u);
    EXPECT_EQ(test::LogMessagesSince(mark, "C203").size(), 1u);
    EXPECT_TRUE(core.ThreeD().Triangulation().IsCalibrated());
    EXPECT_EQ(m.GetFileName(), file);
    EXPECT_TRUE(std::filesystem::exists(file));
    // The worker leaves a finish and a stop request; each tick serves one, and the loop above may
    // or may not have ticked between the worker's end and its message. Two ticks serve both, and
    // the timer goes with the stop.
    core.OnTimer(MainFrameCore::kTimerCalibration);
    core.OnTimer(MainFrameCore::kTimerCalibration);
    EXPECT_FALSE(core.Timers().IsTimerSet(MainFrameCore::kTimerCalibration));
    EXPECT_FALSE(core.ThreeD().RefusesClose());

    // The property window's load of the file just written.
    EXPECT_EQ(core.ThreeD().LoadCalibrationFile(file).result, zkl::LoadResult::kLoaded);
    EXPECT_TRUE(core.ThreeD().SaveCalibrationFile(dir / "again.zkl"));
    SetPrompts(nullptr);
}

} // namespace
} // namespace kst
