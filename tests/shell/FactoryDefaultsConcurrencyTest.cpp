// Restore Factory Settings while the cameras run and the TDT link sends their packets: the link's
// packet ring goes while the synchronisation thread fills it.
#include <gtest/gtest.h>

#include <string>

#include <opencv2/core/utility.hpp>
#include <vector>

#include "engine/SourceEngine.h"
#include "equipment/CExtSender.h"
#include "equipment/CTDTSender.h"
#include "equipment/UdpListener.h"
#include "recording/RecorderWorker.h"
#include "recording/SourceControl.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

TEST(FactoryDefaultsConcurrencyTest, RestoringWhileTheTdtLinkSendsClosesTheLinkOnce)
{
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    test::UdpListener udp;
    ASSERT_TRUE(udp.IsOpen());
    test::TempFolder dir("kst-factory-tdt");

    // The link and its ring are what this is about: the tracker's parallel loops run on the calling
    // frame thread (the library's own pool is out of the race detector's sight).
    const int poolThreads = cv::getNumThreads();
    cv::setNumThreads(0);
    struct PoolBack {
        int n;
        ~PoolBack() { cv::setNumThreads(n); }
    } poolBack{poolThreads};
    MainFrameCore core;
    CameraSetup setup;
    // Two sources: clearing each one's items takes every source's lock, so the order of the locks
    // across sources is part of what is checked.
    setup.count = 2;
    setup.scene = CameraSceneKind::kLeds;
    std::string error;
    ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
    ASSERT_EQ(core.CameraSide()->ConnectTdt("127.0.0.1", udp.Port()), CTDTSender::kConnected);
    for (int i = 0; i < core.SourceCount(); ++i) {
        RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
    }
    ASSERT_TRUE(core.StartRecording(dir.File("rec"), error)) << error;

    // The first second's tick after the link has sent restores the factory settings; the camera
    // goes on running afterwards.
    bool restored = false;
    int64_t mark = -1;
    core.OnTimerWork(MainFrameCore::kTimerSecond, [&] {
        if (!restored && core.CameraSide()->External().Sender().GetWriteCount() > 0) {
            restored = true;
            mark = MorvLog::Instance().GetLastIndex();
            core.OnRestoreFactorySettings();
        }
    });
    core.StartWindowTimers();
    ASSERT_TRUE(core.RunCameras(4.0, false, nullptr));
    core.StopRecording();
    ASSERT_TRUE(restored) << "the link never sent";

    const std::vector<std::string> lines = test::LogLinesSince(mark);
    int disconnected = 0;
    for (const std::string& l : lines) {
        disconnected += l.rfind("C213 Disconnected from 127.0.0.1 ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(test::CountLines(lines, "C107 Factory default settings loaded"), 1);
    CTDTSender& sender = core.CameraSide()->External().Sender();
    EXPECT_FALSE(sender.IsConnected());
    EXPECT_EQ(sender.GetAddress(), "0.0.0.0");
    EXPECT_EQ(sender.GetNetBiosName(), "127.0.0.1") << "the computer's name stays";
    EXPECT_EQ(core.Control().GetTrackingMode(), 0);
    EXPECT_TRUE(core.CurrentSettingsPath().empty());
    EXPECT_EQ(ExperimentDb().GetCurExperimentIndex(), -1);
    // The closing datagram went out; nothing after it.
    std::vector<uint8_t> last;
    for (std::vector<uint8_t> d = udp.Receive(); !d.empty(); d = udp.Receive()) {
        last = d;
    }
    ASSERT_FALSE(last.empty());
}

} // namespace
} // namespace kst
