#pragma once
// The real main window for the command tests: a configuration folder of its own, shown and
// activated, a short video open in its first file source; boxes answered by the script.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/RunUntil.h"

namespace kst::test {

// The real main window with a short video open in its first file source, playback stopped.
class CommandWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string video = media.File("demo.avi");
        std::string error;
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 8, video, error)) << error;
        frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"));
        frame->Create();
        if (frame->PaneCount() == 0) {
            frame->CreateDefaultPanes(1);
        }
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        ASSERT_TRUE(frame->Core().OpenFileInSource(0, video, error)) << error;
        frame->UpdateCommandUI();
    }
    void TearDown() override
    {
        frame.reset();
        QApplication::processEvents();
    }
    // The command as a person chooses it from its menu.
    void Choose(int id)
    {
        frame->UpdateCommandUI();
        QAction* a = frame->CommandAction(id);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled()) << id;
        a->trigger();
    }

    test::TempFolder dir{"kst-window-modes"};
    test::TempFolder media{"kst-window-media"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

} // namespace kst::test
