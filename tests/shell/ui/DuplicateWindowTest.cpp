// Duplicating one file source's settings through the Tools toolbar's popup of the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <fstream>
#include <iterator>
#include <string>

#include "events/GlobalEvents.h"
#include "foundation/MorvLog.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/ui/CommandWindowFixture.h"

namespace kst {
namespace {

using DuplicateWindowTest = test::CommandWindowTest;

// The entry of the popup a person reads, or null.
QAction* Entry(QMenu* popup, const QString& text)
{
    // Compares the whole text including the mnemonic mark, so "File &1" is found and "File 1" is
    // not. The first match wins.
    for (QAction* a : popup->actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    // Moves on by one character after a hit, so overlapping hits count too: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(DuplicateWindowTest, FileOneFromTheToolsToolbarReachesEveryFileAndTheExperimentsOverlay)
{
    // The Tools menu is hidden: the popup's button on the Tools toolbar opens it.
    QToolBar* tools = frame->Toolbar(QStringLiteral("Tools"));
    ASSERT_NE(tools, nullptr);
    QMenu* popup = nullptr;
    for (QAction* a : tools->actions()) {
        auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(a));
        // Only a visible button that carries a menu counts, since a person could not reach a
        // hidden one.
        if (a->menu() != nullptr && button != nullptr && button->isVisible()) {
            EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
            popup = a->menu();
        }
    }
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title(), QStringLiteral("Duplicate All Settings from"));
    // Enabled states are brought up to date here, so this has to precede each check of them after
    // the sources change.
    frame->UpdateCommandUI();
    EXPECT_FALSE(popup->menuAction()->isEnabled()) << "one file has nothing to copy to";

    std::string error;
    const std::string video = media.File("demo.avi");
    // The same clip serves for all three files; the fixture has already opened it in source 0.
    ASSERT_TRUE(frame->Core().OpenFileInSource(1, video, error)) << error;
    ASSERT_TRUE(frame->Core().OpenFileInSource(2, video, error)) << error;
    ASSERT_TRUE(ApplyDemoSetup(frame->Core(), error)) << error;
    // Has to live to the end of the test, because its overlay path is read after the command has
    // run.
    test::SelectedExperiment experiment(frame->Core());
    // Added beforehand so that the later count of one shows the command neither removes nor
    // multiplies global combinations.
    ASSERT_GE(frame->Core().AddGlobalCombination(), 0);
    frame->UpdateCommandUI();
    ASSERT_TRUE(popup->menuAction()->isEnabled());

    QAction* file1 = Entry(popup, QStringLiteral("File &1"));
    ASSERT_NE(file1, nullptr);
    // The popup holds the very action of the command, so triggering the entry runs the command
    // itself.
    EXPECT_EQ(file1, frame->CommandAction(cmd::kDuplicateFromFileFirst));
    EXPECT_EQ(file1->toolTip(), QStringLiteral("Duplicate all settings from File 1"));
    ASSERT_TRUE(file1->isEnabled());
    // File commands are numbered consecutively from the first, so an offset of 3 is File 4, while
    // only sources 0 to 2 are open.
    EXPECT_FALSE(frame->CommandAction(cmd::kDuplicateFromFileFirst + 3)->isVisible()) << "no fourth file";
    EXPECT_FALSE(frame->CommandAction(cmd::kDuplicateFromCameraFirst)->isVisible()) << "no cameras in use";

    // Taken right before the trigger, so lines logged during the setup are not counted.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    file1->trigger();
    const std::vector<std::string> lines = test::LogLinesSince(mark);
    EXPECT_EQ(test::CountLines(lines, "C232 Source parameters for Source 1 have been applied to all available sources"),
              2);
    EXPECT_EQ(test::CountLines(lines, "C234 Scene parameters for Source 1 have been applied to all available sources"),
              1);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(frame->Core().GlobalEventModel().Combinations().size(), 1u) << "the global combinations stay";
    EXPECT_EQ(frame->Core().FileDataMode(), 1) << "every file is tracked again";

    // The experiment's overlay now holds the three sources: the origin under its own names, the
    // copies under theirs.
    const std::string text = dir.File("overlay.vqst");
    // The overlay is turned into text by the separate settings program, so the checks below see
    // what was stored on disk and not the state of the window.
    const test::ToolRun converted =
        test::RunTool(test::BuiltProgram("kst-settings"), {"to-text", experiment.OverlayPath(), text});
    ASSERT_EQ(converted.status, 0) << converted.err;
    std::ifstream in(text);
    const std::string overlay((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The tab ends the key, so a longer key that begins with the same characters is not counted.
    EXPECT_EQ(Occurrences(overlay, "KST_1004\t"), 3) << "one view record per source";
    for (const char* name : {"Centre", "In centre", "Zone 2.1", "Zone 3.1", "Event 2.2", "Event 3.2"}) {
        // The newline and the tab enclose the whole first field: "Zone 2.1" does not match "Zone
        // 2.10", nor a mention in the middle of a line. Exactly one hit also rules out a copy that
        // kept the origin's name.
        EXPECT_EQ(Occurrences(overlay, std::string("\n") + name + "\t"), 1) << name;
    }
}

} // namespace
} // namespace kst
