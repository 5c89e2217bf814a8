// The Video Edit pane of the real main window following the files the source window opens: the
// frame count after opening, the transport buttons and the playback clock's frame messages.
#include "SourceWindowFixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <utility>

#include "engine/playback/PlaybackControls.h"
#include "panes/CVideoEditPane.h"
#include "recording/AviTestMedia.h"
#include "shell/MainFramePlayback.h"

namespace kst {
namespace {

class SourceVideoEditTest : public SourceWindowTest {
protected:
    // The View menu's command presents the pane; its view is the process's video edit view.
    CVideoEditView* PresentVideoEdit()
    {
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        EXPECT_TRUE(frame->ExecuteCommand(cmd::kPaneVideoEdit));
        EXPECT_TRUE(Until([] { return CVideoEditView::Current() != nullptr; }));
        EXPECT_EQ(LoggedText(mark, "C207"), "Video Edit view presented");
        Pump();
        return CVideoEditView::Current();
    }
    // The demo chosen in the source window's "Open video file" dialog.
    // own: a recording of this program (with its per-frame data), else a file of another program.
    void OpenDemo(CPropWndRec* wnd, int frames, bool own = false)
    {
        if (own) {
            test::RecordingPlan plan;
            plan.frames = frames;
            plan.fps = 25.0f;
            demo = media.File("recorded.avi");
            std::string error;
            ASSERT_TRUE(test::WriteRecording(demo, plan, &error)) << error;
        } else {
            demo = Video("demo.avi", 640, 480, 25.0, frames);
        }
        prompts.files.push_back(demo);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        PressFileButton(wnd, 1);
        ASSERT_TRUE(prompts.messages.empty());
        ASSERT_EQ(LoggedText(mark, "C108"), "File " + demo + " opened for View 1");
        Pump();
    }
    static std::string Text(const QLineEdit* e) { return e->text().toStdString(); }
    static uint32_t EnginePlaybackFrame()
    {
        SourceEngine* e = EngineOf(0);
        platform::ScopedLock lock(e->Lock());
        return e->playbackFrame;
    }
    std::string demo;
};

TEST_F(SourceVideoEditTest, TheOpenedFilesFrameCountIsShownAndTheTransportStaysWithinTheFile)
{
    ASSERT_GE(CreateExperimentHere("Edit"), 0);
    ExperimentDb().SetMode(2);
    CPropWndRec* wnd = Present(0);
    ASSERT_NE(wnd, nullptr);
    CVideoEditView* edit = PresentVideoEdit();
    ASSERT_NE(edit, nullptr);
    OpenDemo(wnd, 6, true);
    EXPECT_EQ(Text(edit->FrameCountBox()), "6");
    EXPECT_EQ(Text(edit->FrameNumberBox()), "1");
    EXPECT_EQ(edit->Slider()->minimum(), 1);
    EXPECT_EQ(edit->Slider()->maximum(), 6);
    EXPECT_EQ(edit->Slider()->value(), 1);
    EXPECT_EQ(edit->Button(CVideoEditView::kPlayPause)->toolTip(), "Play");
    // The buttons show icons only: a screen reader finds each by its tip, the fields by their names.
    for (const auto& [id, name] : {std::pair{int(CVideoEditView::kStepBackward), "One frame backward"},
                                   std::pair{int(CVideoEditView::kStepForward), "One frame forward"},
                                   std::pair{int(CVideoEditView::kPlayPause), "Play"},
                                   std::pair{int(CVideoEditView::kRepeat), "Turn repeat on"}}) {
        EXPECT_EQ(edit->Button(id)->accessibleName(), name) << id;
    }
    EXPECT_EQ(edit->FrameNumberBox()->accessibleName(), "Frame Number");
    EXPECT_EQ(edit->FrameCountBox()->accessibleName(), "Frame Count");
    EXPECT_EQ(edit->Slider()->accessibleName(), "Frame Position");

    for (int id : {CVideoEditView::kStepBackward, CVideoEditView::kStepForward, CVideoEditView::kPlayPause,
                   CVideoEditView::kRepeat}) {
        EXPECT_TRUE(edit->Button(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(edit->Slider()->isEnabled());
    auto click = [&](int id) {
        edit->Button(id)->click();
        Pump();
    };

    // Backward at the first frame changes nothing; forward moves the shared frame and the number.
    click(CVideoEditView::kStepBackward);
    EXPECT_EQ(GlobalFrame.load(), 0u);
    EXPECT_EQ(Text(edit->FrameNumberBox()), "1");
    click(CVideoEditView::kStepForward);
    click(CVideoEditView::kStepForward);
    EXPECT_EQ(GlobalFrame.load(), 2u);
    EXPECT_EQ(Text(edit->FrameNumberBox()), "3");
    EXPECT_EQ(edit->Slider()->value(), 3);
    EXPECT_TRUE(Until([] { return EnginePlaybackFrame() == 2u; }));
    // The slider seeks; forward then stops at the file's last frame.
    edit->Slider()->setValue(6);
    EXPECT_EQ(GlobalFrame.load(), 5u);
    click(CVideoEditView::kStepForward);
    EXPECT_EQ(GlobalFrame.load(), 5u);
    EXPECT_EQ(Text(edit->FrameNumberBox()), "6");
    click(CVideoEditView::kStepBackward);
    EXPECT_EQ(GlobalFrame.load(), 4u);
    EXPECT_EQ(Text(edit->FrameNumberBox()), "5");

    // Repeat toggles its tip and the playback's repeat.
    edit->Button(CVideoEditView::kRepeat)->click();
    EXPECT_TRUE(frame->Core().Playback().Repeat());
    EXPECT_EQ(edit->Button(CVideoEditView::kRepeat)->toolTip(), "Turn repeat off");
    EXPECT_EQ(edit->Button(CVideoEditView::kRepeat)->accessibleName(), "Turn repeat off");
    edit->Button(CVideoEditView::kRepeat)->click();
    EXPECT_FALSE(frame->Core().Playback().Repeat());
    EXPECT_EQ(edit->Button(CVideoEditView::kRepeat)->toolTip(), "Turn repeat on");
}

TEST_F(SourceVideoEditTest, AFileOfAnotherProgramOffersOnlyPlayAndStopAndClosingItLeavesNoVideoLoaded)
{
    ASSERT_GE(CreateExperimentHere("Foreign"), 0);
    ExperimentDb().SetMode(2);
    CPropWndRec* wnd = Present(0);
    ASSERT_NE(wnd, nullptr);
    CVideoEditView* edit = PresentVideoEdit();
    ASSERT_NE(edit, nullptr);
    OpenDemo(wnd, 6);
    EXPECT_EQ(Text(edit->FrameCountBox()), "6");
    EXPECT_TRUE(edit->Button(CVideoEditView::kPlayPause)->isEnabled());
    for (int id : {CVideoEditView::kStepBackward, CVideoEditView::kStepForward, CVideoEditView::kRepeat}) {
        EXPECT_FALSE(edit->Button(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(edit->Slider()->isEnabled());

    PressFileButton(wnd, 2);
    Pump();
    EXPECT_EQ(Text(edit->FrameCountBox()), "No Video Loaded");
    EXPECT_EQ(edit->Slider()->minimum(), 1);
    EXPECT_EQ(edit->Slider()->maximum(), 100);
    EXPECT_EQ(edit->Slider()->value(), 1);
}

TEST_F(SourceVideoEditTest, PlayingFollowsTheClockToTheLastFrameOfTheFile)
{
    ASSERT_GE(CreateExperimentHere("Play"), 0);
    ExperimentDb().SetMode(2);
    CPropWndRec* wnd = Present(0);
    ASSERT_NE(wnd, nullptr);
    CVideoEditView* edit = PresentVideoEdit();
    ASSERT_NE(edit, nullptr);
    OpenDemo(wnd, 10);
    ASSERT_EQ(Text(edit->FrameCountBox()), "10");

    edit->Button(CVideoEditView::kPlayPause)->click();
    EXPECT_NE(PlayState.load(), kStopped);
    // The clock's frame messages move the number on; at the end it stands at the file's last frame.
    EXPECT_TRUE(Until([&] { return Text(edit->FrameNumberBox()) == "10"; })) << Text(edit->FrameNumberBox());
    EXPECT_EQ(edit->Slider()->value(), 10);
}

} // namespace
} // namespace kst
