// The File toolbar's source buttons in the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "engine/EngineServices.h"
#include "engine/SourceSlots.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "shell/MainFrameCameras.h"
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

TEST_F(SourceButtonsWindowTest, ThePhotoDeviceButtonSwitchesItsCameraAndStartsThePhotometryGraphAgain)
{
    // The camera layer reports the photometry device at the second camera.
    struct Auxiliary {
        std::function<bool(int)> saved = Services().isAuxiliaryCamera;
        Auxiliary() { Services().isAuxiliaryCamera = [](int source) { return source == 1; }; }
        ~Auxiliary() { Services().isAuxiliaryCamera = saved; }
    } auxiliary;
    CameraSetup setup;
    setup.count = 2;
    std::string error;
    ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
    frame->PresentPane(CPhotoGraphPane::kTypeId);
    ASSERT_TRUE(test::RunUntil([] { return CPhotoGraphView::Current() != nullptr; }));
    KST_PhotoPlot& plot = CPhotoGraphView::Current()->Plot();

    for (const char* line : {"C197 Camera 2 stopped", "C196 Camera 2 started"}) {
        SCOPED_TRACE(line);
        // A graph left computing, with results, scrolled away from the start.
        CPhotoGraphView::Current()->SetComputing(true);
        CPhotoGraphView::Current()->SetResultsReady(true);
        plot.SetXRange(40000.0, 48000.0, true);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        const uint8_t before = CameraSlotInUse[1];
        Choose(cmd::kPhotoDevice);
        EXPECT_NE(CameraSlotInUse[1], before);
        EXPECT_EQ(test::CountLines(test::LogLinesSince(mark), line), 1);
        // No fibre zones on the photometry camera yet: nothing to compute.
        EXPECT_FALSE(plot.IsComputing());
        EXPECT_FALSE(plot.AreResultsReady());
        EXPECT_EQ(plot.XAxis().minimum, 0.0);
    }
}

} // namespace
} // namespace kst
