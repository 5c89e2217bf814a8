// Cameras switched off and on, and the tracking mode set, on the user-interface thread while the
// synchronisation thread reads which cameras are in use and the 3D step reads source 1's mode.
// The race detector watches both; the recordings after the switching show that the thread lines
// up exactly the cameras in use.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <string>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/RecorderLink.h"
#include "recording/RecorderWorker.h"
#include "equipment/UdpListener.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/SimulatedRig.h"

namespace kst {
namespace {

class CameraSwitchConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        poolThreads_ = cv::getNumThreads();
        cv::setNumThreads(0);
    }
    void TearDown() override { cv::setNumThreads(poolThreads_); }

    void OpenLedCameras(int count)
    {
        CameraSetup setup;
        setup.count = count;
        setup.scene = CameraSceneKind::kLeds;
        std::string error;
        ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
        for (int i = 0; i < count; ++i) {
            RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
        }
    }

    // Records for a moment with the TDT link up; the frames the synchronisation thread lined up.
    uint64_t SynchronisedInARecording(const std::string& folder)
    {
        const uint64_t before = core.CameraReport().synchronised;
        std::string error;
        EXPECT_TRUE(core.StartRecording(folder, error)) << error;
        EXPECT_TRUE(core.RunCameras(0.4, true, nullptr));
        core.StopRecording();
        return core.CameraReport().synchronised - before;
    }

    test::TempFolder dir{"kst-camswitch"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    test::UdpListener listener;
    MainFrameCore core;
    int poolThreads_ = 0;
};

TEST_F(CameraSwitchConcurrencyTest, CamerasSwitchedWhileTheSynchronisationThreadRunsAreWaitedForExactlyWhileInUse)
{
    OpenLedCameras(3);
    ASSERT_TRUE(listener.IsOpen());
    ASSERT_EQ(core.CameraSide()->ConnectTdt("127.0.0.1", listener.Port()), 0);
    int switches = 0;
    core.SetRoundWork([&] {
        if (core.ToggleCameraSource(2)) {
            ++switches;
        }
    });
    ASSERT_TRUE(core.RunCameras(0.5, true, nullptr));
    core.SetRoundWork(nullptr);
    EXPECT_GT(switches, 1);
    if (CameraSlotInUse[2] == 0) {
        ASSERT_TRUE(core.ToggleCameraSource(2));
    }

    // Camera 3 off: the thread lines up cameras 1 and 2 without waiting for it.
    ASSERT_TRUE(core.ToggleCameraSource(2));
    ASSERT_EQ(ActiveCameraCount.load(), 2);
    EXPECT_GT(SynchronisedInARecording(dir.File("off")), 0u);
    // Back on: all three again.
    ASSERT_TRUE(core.ToggleCameraSource(2));
    EXPECT_GT(SynchronisedInARecording(dir.File("on")), 0u);
    EXPECT_GT(core.CameraReport().cameras[2].delivered, 0u);
    core.CameraSide()->DisconnectTdt();
}

TEST_F(CameraSwitchConcurrencyTest, TheThreeDStepTakesTheTrackingModeSetUnderTheEngineLock)
{
    OpenLedCameras(2);
    SimulatedRig rig(2);
    CVistrel& manager = core.ThreeD().Calibration();
    rig.FillCalibration(manager, 10);
    manager.SetCalibrated(true);
    ASSERT_TRUE(core.ThreeD().Triangulation().IsCalibrated());
    int rounds = 0;
    core.SetRoundWork([&] {
        // As the tracking-mode command sets it: under the engine lock, while the 3D step reads it.
        SourceEngine& e = *core.Engine(0);
        platform::ScopedLock g(e.Lock());
        e.SetTrackingMode(rounds++ % 2 == 0 ? kTrackMarkersExt : kTrackLEDs);
    });
    ASSERT_TRUE(core.RunCameras(0.5, true, nullptr));
    core.SetRoundWork(nullptr);
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(core.Engine(0)->GetPublishedTrackingMode(), rounds % 2 == 0 ? kTrackLEDs : kTrackMarkersExt);
}

} // namespace
} // namespace kst
