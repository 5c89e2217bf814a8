// An overlay job's progress in the real main window's status bar: the progress pane takes the share
// of sessions done from each progress message, and goes when the job's end message comes.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "experiments/ExperimentList.h"
#include "experiments/ui/CGroupTrackView.h"
#include "shell/ui/FramePanes.h"
#include "recording/AviTestMedia.h"
#include "shell/MainFrameCore.h"
#include "shell/StatusPanes.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FrameStatusBar.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/RunUntil.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

using test::RunUntil;

// Drives one job from start to end message by hand. The sessions are made on disk by the
// command-line tool, the window scans them in, and the job runs to completion before any of its
// messages is handled. Handling them singly afterwards lets the pane be read after each one, so no
// intermediate percentage can be missed.
TEST(OverlayJobProgressTest, TheProgressPaneShowsEachSessionsShareAndGoesAtTheEnd)
{
    test::TempFolder root{"kst-job-root"};
    test::TempFolder media{"kst-job-media"};
    test::TempFolder config{"kst-job-config"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    const std::string r = root.Path().string();
    std::vector<std::string> append = {KST_EXPER_TOOL, "append", r, "Job"};
    for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
        std::ofstream(media.File(name)) << "RIFF";
        append.push_back(media.File(name));
    }
    // Create must run before append, which adds its three files to the experiment "Job" that
    // create makes.
    for (const auto& args : {std::vector<std::string>{KST_EXPER_TOOL, "create", r, "Job"}, append}) {
        const test::ProgramResult out = test::RunProgram(args);
        ASSERT_EQ(out.exitCode, 0) << out.output;
    }

    auto frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
    frame->Create();
    if (frame->PaneCount() == 0) frame->CreateDefaultPanes(1);
    frame->show();
    ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
    ExperimentDb().ClearExperiments();
    ExperimentDb().ScanDatabase(r);
    ASSERT_EQ(ExperimentDb().Experiments().size(), 1u);
    // The percentages expected below hold only for exactly three sessions, so a different count
    // stops the test here.
    ASSERT_EQ(ExperimentDb().Experiment(0)->sessions.size(), 3u);
    ExperimentDb().SetCurExperimentIndex(0);
    ExperimentDb().SetCurrentOverlay(0);
    ExperimentDb().SetPendingJob(static_cast<int>(OverlayJobKind::RewriteScenes));

    // An open group track view is repainted when the job ends.
    CMorvPane* group = frame->AttachPane(FramePaneRegistry::Create(CGroupTrackPane::kTypeId), 1);
    ASSERT_NE(group, nullptr);
    group->DockingPane()->show();
    ASSERT_TRUE(RunUntil([] { return CGroupTrackView::Current() != nullptr && CGroupTrackView::Current()->Paints() > 0; }));
    CGroupTrackView* track = CGroupTrackView::Current();
    // Stays -1 until the end message is met, so the check after the loop can tell that it came.
    int paintsBeforeEnd = -1;

    KSTRecordingProgressPane* progress = frame->StatusPanes().Progress();
    ASSERT_TRUE(frame->Core().StartOverlayJob());
    EXPECT_TRUE(progress->Shown());
    EXPECT_EQ(progress->Text(), QStringLiteral("0 %"));
    // The job's messages wait in the window's queue (no event loop runs meanwhile) and are handled
    // one by one, as the window's loop would.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Sleeping instead of calling RunUntil leaves the messages queued; the guard ends the wait
    // after 60 seconds if the job hangs.
    while (ExperimentDb().IsJobRunning() && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(ExperimentDb().IsJobRunning());
    std::vector<QString> shown;
    for (platform::PostedMessage m; frame->Core().Receiver().Get(m, 1000);) {
        // A wParam of 1 marks the end message. Events are processed before it is handled, so
        // repaints already pending are counted first and don't pass for the one the job's end
        // causes.
        if (m.msg == kMsgOverlayJobProgress && m.wParam == 1) {
            QApplication::processEvents();
            paintsBeforeEnd = track->Paints();
        }
        frame->Core().HandleMessage(m);
        if (m.msg == kMsgOverlayJobProgress) {
            shown.push_back(progress->Shown() ? progress->Text() : QStringLiteral("hidden"));
            if (m.wParam == 1) break;
        }
    }
    // Shares are cut to whole percents, not rounded: two of three sessions is 66.7, shown as 66.
    // The fourth entry is the end message, after which the pane is gone.
    const std::vector<QString> expected = {QStringLiteral("33 %"), QStringLiteral("66 %"), QStringLiteral("100 %"),
                                           QStringLiteral("hidden")};
    EXPECT_EQ(shown, expected);
    ASSERT_GE(paintsBeforeEnd, 0);
    // The repaint may come only once events run again, hence a wait rather than a direct
    // comparison.
    EXPECT_TRUE(RunUntil([&] { return track->Paints() > paintsBeforeEnd; }));
    EXPECT_FALSE(frame->Core().IsOverlayJobRunning());
    EXPECT_FALSE(frame->StatusPanes().Pane(status_pane::kMqu)->isVisibleTo(frame.get()));

    frame.reset();
    // The experiment list outlives this test, so the selection and contents are reset for
    // whichever test runs next, after the window that uses them is destroyed.
    ExperimentDb().SetCurExperimentIndex(-1);
    ExperimentDb().SetCurrentOverlay(-1);
    ExperimentDb().ClearExperiments();
}

} // namespace
} // namespace kst
