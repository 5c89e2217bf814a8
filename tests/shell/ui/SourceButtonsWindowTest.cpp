// The File toolbar's source buttons in the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "engine/SourceSlots.h"
#include "foundation/MorvLog.h"
#include "shell/FrameCommands.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/ui/CommandWindowFixture.h"

namespace kst {
namespace {

using SourceButtonsWindowTest = test::CommandWindowTest;

TEST_F(SourceButtonsWindowTest, FileButtonsOnTheFileToolbarSwitchTheirSource)
{
    QToolBar* bar = frame->Toolbar(QStringLiteral("File"));
    ASSERT_NE(bar, nullptr);
    QAction* file2 = frame->CommandAction(cmd::kFileButtonFirst + 1);
    ASSERT_NE(file2, nullptr);
    EXPECT_TRUE(bar->actions().contains(file2));
    EXPECT_EQ(file2->text(), QStringLiteral("Video File 2"));
    EXPECT_EQ(frame->CommandAction(cmd::kPhotoDevice)->text(), QStringLiteral("Photo Device"));

    // File 1 plays the behavioural video: its button only warns.
    Choose(cmd::kFileButtonFirst);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Behavioral video file source (File 1) cannot be deactivated.");
    EXPECT_EQ(FileSlotInUse[0], 1);

    const int64_t mark = MorvLog::Instance().GetLastIndex();
    Choose(cmd::kFileButtonFirst + 1);
    EXPECT_EQ(FileSlotInUse[1], 1);
    Choose(cmd::kFileButtonFirst + 1);
    EXPECT_EQ(FileSlotInUse[1], 0);
    const std::vector<std::string> lines = test::LogLinesSince(mark);
    EXPECT_EQ(test::CountLines(lines, "C188 File 2 activated"), 1);
    EXPECT_EQ(test::CountLines(lines, "C189 File 2 closed"), 1);
}

} // namespace
} // namespace kst
