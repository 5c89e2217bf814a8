// A recording of this program opened from the File menu brings the settings it was recorded with:
// the source takes its zones and events and records into this program's folder, not the one stored
// in the recording.
// The engine's headers before Qt's: Qt's keywords would rename their members.
#include "engine/SourceEngine.h"
#include "engine/playback/FileFrameReader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <memory>
#include <string>

#include "recording/RecorderWorker.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CommandWindowFixture.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

// Records the demonstration set-up into folder; the recording's path.
std::string MakeRecording(const std::string& folder)
{
    MainFrameCore core;
    std::string error;
    const std::string video = folder + "/demo.avi";
    EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 10, video, error)) << error;
    EXPECT_TRUE(core.OpenVideoFiles({video}, error)) << error;
    EXPECT_TRUE(ApplyDemoSetup(core, error)) << error;
    RecorderLinkOf(*core.Engine(0))->Worker().SetReserveBytes(0);
    EXPECT_TRUE(core.StartRecording(folder + "/rec", error)) << error;
    EXPECT_TRUE(core.Play(true, nullptr));
    core.StopRecording();
    return core.Summary().sources.at(0).videoPath;
}

std::vector<std::string> EventNames(MainFrameCore& core)
{
    std::vector<std::string> names;
    for (const SessionEventSummary& e : core.Summary().events) {
        if (e.kind == SessionEventSummary::kTrackingEvent && e.source == 0) {
            names.push_back(e.name);
        }
    }
    return names;
}

TEST(OpenedRecordingWindowTest, ARecordingOpenedFromTheFileMenuBringsItsSettings)
{
    test::TempFolder media("kst-opened-rec");
    const std::string recording = MakeRecording(media.Path().string());
    ASSERT_FALSE(recording.empty());

    test::TempFolder dir("kst-opened-window");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    auto frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"));
    frame->Create();
    if (frame->PaneCount() == 0) {
        frame->CreateDefaultPanes(1);
    }
    frame->show();
    ASSERT_TRUE(test::RunUntil([&] { return frame->Core().IsActivated(); }));
    auto open = [&](const std::string& path) {
        prompts.files.push_back(path);
        frame->UpdateCommandUI();
        QAction* a = frame->CommandAction(cmd::kOpenVideoFile);
        ASSERT_NE(a, nullptr);
        a->trigger();
        frame->Core().OnStopFile();
    };
    MainFrameCore& core = frame->Core();

    open(recording);
    SourceEngine* e = core.Engine(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(EventNames(core), std::vector<std::string>{kDemoEventName}) << "the recording's event";
    {
        platform::ScopedLock g(e->Lock());
        EXPECT_TRUE(IsVideoFileOpened(*e));
        EXPECT_EQ(RecorderLinkOf(*e)->RecordingFolder(), core.RecordingFolder());
    }

    frame.reset();
    QApplication::processEvents();
}

} // namespace
} // namespace kst
