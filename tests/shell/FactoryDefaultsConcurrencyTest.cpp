// Restore Factory Settings while the cameras run and the TDT link sends their packets: the link's
// packet ring goes while the synchronisation thread fills it.
#include <gtest/gtest.h>

#include <string>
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

    MainFrameCore core;
    CameraSetup setup;
    setup.count = 2;
    setup.scene = CameraSceneKind::kLeds;
    std::string error;
    ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
    ASSERT_EQ(core.CameraSide()->ConnectTdt("127.0.0.1", udp.Port()), CTDTSender::kConnected);
    for (int i = 0; i < core.SourceCount(); ++i) {
        RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
    }
    ASSERT_TRUE(core.StartRecording(dir.File("rec"), error)) << error;

    // The first second's tick restores the factory settings, the run goes on afterwards.
    std::atomic<int> restored{0};
    int64_t mark = -1;
    uint64_t packetsBefore = 0;
    core.OnTimerWork(MainFrameCore::kTimerSecond, [&] {
        if (restored.fetch_add(1) == 0) {
            packetsBefore = core.CameraSide()->External().Sender().GetWriteCount();
            mark = MorvLog::Instance().GetLastIndex();
            core.OnRestoreFactorySettings();
        }
    });
    core.StartWindowTimers();
    ASSERT_TRUE(core.RunCameras(2.5, false, nullptr));
    core.StopRecording();
    ASSERT_GE(restored.load(), 1);
    EXPECT_GT(packetsBefore, 0u) << "the link was sending when the defaults came";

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
