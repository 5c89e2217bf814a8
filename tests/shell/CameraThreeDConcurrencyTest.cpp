// The camera configuration's 3D path: with a calibrated 3D system the synchronisation thread feeds
// the 3D metrics frame by frame and fills each TDT packet's 3D points, under the 3D metrics lock,
// while the sender thread sends under the same lock and the user-interface thread changes the
// points' set-up. The race detector watches the three; the datagrams show the 3D part arrived.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "equipment/UdpListener.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/RecorderLink.h"
#include "recording/RecorderWorker.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/SimulatedRig.h"

namespace kst {
namespace {

float FloatAt(const std::vector<uint8_t>& d, size_t at)
{
    const uint32_t bits = (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(CameraThreeDConcurrencyTest, TheSynchronisedFramesCarryTheirThreeDPointsToTheProcessor)
{
    const int poolThreads = cv::getNumThreads();
    cv::setNumThreads(0);
    test::TempFolder dir("kst-cam3d");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    test::UdpListener listener;
    ASSERT_TRUE(listener.IsOpen());
    {
        MainFrameCore core;
        CameraSetup setup;
        setup.count = 2;
        setup.scene = CameraSceneKind::kLeds;
        std::string error;
        ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
        // A calibrated pair of cameras whose three LEDs are mapped on both: three 3D points.
        SimulatedRig rig(2);
        CVistrel& manager = core.ThreeD().Calibration();
        rig.FillCalibration(manager, 10);
        manager.SetCalibrated(true);
        CMetr3D& metr = core.ThreeD().Triangulation();
        ASSERT_TRUE(metr.IsCalibrated());
        core.UpdateMetr3DPoints(0);
        core.UpdateMetr3DPoints(1);
        for (int p = 0; p < 3; ++p) {
            ASSERT_EQ(metr.CountMappingCameras(p), 2) << "point " << p;
        }
        ASSERT_EQ(core.CameraSide()->ConnectTdt("127.0.0.1", listener.Port()), 0);
        for (int i = 0; i < 2; ++i) {
            RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
        }
        ASSERT_TRUE(core.StartRecording(dir.File("rec"), error)) << error;
        // The user-interface thread keeps changing the points' colours and mappings (the same
        // mapping each time, so the layout stays) while the frames go through.
        int rounds = 0;
        core.SetRoundWork([&] {
            core.UpdateMetr3DPoints(rounds++ % 2);
            (void)metr.GetResult(0);
            (void)core.CameraReport();
        });
        ASSERT_TRUE(core.RunCameras(1.0, true, nullptr));
        core.SetRoundWork(nullptr);
        core.StopRecording();
        const CameraRunReport report = core.CameraReport();
        core.CameraSide()->DisconnectTdt();
        // Two sources of three LEDs (8 + 2 x 24 bytes) and three 3D points of 12 bytes.
        EXPECT_EQ(report.tdtPacketLength, 92);
        EXPECT_GT(rounds, 0);
    }
    cv::setNumThreads(poolThreads);

    // Connect word, one packet per synchronised frame, disconnect word.
    std::vector<std::vector<uint8_t>> datagrams;
    while (!listener.IsQuiet()) {
        datagrams.push_back(listener.Receive());
    }
    ASSERT_GE(datagrams.size(), 3u);
    EXPECT_EQ(datagrams.front(), (std::vector<uint8_t>{0x55, 0xAA, 0x02, 0x00}));
    EXPECT_EQ(datagrams.back(), (std::vector<uint8_t>{0x55, 0xAA, 0x03, 0x00}));
    for (size_t k = 1; k + 1 < datagrams.size(); ++k) {
        const std::vector<uint8_t>& d = datagrams[k];
        SCOPED_TRACE("datagram " + std::to_string(k));
        ASSERT_EQ(d.size(), 92u);
        EXPECT_EQ(d[3], (92 - 4) / 4);
        // Each point's x, y, z: a position, or the mark of a point not reconstructed.
        for (size_t at = 56; at < 92; at += 4) {
            EXPECT_TRUE(std::isfinite(FloatAt(d, at))) << at;
        }
    }
}

} // namespace
} // namespace kst
