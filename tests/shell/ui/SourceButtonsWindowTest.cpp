// The File toolbar's source buttons in the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include <set>

#include "engine/EngineServices.h"
#include "engine/SourceSlots.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "shell/MainFrameCameras.h"
#include "foundation/MorvLog.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/ui/CommandWindowFixture.h"
#include "foundation/ui/PropertyGrid.h"
#include "threed/ui/CPropWndVistrel.h"

namespace kst {
namespace {

using SourceButtonsWindowTest = test::CommandWindowTest;

// Walks the File 1 refusal first, then File 2 through a full on and off cycle with the same
// command, checking both the slot flags and the log.
TEST_F(SourceButtonsWindowTest, FileButtonsOnTheFileToolbarSwitchTheirSource)
{
    QToolBar* bar = frame->Toolbar(QStringLiteral("File"));
    ASSERT_NE(bar, nullptr);
    // File button ids are consecutive and count slots from zero, while captions and log lines
    // count from one: kFileButtonFirst + 1 is "Video File 2" and FileSlotInUse[1].
    QAction* file2 = frame->CommandAction(cmd::kFileButtonFirst + 1);
    ASSERT_NE(file2, nullptr);
    EXPECT_TRUE(bar->actions().contains(file2));
    EXPECT_EQ(file2->text(), QStringLiteral("Video File 2"));
    EXPECT_EQ(frame->CommandAction(cmd::kPhotoDevice)->text(), QStringLiteral("Photo Device"));

    // File 1 plays the behavioural video: its button only warns.
    Choose(cmd::kFileButtonFirst);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Behavioral video file source (File 1) cannot be deactivated.");
    EXPECT_EQ(FileSlotInUse[0], 1);

    // Marked after the File 1 press, so the lines counted below come from the two File 2 presses
    // only.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    Choose(cmd::kFileButtonFirst + 1);
    EXPECT_EQ(FileSlotInUse[1], 1);
    Choose(cmd::kFileButtonFirst + 1);
    EXPECT_EQ(FileSlotInUse[1], 0);
    const std::vector<std::string> lines = test::LogLinesSince(mark);
    EXPECT_EQ(test::CountLines(lines, "C188 File 2 activated"), 1);
    EXPECT_EQ(test::CountLines(lines, "C189 File 2 closed"), 1);
}

TEST_F(SourceButtonsWindowTest, ThePhotoDeviceButtonSwitchesItsCameraAndStartsThePhotometryGraphAgain)
{
    // The camera layer reports the photometry device at the second camera.
    struct Auxiliary {
        // The initialiser runs before the constructor body, so this keeps the previous hook; the
        // destructor puts it back even when an ASSERT leaves the test early, as Services() is
        // shared with other tests.
        std::function<bool(int)> saved = Services().isAuxiliaryCamera;
        Auxiliary() { Services().isAuxiliaryCamera = [](int source) { return source == 1; }; }
        ~Auxiliary() { Services().isAuxiliaryCamera = saved; }
    } auxiliary;
    CameraSetup setup;
    setup.count = 2;
    std::string error;
    ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
    frame->PresentPane(CPhotoGraphPane::kTypeId);
    ASSERT_TRUE(test::RunUntil([] { return CPhotoGraphView::Current() != nullptr; }));
    // Bound only after the wait above, since Current() may be null until then. Both passes below
    // use this reference, so the view must outlive them.
    KST_PhotoPlot& plot = CPhotoGraphView::Current()->Plot();

    // The order matters: the opened camera is in use, so the first press stops it and the second
    // starts it again.
    for (const char* line : {"C197 Camera 2 stopped", "C196 Camera 2 started"}) {
        SCOPED_TRACE(line);
        // A graph left computing, with results, scrolled away from the start.
        CPhotoGraphView::Current()->SetComputing(true);
        CPhotoGraphView::Current()->SetResultsReady(true);
        // Starts well away from zero, so the minimum of 0.0 checked below can only come from the
        // press.
        plot.SetXRange(40000.0, 48000.0, true);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        const uint8_t before = CameraSlotInUse[1];
        Choose(cmd::kPhotoDevice);
        EXPECT_NE(CameraSlotInUse[1], before);
        EXPECT_EQ(test::CountLines(test::LogLinesSince(mark), line), 1);
        // No fibre zones on the photometry camera yet: nothing to compute.
        EXPECT_FALSE(plot.IsComputing());
        EXPECT_FALSE(plot.AreResultsReady());
        EXPECT_EQ(plot.XAxis().minimum, 0.0);
    }
}

TEST_F(SourceButtonsWindowTest, ACameraButtonTakesItsCameraOutOfTheThreeDWindowAndBringsItBack)
{
    CameraSetup setup;
    setup.count = 3;
    std::string error;
    ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
    frame->PresentPane(cmd::kPane3DProperties);
    ASSERT_TRUE(test::RunUntil([] { return VistrelPropertyWindow() != nullptr; }));
    // The "Camera is on the" rows, one per camera in use.
    constexpr int kSideRow = 1523;
    // Looks the row up afresh on each call, because rows come and go with their cameras. It needs
    // the property window to exist, hence the wait before it.
    auto side = [](int camera) { return VistrelPropertyWindow()->Item(kSideRow, camera); };
    ASSERT_NE(side(2), nullptr);
    Choose(cmd::kCameraButtonFirst + 2);
    EXPECT_EQ(side(2), nullptr);
    // Camera 2 keeps its row, which shows that the press removed one camera's row and did not
    // empty the grid.
    EXPECT_NE(side(1), nullptr);
    Choose(cmd::kCameraButtonFirst + 2);
    ASSERT_NE(side(2), nullptr);
    EXPECT_EQ(side(2)->Caption(), QStringLiteral("Camera 3"));
}

TEST_F(SourceButtonsWindowTest, AnOpenedExperimentShowsAVideoViewForEachSourceInUseAndNoOther)
{
    const std::string second = media.File("second.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, second, error)) << error;
    ASSERT_TRUE(frame->Core().OpenFileInSource(1, second, error)) << error;
    const FamilyIds& views = FamilyPaneIds(SourceFamily::Video);
    auto open = [&](int source) {
        std::set<int> panes;
        frame->CollectPanes(panes);
        return panes.count(views[static_cast<size_t>(source)]) != 0;
    };
    // Closed beforehand, so that finding it open later proves the selection opened it.
    frame->ClosePane(views[1]);
    ASSERT_FALSE(open(1));
    test::SelectedExperiment experiment(frame->Core());
    // A row of the experiments view clicked.
    auto select = [&] {
        // Deselecting first makes the message a real change of selection, also on the second call,
        // when the experiment is already selected. A failing ASSERT in here leaves only the
        // lambda, not the test.
        frame->Core().SelectExperiment(-1);
        frame->Core().HandleMessage({frame_msg::kSelectExperiment, 0, experiment.Index()});
        ASSERT_EQ(ExperimentDb().GetCurExperimentIndex(), experiment.Index());
    };
    select();
    EXPECT_TRUE(open(0));
    EXPECT_TRUE(open(1));
    // File 2 switched off: the experiment opened again leaves it without a view.
    Choose(cmd::kFileButtonFirst + 1);
    ASSERT_EQ(FileSlotInUse[1], 0);
    select();
    EXPECT_TRUE(open(0));
    // The first selection had opened this view, so it must have been closed since, by the button
    // or by selecting again.
    EXPECT_FALSE(open(1));
}

} // namespace
} // namespace kst
