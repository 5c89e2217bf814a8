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
#include "shell/DemoRecording.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CommandWindowFixture.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

using test::EventNames;

TEST(OpenedRecordingWindowTest, ARecordingOpenedFromTheFileMenuBringsItsSettings)
{
    test::TempFolder media("kst-opened-rec");
    const std::string recording = test::MakeDemoRecording(media.Path().string());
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
