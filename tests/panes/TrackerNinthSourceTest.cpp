// Nine simulated cameras: the ninth source has its own tracker pane, presented by the tracking-mode
// command like the other eight, and its window edits the ninth engine only.
#include "TrackerWindowFixture.h"

#include "foundation/MorvLog.h"
#include "panes/CPropPaneTracker.h"
#include "shell/MainFrameCameras.h"
#include "support/FactoryExperimentHost.h"

namespace kst {
namespace {

using namespace tracker_item;

// Stands directly on the plain test base, so it builds its own frame, experiment and cameras.
// ExperimentDb() is reached globally and outlives the fixture, which is why TearDown has to empty
// it again.
class TrackerNinthSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExperimentDb().SetRecordingFolder(data.Path().string() + "/");
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        test::FactoryExperimentHost host;
        NewExperimentRequest r;
        r.name = "Nine";
        r.AddDefaultComments("");
        const int index = CreateExperiment(ExperimentDb(), r, host);
        ASSERT_GE(index, 0);
        ExperimentDb().SetCurExperimentIndex(index);
        ExperimentDb().SetCurrentOverlay(0);
        CameraSetup setup;
        setup.count = 9;
        setup.rate = 30;
        std::string error;
        ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
        ASSERT_EQ(SourceCount, 9);
    }
    void TearDown() override
    {
        // Runs even when SetUp stopped at a failed assertion, so both the frame and its camera
        // side may still be null. Capture is stopped while the frame still exists.
        if (frame && frame->Core().CameraSide() != nullptr) {
            frame->Core().CameraSide()->StopCapture();
        }
        frame.reset();
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order: the prompts stay valid for as long as the scope
    // object that refers to them, and both temporary folders outlive the frame.
    test::TempFolder config{"kst-tracker9-config"};
    test::TempFolder data{"kst-tracker9-data"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(TrackerNinthSourceTest, TheModeCommandPresentsTheNinthTrackerPaneWhoseEditsReachTheNinthEngine)
{
    ASSERT_TRUE(frame->Core().OnTrackingModeCommand(kTrackBody));
    // Source indexes count from 0, so 8 is the ninth source, while the pane title and the log text
    // below say 9.
    ASSERT_TRUE(RunUntil([&] { return TrackerPropertyWindow(8) != nullptr; }));
    auto* pane = dynamic_cast<CPropPaneTracker*>(frame->FindPane(kNinthTrackerPaneId));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetTitle(), QStringLiteral("Tracking 9"));
    CPropWndTracker* wnd = TrackerPropertyWindow(8);
    EXPECT_EQ(wnd->Source(), 8);
    EXPECT_EQ(pane->Window(), wnd);
    EXPECT_EQ(TrackerPropertyWindow(7), dynamic_cast<CPropPaneTracker*>(frame->FindPane(921))->Window());
    EXPECT_TRUE(wnd->Item(kContour, kContour)->IsShown());
    EXPECT_NE(MorvLog::Instance().ToText(true).find("C171 Tracker Properties for source 9 presented"), std::string::npos);

    const int before0 = EngineOf(0)->GetBodyThreshold();
    auto* threshold = dynamic_cast<CKSTCustomSliderItem*>(wnd->Item(kContour, kThreshold));
    ASSERT_NE(threshold, nullptr);
    threshold->Select();
    // The slider control is fetched only after the row is selected, the in-place windows are laid
    // out and events are pumped.
    wnd->Grid().LayoutInplaceWindows();
    Pump();
    ASSERT_NE(threshold->Slider(), nullptr);
    // The new value must differ from source 0's, or an edit that wrongly reached engine 0 would go
    // unnoticed: 40 there gives 41, while 55 gives 40.
    const int wanted = before0 == 40 ? 41 : 40;
    threshold->Slider()->setValue(wanted);
    Pump();
    EXPECT_EQ(EngineOf(8)->GetBodyThreshold(), wanted);
    EXPECT_EQ(EngineOf(0)->GetBodyThreshold(), before0);

    // Closing the pane takes the window out of the table.
    frame->RemovePane(pane);
    // From here on neither pane nor wnd is touched; the check goes by source index alone.
    Pump();
    EXPECT_FALSE(IsTrackerWndOpen(8));
}

} // namespace
} // namespace kst
