// The Tools commands of the real main window: the Tools menu and the Video Source box are hidden
// once the window is activated, and the Tools commands are reached from the Tools toolbar (Reset
// Cameras here on the simulated cameras; the duplication popup in DuplicateWindowTest).
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "equipment/CameraStrobe.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "shell/FrameCommands.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CommandWindowFixture.h"
#include "support/RunUntil.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

using test::RunUntil;

// The captions of the menu bar's entries a person sees, in order.
std::vector<QString> VisibleMenus(CMainFrame& frame)
{
    std::vector<QString> out;
    for (QAction* a : frame.menuBar()->actions()) {
        if (a->menu() != nullptr && a->isVisible()) {
            out.push_back(a->text());
        }
    }
    return out;
}

// The button of a command on a toolbar, when a person can see and press it (null otherwise).
QWidget* PressableButton(CMainFrame& frame, const QString& bar, QAction* action)
{
    frame.UpdateCommandUI();
    QToolBar* toolbar = frame.Toolbar(bar);
    QWidget* button = toolbar != nullptr && action != nullptr ? toolbar->widgetForAction(action) : nullptr;
    return button != nullptr && toolbar->isVisible() && button->isVisible() && action->isEnabled() ? button : nullptr;
}

// The toolbar entry that holds a widget (a box), or null.
QAction* PlaceOf(CMainFrame& frame, const QString& bar, QWidget* widget)
{
    frame.UpdateCommandUI();
    QToolBar* toolbar = frame.Toolbar(bar);
    for (QAction* a : toolbar != nullptr ? toolbar->actions() : QList<QAction*>()) {
        if (widget != nullptr && toolbar->widgetForAction(a) == widget) {
            return a;
        }
    }
    return nullptr;
}

using ToolsWindowTest = test::CommandWindowTest;

TEST_F(ToolsWindowTest, TheToolsMenuAndTheVideoSourceBoxAreHiddenOnceTheWindowIsActivated)
{
    // The fifth entry of the bar is Tools, and nobody sees it.
    const QList<QAction*> bar = frame->menuBar()->actions();
    ASSERT_GE(bar.size(), 5);
    EXPECT_EQ(bar[4]->text(), QStringLiteral("&Tools"));
    const std::vector<QString> expected = {QStringLiteral("&File"),   QStringLiteral("&View"),
                                           QStringLiteral("&DVR"),    QStringLiteral("T&racker"),
                                           QStringLiteral("&Window"), QStringLiteral("&Help")};
    EXPECT_EQ(VisibleMenus(*frame), expected);
    // The Window menu carries Customize, which stood in the Tools menu.
    QAction* customize = frame->CommandAction(cmd::kCustomize);
    ASSERT_NE(customize, nullptr);
    EXPECT_TRUE(frame->Menu(QStringLiteral("&Window"))->actions().contains(customize));

    // The File toolbar no longer offers the Video Source box, neither on the bar nor in its
    // overflow; the two data-mode boxes stay.
    const struct {
        int id;
        bool shown;
    } boxes[] = {{cmd::kVideoSourceBox, false}, {cmd::kFileDataOrRetrack, true}, {cmd::kExistingOrNewData, true}};
    for (const auto& b : boxes) {
        QAction* place = PlaceOf(*frame, QStringLiteral("File"), frame->ModeBox(b.id));
        ASSERT_NE(place, nullptr) << b.id;
        EXPECT_EQ(place->isVisible(), b.shown) << b.id;
    }

    // Files: the Tools toolbar offers Close Video Files, not Reset Cameras.
    EXPECT_NE(PressableButton(*frame, QStringLiteral("Tools"), frame->CommandAction(cmd::kCloseVideoFiles)), nullptr);
    EXPECT_FALSE(frame->CommandAction(cmd::kResetCameras)->isVisible());
    // A second activation changes nothing.
    frame->OnFirstActivation();
    EXPECT_EQ(VisibleMenus(*frame), expected);
}

// The real main window of a machine with one simulated camera: the camera configuration.
class ToolsCameraWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainFrameCore::Options start;
        start.cameras = 1;
        start.previousConfig = kConfigCameras;
        frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"), start);
        frame->Create();
        if (frame->PaneCount() == 0) {
            frame->CreateDefaultPanes(1);
        }
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        ASSERT_EQ(VideoConfig, kConfigCameras);
    }
    void TearDown() override
    {
        frame.reset();
        QApplication::processEvents();
    }
    uint64_t Delivered() { return frame->Core().CameraReport().cameras.at(0).delivered; }

    test::TempFolder dir{"kst-window-tools"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ToolsCameraWindowTest, ResetCamerasFromTheToolsToolbarResetsAndRestartsTheCameras)
{
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().AreCamerasInitialising() && Delivered() > 3; }));
    EXPECT_FALSE(frame->CommandAction(cmd::kCloseVideoFiles)->isVisible()) << "no files in the camera configuration";
    test::SelectedExperiment experiment(frame->Core());
    ASSERT_GE(ExperimentDb().GetCurExperimentIndex(), 0);
    const size_t writes = frame->Core().CameraReport().cameras.at(0).registerWrites.size();

    QWidget* button = PressableButton(*frame, QStringLiteral("Tools"), frame->CommandAction(cmd::kResetCameras));
    ASSERT_NE(button, nullptr);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    QTest::mouseClick(button, Qt::LeftButton);

    const std::vector<std::string> lines = test::LogLinesSince(mark);
    EXPECT_EQ(test::CountLines(lines, "C110 Camera 1 reset"), 1);
    EXPECT_EQ(test::CountLines(lines, "C107 Factory default settings loaded"), 1);
    EXPECT_LT(ExperimentDb().GetCurExperimentIndex(), 0) << "the factory defaults leave no experiment selected";
    // The camera was told to initialise itself, and its capture runs again from its first frame.
    const CameraRunReport report = frame->Core().CameraReport();
    ASSERT_GT(report.cameras.at(0).registerWrites.size(), writes);
    EXPECT_EQ(report.cameras.at(0).registerWrites.back(),
              (SimulatedStrobeCamera::RegisterWrite{CameraStrobe::kInitializeRegister, CameraStrobe::kInitializeValue}));
    // The reset stopped the capture; the camera delivers again.
    const uint64_t delivered = Delivered();
    EXPECT_TRUE(RunUntil([&] { return Delivered() > delivered + 3; }));
    EXPECT_FALSE(frame->Core().AreCamerasResetting());
}

} // namespace
} // namespace kst

namespace kst {
namespace {

// With cameras, a stopped recording leaves the DVR menu as before it: Record is offered again and
// makes a second session file.
TEST_F(ToolsCameraWindowTest, RecordIsOfferedAgainAfterAStopAndMakesASecondRecording)
{
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().AreCamerasInitialising() && Delivered() > 3; }));
    test::SelectedExperiment experiment(frame->Core());
    QAction* record = frame->CommandAction(cmd::kRecord);
    QAction* stop = frame->CommandAction(cmd::kStop);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(RunUntil([&] {
            frame->UpdateCommandUI();
            return record->isEnabled();
        }, 10)) << "Record is not offered";
        record->trigger();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsRecording(); }));
        const uint64_t d = Delivered();
        ASSERT_TRUE(RunUntil([&] { return Delivered() > d + 10; }));
        frame->UpdateCommandUI();
        ASSERT_TRUE(stop->isEnabled());
        stop->trigger();
        ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsRecording(); }));
    }
    int videos = 0;
    ASSERT_TRUE(RunUntil([&] {
        videos = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(experiment.Folder())) {
            videos += e.path().extension() == ".AVI" ? 1 : 0;
        }
        return videos == 2;
    }, 10)) << videos << " recordings";
}

} // namespace
} // namespace kst
