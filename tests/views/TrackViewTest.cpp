// The track view through the sessions pane's trajectory button of the real main window.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "foundation/MorvLog.h"
#include "views/CSingleTrackView.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

class TrackViewTest : public VideoViewFixture {
protected:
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
};

TEST_F(TrackViewTest, TheTrajectoryButtonPresentsTheTrackViewForTheFirstSourcesFrameAndLogsEachTime)
{
    OpenDemo();
    frame->Core().OnStopFile();
    SourceEngine* e = frame->Core().Engine(0);
    ASSERT_NE(e, nullptr);
    const int w = e->GetFrameWidth(), h = e->GetFrameHeight();
    QAction* button = TrajectoryButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("View trajectory for one session"));

    const int64_t mark = MorvLog::Instance().GetLastIndex();
    button->trigger();
    ASSERT_TRUE(RunUntil([] { return CSingleTrackView::Current() != nullptr && CSingleTrackView::Current()->isVisible(); }));
    CMorvPane* pane = frame->FindPane(cmd::kPaneSingleTrack);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetTitle(), QStringLiteral("Track View"));
    CSingleTrackView* view = CSingleTrackView::Current();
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
    ASSERT_EQ(view->ByteSize(), 0u);
    const int paints = view->Paints();
    button->trigger();
    EXPECT_EQ(frame->FindPane(cmd::kPaneSingleTrack), pane);
    EXPECT_EQ(CSingleTrackView::Current(), view);
    EXPECT_EQ(view->ByteSize(), static_cast<size_t>(w) * h * 4);
    EXPECT_EQ(view->TrackWidth(), w);
    EXPECT_EQ(C228Since(mark), 2);
    EXPECT_TRUE(RunUntil([&] { return view->Paints() > paints; })) << "repainted";
    // Resizing repaints the whole view.
    const int beforeResize = view->Paints();
    pane->DockingPane()->setFloating(true);
    pane->DockingPane()->resize(pane->DockingPane()->width() + 40, pane->DockingPane()->height() + 30);
    EXPECT_TRUE(RunUntil([&] { return view->Paints() > beforeResize; }));
}

TEST_F(TrackViewTest, ResettingAViewWithoutATrackOnlyClearsItsIndexAndFlag)
{
    CSingleTrackView view;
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
