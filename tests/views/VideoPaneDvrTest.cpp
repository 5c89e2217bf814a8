// The DVR buttons of a camera source's video pane, clicked on its toolbar in the real main window.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/SourceSlots.h"
#include "foundation/MorvLog.h"
#include "equipment/SyncOutputTable.h"
#include "foundation/StartStopConditions.h"
#include "recording/SourceControl.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCameras.h"
#include "shell/RecordedFrames.h"
#include "views/VideoRenderTarget.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

class VideoPaneDvrTest : public VideoViewFixture {
protected:
    void SetUp() override
    {
        saved = GlobalStartStopConditions();
        GlobalStartStopConditions().Init();
        VideoViewFixture::SetUp();
        experiment = std::make_unique<test::SelectedExperiment>(frame->Core());
    }
    void TearDown() override
    {
        if (frame && frame->Core().CameraSide() != nullptr) {
            frame->Core().CameraSide()->StopCapture();
        }
        VideoViewFixture::TearDown();
        experiment.reset();
        GlobalStartStopConditions() = saved;
    }
    // One simulated camera delivering frames, its video pane shown.
    void OpenCamera()
    {
        CameraSetup setup;
        setup.count = 1;
        setup.rate = 30;
        std::string error;
        ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
        ASSERT_EQ(VideoConfig, kConfigCameras);
        view = ShowVideoView(0);
        ASSERT_NE(view, nullptr);
        pane = dynamic_cast<CVideoPane*>(frame->FindPane(FamilyPaneIds(SourceFamily::Video)[0]));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(frame->Core().CameraSide()->StartCapture(600.0, false));
        frame->UpdateCommandUI();
    }
    QAction* Button(int id) const { return pane->Action(id); }
    // A click on the button as the user gives it; false when the button is not there to click.
    bool Click(int id)
    {
        QAction* a = Button(id);
        QWidget* button = a != nullptr ? pane->Toolbar()->widgetForAction(a) : nullptr;
        if (button == nullptr || !button->isVisible() || !a->isEnabled()) {
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    bool WaitEnabled(int id, bool enabled)
    {
        return RunUntil([&] {
            frame->UpdateCommandUI();
            return Button(id) != nullptr && Button(id)->isEnabled() == enabled;
        });
    }
    // Waits for the camera to deliver n more frames.
    bool Frames(uint64_t n)
    {
        SourceEngine* e = frame->Core().Engine(0);
        const uint64_t from = e->GetFrameCounter();
        return RunUntil([&] { return e->GetFrameCounter() >= from + n; });
    }
    std::vector<std::string> Avis() const
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(experiment->Folder(), ec)) {
            std::string ext = f.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (ext == ".avi") {
                out.push_back(f.path().string());
            }
        }
        return out;
    }

    StartStopConditions saved;
    std::unique_ptr<test::SelectedExperiment> experiment;
    CVideoView* view = nullptr;
    CVideoPane* pane = nullptr;
};

// In the file configuration the pane's DVR toolbar is hidden; the camera configuration shows Record,
// Pause and Stop with their tips, Arm hidden by the shared rule, and only Record enabled while idle.
TEST_F(VideoPaneDvrTest, TheToolbarShowsTheSourcesButtonsInTheCameraConfigurationOnly)
{
    OpenDemo();
    CVideoView* fileView = ShowVideoView(0);
    ASSERT_NE(fileView, nullptr);
    auto* filePane = dynamic_cast<CVideoPane*>(frame->FindPane(FamilyPaneIds(SourceFamily::Video)[0]));
    ASSERT_NE(filePane, nullptr);
    ASSERT_NE(filePane->Toolbar(), nullptr);
    frame->UpdateCommandUI();
    EXPECT_FALSE(filePane->Toolbar()->isVisible());

    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    ASSERT_TRUE(RunUntil([&] {
        frame->UpdateCommandUI();
        return pane->Toolbar()->isVisible();
    }));
    const struct {
        int id;
        const char* text;
        const char* tip;
        bool visible, enabled;
    } buttons[] = {
        {cmd::kViewArm, "Arm", "Automatically start recording on external signal", false, false},
        {cmd::kViewRecord, "Record", "Manually start recording", true, true},
        {cmd::kViewPause, "Pause", "Pause or resume recording", true, false},
        {cmd::kViewStop, "Stop", "Stop recording", true, false},
    };
    std::vector<int> order;
    for (QAction* a : pane->Toolbar()->actions()) {
        order.push_back(a->data().toInt());
    }
    EXPECT_EQ(order, (std::vector<int>{cmd::kViewArm, cmd::kViewRecord, cmd::kViewPause, cmd::kViewStop}));
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.text);
        QAction* a = Button(b.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromLatin1(b.text));
        EXPECT_EQ(a->toolTip(), QString::fromLatin1(b.tip));
        EXPECT_EQ(a->isVisible(), b.visible);
        EXPECT_EQ(a->isEnabled(), b.enabled);
    }
    // The screenshot once the buttons are laid out and the camera's picture is shown.
    QWidget* record = pane->Toolbar()->widgetForAction(Button(cmd::kViewRecord));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(RunUntil([&] {
        return record->isVisible() && record->width() > 10 && view->RenderTarget()->PresentCount() > 2;
    }));
    SaveScreenshot(*pane->DockingPane(), QStringLiteral("video_pane_dvr_toolbar.png"));
}

// Record, Pause, Pause again and Stop on the pane record the camera's frames into a session of the
// experiment without the paused ones, logged as local pauses; the selected shape is let go when the
// recording starts.
TEST_F(VideoPaneDvrTest, RecordPauseResumeAndStopRecordTheSourceWithoutThePausedFrames)
{
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    KST_Arena* arena = frame->Core().Engine(0)->LiveArena();
    ASSERT_NE(arena, nullptr);
    // A circle drawn and selected on the view.
    view->SetArenaMode(true);
    view->SetTool(1);
    const auto at = [&](int x, int y) {
        return QPoint(static_cast<int>(x * view->ScaleX()) + 1, static_cast<int>(y * view->ScaleY()) + 1);
    };
    QTest::mouseClick(view, Qt::LeftButton, {}, at(200, 200));
    ASSERT_EQ(arena->ShapeCount(), 1);
    ASSERT_TRUE(RunUntil([] { return !ExperimentDb().IsJobRunning(); }));
    QTest::mouseClick(view, Qt::LeftButton, {}, at(200, 200));
    ASSERT_EQ(view->Edit().arenaShape, 0);
    ASSERT_TRUE(arena->ShapeAt(0)->selected);

    const int64_t mark = MorvLog::Instance().GetLastIndex();
    ASSERT_TRUE(WaitEnabled(cmd::kViewRecord, true));
    ASSERT_TRUE(Click(cmd::kViewRecord));
    SourceControl& control = frame->Core().Control();
    ASSERT_TRUE(RunUntil([&] { return control.IsSourceRecording(0); })) << (prompts.messages.empty() ? "" : prompts.messages[0].text);
    EXPECT_EQ(view->Edit().arenaShape, -1) << "the recording let the shape go";
    EXPECT_FALSE(arena->ShapeAt(0)->selected);
    ASSERT_TRUE(WaitEnabled(cmd::kViewPause, true));
    EXPECT_TRUE(WaitEnabled(cmd::kViewStop, true));
    EXPECT_FALSE(Button(cmd::kViewRecord)->isEnabled()) << "the source records already";

    ASSERT_TRUE(Frames(15));
    ASSERT_TRUE(Click(cmd::kViewPause));
    ASSERT_TRUE(Frames(15));
    ASSERT_TRUE(Click(cmd::kViewPause));
    ASSERT_TRUE(Frames(15));
    EXPECT_NE(SyncOutputs().Get(0).recording, 0) << "the camera's sync line carries the recording";
    SourceEngine* engine = frame->Core().Engine(0);
    {
        // A DVR request drawn on the video is still pending when the source stops.
        platform::ScopedLock g(engine->Lock());
        engine->SetDvrRequestPending(true);
    }
    ASSERT_TRUE(Click(cmd::kViewStop));
    ASSERT_TRUE(RunUntil([&] { return !control.IsAnySourceRecording() && !frame->Core().IsRecording(); }));
    EXPECT_EQ(SyncOutputs().Get(0).recording, 0) << "the source's own Stop ends its sync line's recording level";
    {
        platform::ScopedLock g(engine->Lock());
        EXPECT_FALSE(engine->dvrRequest.pending) << "no DVR request outlives the stop";
    }

    const std::vector<std::string> lines = test::LogLinesSince(mark);
    const auto logged = [&](const std::string& prefix, const std::string& suffix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(prefix, 0) == 0 && l.size() >= suffix.size() &&
                   l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
    };
    EXPECT_EQ(logged("C143 Recording \"", "\" paused locally"), 1);
    EXPECT_EQ(logged("C144 Recording \"", "\" resumed locally"), 1);

    const std::vector<std::string> avis = Avis();
    ASSERT_EQ(avis.size(), 1u);
    const std::vector<int> numbers = test::RecordedFrameNumbers(avis[0]);
    ASSERT_GE(numbers.size(), 30u);
    int gaps = 0;
    for (size_t i = 1; i < numbers.size(); ++i) {
        ASSERT_GT(numbers[i], numbers[i - 1]);
        gaps += numbers[i] - numbers[i - 1] > 1 ? 1 : 0;
    }
    EXPECT_EQ(gaps, 1) << "one pause leaves one hole of at least the paused frames";
    EXPECT_TRUE(WaitEnabled(cmd::kViewRecord, true)) << "the source can record again";
    EXPECT_FALSE(Button(cmd::kViewStop)->isEnabled());
}

// Record while a polygon is being drawn on the view is refused with C905 and records nothing.
TEST_F(VideoPaneDvrTest, RecordWithAPolygonInProgressShowsC905AndStartsNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    view->SetArenaMode(true);
    view->SetTool(4);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(120, 40));
    ASSERT_TRUE(view->IsArenaEditActive());
    ASSERT_TRUE(WaitEnabled(cmd::kViewRecord, true));
    prompts.messages.clear();
    ASSERT_TRUE(Click(cmd::kViewRecord));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C905 Can not start recording before arena definition is finished");
    EXPECT_FALSE(frame->Core().Control().IsAnySourceRecording());
    EXPECT_FALSE(frame->Core().IsRecording());
    EXPECT_TRUE(Avis().empty());
}

} // namespace
} // namespace kst
