/*
 * Checks the commands that switch modes: the LED entry of the tracker menu, the box for file data
 * or retracking and the video source box. Each test makes a choice in the shared window fixture
 * and compares the core's mode, the log lines written since a mark and the prompts raised. Menu
 * marks and box entries follow the core only when UpdateCommandUI() runs, so it comes before they
 * are read again.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "shell/FrameExperimentFixture.h"
#include "shell/ui/CommandWindowFixture.h"
#include "recording/SourceControl.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

using ModeCommandsWindowTest = test::CommandWindowTest;

// The same command is chosen three times: refused without an experiment, then switching LED
// tracking on, then off.
TEST_F(ModeCommandsWindowTest, TrackerMenuRefusesWithoutAnExperimentAndTogglesWithOne)
{
    Choose(cmd::kLed);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Can not switch to LED mode, since experiment is not selected");
    EXPECT_EQ(frame->Core().Control().GetTrackingMode(), 0);

    // Stays in scope to the end of the test, so the experiment is selected for both switches.
    test::SelectedExperiment experiment(frame->Core());
    int64_t mark = MorvLog::Instance().GetLastIndex();
    Choose(cmd::kLed);
    EXPECT_EQ(frame->Core().Control().GetTrackingMode(), 2);
    const std::vector<std::string> on = test::LogLinesSince(mark);
    EXPECT_EQ(test::CountLines(on, "C148 Tracking switched to LED mode"), 1);
    // Switching on presents the tracking source's tracker window.
    EXPECT_EQ(test::CountLines(on, "C171 Tracker Properties for source 1 presented"), 1);
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->CommandAction(cmd::kLed)->isChecked());
    EXPECT_FALSE(frame->CommandAction(cmd::kObjectContour)->isChecked());
    // The mode must also reach the experiment's overlay settings, not just the running core.
    EXPECT_NE(test::SettingsDump(experiment.OverlayPath()).find("tracking mode 2"), std::string::npos);

    mark = MorvLog::Instance().GetLastIndex();
    Choose(cmd::kLed);
    EXPECT_EQ(frame->Core().Control().GetTrackingMode(), 0);
    EXPECT_EQ(test::CountLines(test::LogLinesSince(mark), "C149 LED tracking stopped"), 1);
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->CommandAction(cmd::kLed)->isChecked());
    // Still the one refusal from the start: neither switch raised another box.
    EXPECT_EQ(prompts.messages.size(), 1u);
}

TEST_F(ModeCommandsWindowTest, FileDataBoxSwitchesTheSourcesAndFollowsTheirMode)
{
    QComboBox* box = frame->ModeBox(cmd::kFileDataOrRetrack);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Data from AVI"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("Retrack AVI"));
    EXPECT_EQ(box->currentIndex(), 1) << "a file opens to be tracked";
    int64_t mark = MorvLog::Instance().GetLastIndex();
    box->setCurrentIndex(0);
    // Qt emits activated() only for a user's choice, not for setCurrentIndex(), so the test emits
    // it.
    emit box->activated(0);
    EXPECT_EQ(test::CountLines(test::LogLinesSince(mark), "C206 Switched to 'Data from AVI' mode"), 1);
    // A video without the program's per-frame data has no positions to replay: it stays tracked,
    // and the box shows it.
    EXPECT_EQ(frame->Core().FileDataMode(), 1);
    frame->UpdateCommandUI();
    EXPECT_EQ(box->currentIndex(), 1);

    // Choosing the mode in force changes nothing and logs nothing.
    mark = MorvLog::Instance().GetLastIndex();
    // Entry 1 is already in force after the fallback above, so this is a choice without a change.
    emit box->activated(1);
    EXPECT_TRUE(test::LogLinesSince(mark).empty());
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ModeCommandsWindowTest, TheVideoSourceBoxOffersTheConfigurationsTheMachineAllows)
{
    QComboBox* box = frame->ModeBox(cmd::kVideoSourceBox);
    ASSERT_NE(box, nullptr);
    // Without a camera layer the machine works on files only.
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Files"));
    EXPECT_EQ(box->currentIndex(), 0);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    emit box->activated(0);
    EXPECT_TRUE(test::LogLinesSince(mark).empty()) << "the configuration in force changes nothing";
}

} // namespace
} // namespace kst
