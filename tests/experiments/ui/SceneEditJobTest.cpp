// A scene edit in the real window hands its change to the main frame, which runs the sessions'
// overlay job with its progress in the status bar, as a calibration change does.
#include "../../zones/ui/SceneFixture.h" // first: the engine's headers before Qt's

#include "shell/ui/FrameStatusBar.h"
#include "zones/ui/ArenaZonesCommands.h"

namespace kst {
namespace {

class SceneEditJobTest : public SceneFixture {};

TEST_F(SceneEditJobTest, AZoneAddedInTheSceneWindowShowsTheJobsProgressUntilItsEnd)
{
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    CArenaZonesPropPane& pane = *ScenePane();
    pane.UpdateToolbar();
    QAction* add = pane.Action(scene_cmd::kAddStaticZone);
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    KSTRecordingProgressPane* progress = frame->StatusPanes().Progress();
    ASSERT_FALSE(progress->Shown());

    // The job's messages wait in the window's queue until the event loop runs again.
    add->trigger();
    ASSERT_EQ(arena->ZoneCount(), 1);
    EXPECT_EQ(ExperimentDb().GetPendingJobKind(), static_cast<int>(OverlayJobKind::AddZone));
    EXPECT_TRUE(frame->Core().IsOverlayJobRunning());
    EXPECT_TRUE(progress->Shown());
    EXPECT_EQ(progress->Text(), QStringLiteral("0 %"));

    // Its end message gives the windows back and takes the progress away.
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsOverlayJobRunning(); }));
    EXPECT_FALSE(progress->Shown());
    EXPECT_FALSE(ExperimentDb().IsJobRunning());
}

} // namespace
} // namespace kst
