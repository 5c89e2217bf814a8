// The track view through the sessions pane's trajectory button of the real main window.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QToolBar>

#include "engine/SourceSlots.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "recording/SourceControl.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCameras.h"
#include "views/CSingleTrackView.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

// Drives the main window from VideoViewFixture and checks the single track view by its geometry,
// its paint count and the C228 lines in the log. A typical test makes a session current, fetches
// the toolbar button, clicks it and waits until CSingleTrackView::Current() is visible. The log
// and the current session index are global, so log counts are taken relative to a mark read before
// the action, and TearDown puts the index back to -1. Enabled must be asked again after a state
// change, because it brings the command states up to date before it reads the button.
class TrackViewTest : public VideoViewFixture {
protected:
    // Counts the C228 entries with an index above mark, so a mark taken with GetLastIndex() leaves
    // out what was logged earlier. A wrong text fails the test through EXPECT_EQ but is still
    // counted.
    int C228Since(int64_t mark) const
    {
        int n = 0;
        for (int64_t i = mark + 1; i <= MorvLog::Instance().GetLastIndex(); ++i) {
            if (MorvLog::Instance().GetCode(i) == "C228") {
                EXPECT_EQ(MorvLog::Instance().GetMessage(i), "Single track  view presented");
                ++n;
            }
        }
        return n;
    }
    void TearDown() override
    {
        // The window goes first, while the experiment and its session still exist; the experiment
        // is released last. The reset does nothing in a test that never made one.
        VideoViewFixture::TearDown();
        ExperimentDb().SetCurSessionIndex(-1);
        experiment.reset();
    }
    // An experiment with one session, that session current (as a click on its row makes it).
    void CurrentSession()
    {
        experiment = std::make_unique<test::SelectedExperiment>(frame->Core());
        KST_Experiment* e = ExperimentDb().CurrentExperiment();
        // ASSERT_NE leaves just this helper, not the test that called it, which is why callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(e, nullptr);
        e->sessions.push_back(std::make_unique<KST_Trial>());
        ExperimentDb().SetCurSessionIndex(0);
    }
    // The button's state once the window's command states were brought up to date.
    bool Enabled(QAction* button)
    {
        frame->UpdateCommandUI();
        return button->isEnabled();
    }
    // A click on the sessions pane's button as the user gives it.
    void Click(QAction* button)
    {
        CMorvPane* sessions = frame->FindPane(cmd::kPaneSessions);
        // The click goes to the widget the toolbar made for the action, so the button's enabled
        // state takes part as it does for a user. A missing pane or toolbar gives null and fails
        // the assertion below.
        QWidget* w = sessions != nullptr && sessions->Toolbar() != nullptr ? sessions->Toolbar()->widgetForAction(button)
                                                                             : nullptr;
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // Presents the sessions pane, then polls until its action exists. The result is null if the
    // wait runs out, so callers assert on it before use.
    QAction* TrajectoryButton()
    {
        frame->PresentPane(cmd::kPaneSessions);
        CMorvPane* sessions = frame->FindPane(cmd::kPaneSessions);
        QAction* a = nullptr;
        RunUntil([&] {
            a = sessions != nullptr ? sessions->Action(33300) : nullptr;
            return a != nullptr;
        });
        return a;
    }

    // Null until CurrentSession makes it. Held by the fixture so that TearDown can release it
    // after the window.
    std::unique_ptr<test::SelectedExperiment> experiment;
};

TEST_F(TrackViewTest, TheTrajectoryButtonPresentsTheTrackViewForTheFirstSourcesFrameAndLogsEachTime)
{
    OpenDemo();
    frame->Core().OnStopFile();
    SourceEngine* e = frame->Core().Engine(0);
    ASSERT_NE(e, nullptr);
    const int w = e->GetFrameWidth(), h = e->GetFrameHeight();
    ASSERT_NO_FATAL_FAILURE(CurrentSession());
    QAction* button = TrajectoryButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("View trajectory for one session"));
    ASSERT_TRUE(Enabled(button));

    // Read once before the first click and kept for the whole test, so the counts add up: 1 after
    // the first click, 2 after the second.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    Click(button);
    ASSERT_TRUE(RunUntil([] { return CSingleTrackView::Current() != nullptr && CSingleTrackView::Current()->isVisible(); }));
    CMorvPane* pane = frame->FindPane(cmd::kPaneSingleTrack);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetTitle(), QStringLiteral("Track View"));
    CSingleTrackView* view = CSingleTrackView::Current();
    // Four bytes a pixel. The cast comes first so that the whole product is computed as size_t
    // rather than int.
    EXPECT_EQ(view->ByteSize(), static_cast<size_t>(w) * h * 4);
    EXPECT_EQ(view->TrackWidth(), w);
    EXPECT_EQ(view->TrackHeight(), h);
    EXPECT_FALSE(view->HasTrackImage());
    EXPECT_EQ(view->TrackIndex(), -1);
    EXPECT_FALSE(view->Flag());
    EXPECT_EQ(C228Since(mark), 1);
    // Nothing is drawn into the off-screen buffer: the face is black.
    const QImage face = view->grab().toImage();
    EXPECT_EQ(face.pixelColor(face.width() / 2, face.height() / 2), QColor(0, 0, 0));

    // Presented again: the same pane, given the first source's geometry again, logged again.
    view->Reset();
    // With the size known to be zero, the full size found after the next click can only have been
    // set again by that click.
    ASSERT_EQ(view->ByteSize(), 0u);
    // Read before the click, so that a repaint made during the click itself also satisfies the
    // wait below.
    const int paints = view->Paints();
    Click(button);
    EXPECT_EQ(frame->FindPane(cmd::kPaneSingleTrack), pane);
    EXPECT_EQ(CSingleTrackView::Current(), view);
    EXPECT_EQ(view->ByteSize(), static_cast<size_t>(w) * h * 4);
    EXPECT_EQ(view->TrackWidth(), w);
    EXPECT_EQ(C228Since(mark), 2);
    EXPECT_TRUE(RunUntil([&] { return view->Paints() > paints; })) << "repainted";
    // Resizing repaints the whole view.
    const int beforeResize = view->Paints();
    // Floated first so that the pane's size is its own and not dictated by the main window's dock
    // layout.
    pane->DockingPane()->setFloating(true);
    pane->DockingPane()->resize(pane->DockingPane()->width() + 40, pane->DockingPane()->height() + 30);
    EXPECT_TRUE(RunUntil([&] { return view->Paints() > beforeResize; }));
}

// Offered for a current session of the current experiment; with cameras not while they are armed.
// A click on the disabled button presents nothing.
TEST_F(TrackViewTest, TheTrajectoryButtonIsEnabledForACurrentSessionAndNotWhileTheCamerasAreArmed)
{
    QAction* button = TrajectoryButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(Enabled(button)) << "no experiment";
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    Click(button);
    // Nothing is expected to happen, so there is no condition to wait for; pending events are run
    // instead, to let a wrongly presented pane show up before the checks.
    QApplication::processEvents();
    EXPECT_EQ(C228Since(mark), 0);
    EXPECT_EQ(frame->FindPane(cmd::kPaneSingleTrack), nullptr);

    ASSERT_NO_FATAL_FAILURE(CurrentSession());
    EXPECT_TRUE(Enabled(button));
    ExperimentDb().SetCurSessionIndex(-1);
    EXPECT_FALSE(Enabled(button)) << "no session current";
    // The experiment holds one session, so 0 is its last valid index and 1 is the first one past
    // the end.
    ExperimentDb().SetCurSessionIndex(1);
    EXPECT_FALSE(Enabled(button)) << "past the experiment's sessions";
    ExperimentDb().SetCurSessionIndex(0);
    EXPECT_TRUE(Enabled(button));

    CameraSetup setup;
    std::string error;
    ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
    ASSERT_EQ(VideoConfig, kConfigCameras);
    EXPECT_TRUE(Enabled(button));
    frame->Core().Control().SetArmed(true);
    EXPECT_FALSE(Enabled(button)) << "armed";
    frame->Core().Control().SetArmed(false);
    EXPECT_TRUE(Enabled(button));
    Click(button);
    // The mark dates from before the click on the disabled button, so a total of 1 also shows that
    // the earlier click logged nothing late.
    EXPECT_EQ(C228Since(mark), 1);
}

// Settings applied repaint the open track view; another experiment gives it the first source's
// frame geometry again and repaints it.
TEST_F(TrackViewTest, ASettingsLoadRepaintsTheTrackViewAndAnotherExperimentGivesItTheFirstSourcesFrame)
{
    OpenDemo();
    frame->Core().OnStopFile();
    SourceEngine* e = frame->Core().Engine(0);
    ASSERT_NE(e, nullptr);
    const int w = e->GetFrameWidth(), h = e->GetFrameHeight();
    ASSERT_NO_FATAL_FAILURE(CurrentSession());
    frame->PresentPane(cmd::kPaneSingleTrack);
    ASSERT_TRUE(RunUntil([] { return CSingleTrackView::Current() != nullptr && CSingleTrackView::Current()->isVisible(); }));
    CSingleTrackView* view = CSingleTrackView::Current();
    // The first paint must be over before the count is read; otherwise it could pass for the
    // repaint that the settings load has to cause.
    ASSERT_TRUE(RunUntil([&] { return view->Paints() > 0; }));

    int paints = view->Paints();
    ASSERT_TRUE(frame->Core().LoadSettingsFile(experiment->OverlayPath(), false));
    EXPECT_TRUE(RunUntil([&] { return view->Paints() > paints; })) << "repainted after the settings load";
    const QImage face = view->grab().toImage();
    EXPECT_EQ(face.pixelColor(face.width() / 2, face.height() / 2), QColor(0, 0, 0));

    view->Reset();
    ASSERT_EQ(view->ByteSize(), 0u);
    // Runs what is still queued, such as a paint asked for by Reset, so that it falls before the
    // new count and is not taken for the experiment's repaint.
    QApplication::processEvents();
    paints = view->Paints();
    frame->Core().SelectExperiment(experiment->Index());
    // Checked straight after the call without a wait: the geometry has to be set by the time
    // SelectExperiment returns, while the repaint may follow later.
    EXPECT_EQ(view->TrackWidth(), w);
    EXPECT_EQ(view->TrackHeight(), h);
    EXPECT_EQ(view->ByteSize(), static_cast<size_t>(w) * h * 4);
    EXPECT_TRUE(RunUntil([&] { return view->Paints() > paints; })) << "repainted for the experiment";
}

TEST_F(TrackViewTest, ResettingAViewWithoutATrackOnlyClearsItsIndexAndFlag)
{
    CSingleTrackView view;
    // The size matches the geometry at four bytes a pixel: 640 * 480 * 4 = 1228800. ClearTrack
    // must leave both as they are, unlike Reset, after which the tests above find a size of 0.
    view.SetTrackImageSize(1228800, 640, 480);
    view.ClearTrack();
    EXPECT_EQ(view.TrackIndex(), -1);
    EXPECT_FALSE(view.Flag());
    EXPECT_FALSE(view.HasTrackImage());
    EXPECT_EQ(view.ByteSize(), 1228800u);
    EXPECT_EQ(view.TrackWidth(), 640);
}

} // namespace
} // namespace kst
