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
#include <filesystem>
#include <memory>
#include <string>

#include "recording/MediaTimer.h"
#include "recording/RecorderWorker.h"
#include "shell/DemoMaterial.h"
#include "shell/DemoRecording.h"
#include "shell/FrameCommands.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/RecorderLink.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CommandWindowFixture.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

using test::EventNames;

// The program's window over its own settings folder, activated; null when it did not activate.
std::unique_ptr<CMainFrame> ActivatedWindow(const test::TempFolder& dir)
{
    auto frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"));
    frame->Create();
    if (frame->PaneCount() == 0) {
        frame->CreateDefaultPanes(1);
    }
    frame->show();
    if (!test::RunUntil([&] { return frame->Core().IsActivated(); })) {
        return nullptr;
    }
    return frame;
}

// The File menu's "Open Video File", with path picked in its dialog.
void OpenFromFileMenu(CMainFrame& frame, test::ScriptedUserPrompts& prompts, const std::string& path)
{
    prompts.files.push_back(path);
    frame.UpdateCommandUI();
    QAction* a = frame.CommandAction(cmd::kOpenVideoFile);
    ASSERT_NE(a, nullptr);
    a->trigger();
}

TEST(OpenedRecordingWindowTest, ARecordingOpenedFromTheFileMenuBringsItsSettings)
{
    test::TempFolder media("kst-opened-rec");
    const std::string recording = test::MakeDemoRecording(media.Path().string());
    ASSERT_FALSE(recording.empty());

    test::TempFolder dir("kst-opened-window");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    std::unique_ptr<CMainFrame> frame = ActivatedWindow(dir);
    ASSERT_NE(frame, nullptr);
    MainFrameCore& core = frame->Core();

    OpenFromFileMenu(*frame, prompts, recording);
    core.OnStopFile();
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

// The last of the file-data mode entries among the log lines (empty without one).
std::string LastDataMode(const std::vector<std::string>& lines)
{
    std::string last;
    for (const std::string& l : lines) {
        if (l.rfind("C206 ", 0) == 0 || l.rfind("C207 ", 0) == 0) {
            last = l;
        }
    }
    return last;
}

// Opened from the File menu, a recording of this program replays what it recorded ("Data from
// AVI") and any other video is tracked again ("Retrack AVI"); the playback timer runs at the file's
// pace, one frame per tick up to 20 frames per second and 50 ms ticks above.
TEST(OpenedRecordingWindowTest, AnOpenedFileChoosesTheDataModeByItsKindAndTheTimerByItsRate)
{
    test::TempFolder media("kst-opened-rates");
    // The recordings first: no other main frame may exist while they are made.
    std::filesystem::create_directories(media.Path() / "r10");
    const std::string recorded10 = test::MakeDemoRecording((media.Path() / "r10").string(), 10.0);
    ASSERT_FALSE(recorded10.empty());
    std::filesystem::create_directories(media.Path() / "r25");
    const std::string recorded25 = test::MakeDemoRecording((media.Path() / "r25").string(), 25.0);
    ASSERT_FALSE(recorded25.empty());
    auto plain = [&](double rate) {
        const std::string path = media.File("plain" + std::to_string(static_cast<int>(rate)) + ".avi");
        SynthScene scene = DemoScene();
        scene.frameRate = rate;
        std::string error;
        EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), 4, path, error)) << error;
        return path;
    };
    const std::string fromData = "C206 Switched to 'Data from AVI' mode";
    const std::string retrack = "C207 Switched to 'Retrack AVI' mode";
    const struct Case {
        std::string path;
        std::string mode;
        int fileDataMode;
        uint32_t periodMs;
    } cases[] = {
        {recorded10, fromData, 0, 100}, {plain(10), retrack, 1, 100}, {plain(15), retrack, 1, 66},
        {plain(20), retrack, 1, 50},    {recorded25, fromData, 0, 50}, {plain(30), retrack, 1, 50},
    };

    test::TempFolder dir("kst-opened-rates-window");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    std::unique_ptr<CMainFrame> frame = ActivatedWindow(dir);
    ASSERT_NE(frame, nullptr);
    MainFrameCore& core = frame->Core();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        OpenFromFileMenu(*frame, prompts, c.path);
        EXPECT_EQ(LastDataMode(test::LogLinesSince(mark)), c.mode);
        EXPECT_EQ(core.FileDataMode(), c.fileDataMode);
        EXPECT_TRUE(core.Playback().IsPlaybackTimerRunning());
        EXPECT_EQ(core.Playback().PlayTimer().Delay(), c.periodMs);
        frame->CommandAction(cmd::kStopFile)->trigger();
    }
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;

    frame.reset();
    QApplication::processEvents();
}

// A recording of this program's second source, made by a core of its own.
std::string RecordingOfTheSecondSource(const std::string& folder)
{
    MainFrameCore core;
    std::string error;
    const std::string video = folder + "/two.avi";
    EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 10, video, error)) << error;
    EXPECT_TRUE(core.OpenVideoFiles({video, video}, error)) << error;
    EXPECT_TRUE(ApplyDemoSetup(core, error)) << error;
    for (int i = 0; i < 2; ++i) {
        RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
    }
    EXPECT_TRUE(core.StartRecording(folder + "/rec", error)) << error;
    EXPECT_TRUE(core.Play(true, nullptr));
    core.StopRecording();
    return core.Summary().sources.at(1).videoPath;
}

// The first source refuses a recording of the second: the file closes again and playback restarts
// with nothing to replay, so the frame leaves "Data from AVI" and no timer runs for the closed file.
TEST(OpenedRecordingWindowTest, ARefusedRecordingIsClosedAndPlaybackRestartsToRetrack)
{
    test::TempFolder media("kst-refused-rec");
    const std::string ours = test::MakeDemoRecording(media.Path().string());
    const std::string second = RecordingOfTheSecondSource(media.Path().string());
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(second.empty());

    test::TempFolder dir("kst-refused-window");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    std::unique_ptr<CMainFrame> frame = ActivatedWindow(dir);
    ASSERT_NE(frame, nullptr);
    MainFrameCore& core = frame->Core();
    OpenFromFileMenu(*frame, prompts, ours);
    ASSERT_EQ(core.FileDataMode(), 0);
    frame->CommandAction(cmd::kStopFile)->trigger();
    ASSERT_TRUE(prompts.messages.empty());

    const int64_t mark = MorvLog::Instance().GetLastIndex();
    OpenFromFileMenu(*frame, prompts, second);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("This file has been recorded from the camera having different number", 0),
              0u)
        << prompts.messages[0].text;
    EXPECT_EQ(LastDataMode(test::LogLinesSince(mark)), "C207 Switched to 'Retrack AVI' mode");
    {
        SourceEngine* e = core.Engine(0);
        ASSERT_NE(e, nullptr);
        platform::ScopedLock g(e->Lock());
        EXPECT_FALSE(IsVideoFileOpened(*e));
    }
    EXPECT_FALSE(core.Playback().IsPlaybackTimerRunning());

    frame.reset();
    QApplication::processEvents();
}

} // namespace
} // namespace kst
