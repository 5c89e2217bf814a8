#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDialog>
#include <QEventLoop>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QDockWidget>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/SyntheticVideo.h"
#include "foundation/MorvLog.h"
#include "foundation/StartStopConditions.h"
#include "foundation/ui/CKSTEditCheck.h"
#include "recording/AviReader.h"
#include "recording/SourceControl.h"
#include "recording/ui/CFileNameDialog.h"
#include "recording/ui/CStartStopDialog.h"
#include "recording/DynValueBuffer.h"
#include "shell/DemoMaterial.h"
#include "shell/Dvr.h"
#include "shell/FrameCommands.h"
#include "shell/ui/CommandWindowFixture.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"
#include "shell/RecorderLink.h"
#include "shell/RecordedFrames.h"
#include "recording/RecorderWorker.h"
#include "shell/StatusPanes.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FrameStatusBar.h"
#include "views/CVideoView.h"
#include "support/ScriptedUserPrompts.h"
#include "support/RightClick.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

namespace fs = std::filesystem;
using test::RecordedFrameNumbers;

using test::RunUntil;

// The real main window with a 20 s video in its first file source and an experiment selected.
class DvrWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GlobalStartStopConditions();
        GlobalStartStopConditions().Init();
        const std::string video = media.File("long.avi");
        std::string error;
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(SyntheticVideo::DarkDiscScene(160, 120)), 600, video, error))
            << error;
        BeforeFrame();
        frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"));
        frame->Create();
        if (frame->PaneCount() == 0) {
            frame->CreateDefaultPanes(1);
        }
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        ASSERT_TRUE(frame->Core().OpenFileInSource(0, video, error)) << error;
        RecorderReserve(0);
        experiment = std::make_unique<test::SelectedExperiment>(frame->Core());
        frame->UpdateCommandUI();
        // The status bar shows the sources' figures once the first second has measured them.
        ASSERT_TRUE(RunUntil([&] { return frame->Core().StatusPanesNow().refreshed; }));
    }
    void TearDown() override
    {
        frame.reset();
        experiment.reset();
        QApplication::processEvents();
        GlobalStartStopConditions() = saved;
    }
    // What the installation holds before the program starts.
    virtual void BeforeFrame() {}
    void RecorderReserve(uint64_t bytes);
    // The command as the window runs it from its menu or toolbar.
    void Choose(int id)
    {
        QAction* a = frame->CommandAction(id);
        ASSERT_NE(a, nullptr) << id;
        a->trigger();
    }
    QString DvrPane() { return frame->StatusPanes().Text(status_pane::kDvrStatus)->Text(); }
    void RefreshStatus() { frame->StatusPanes().Show(frame->Core().StatusPanesNow()); }

    test::TempFolder dir{"kst-window-dvr"};
    test::TempFolder media{"kst-window-dvr-media"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    StartStopConditions saved;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<test::SelectedExperiment> experiment;
};

void DvrWindowTest::RecorderReserve(uint64_t bytes)
{
    SourceEngine* e = frame->Core().Engine(0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(RecorderLinkOf(*e), nullptr);
    RecorderLinkOf(*e)->Worker().SetReserveBytes(bytes);
}

// Arm, the start input event, Pause for 60 played frames, Pause again, Stop: one session file whose frames are the
// frames played while recording and not paused, and the status pane says each state.
TEST_F(DvrWindowTest, ArmStartPauseResumeStopRecordsTheShownFrames)
{
    Dvr& dvr = frame->Core().DvrControl();
    ASSERT_EQ(dvr.AddInputEventOnLine(1), 0);
    StartStopConditions& c = GlobalStartStopConditions();
    c.startMode = 2;
    c.startInputEvent = 0;
    Choose(cmd::kPlaybackFile);
    const int64_t logMark = MorvLog::Instance().GetLastIndex();
    Choose(cmd::kArm);
    ASSERT_TRUE(dvr.IsArmed()) << (prompts.messages.empty() ? "" : prompts.messages[0].text);
    RefreshStatus();
    EXPECT_EQ(DvrPane(), QStringLiteral("Ready to record..."));
    // Armed, the frame-delivery pane makes room; the frame-rate pane shows the file's rate.
    EXPECT_FALSE(frame->StatusPanes().Pane(status_pane::kFdm)->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->StatusPanes().Text(status_pane::kFps)->Text().startsWith(QStringLiteral("FPS: ")));

    dvr.SetSimulatedInput(1, true);
    SourceControl& control = frame->Core().Control();
    // Each phase lasts a number of played frames, not of seconds: a loaded machine plays slower.
    SourceEngine* engine = frame->Core().Engine(0);
    auto playFrames = [&](uint64_t n) {
        const uint64_t from = engine->GetFileFrameCounter();
        return RunUntil([&] { return engine->GetFileFrameCounter() >= from + n; });
    };
    ASSERT_TRUE(RunUntil([&] { return control.IsAnySourceRecording(); }));
    ASSERT_TRUE(playFrames(30));
    RefreshStatus();
    EXPECT_EQ(DvrPane(), QStringLiteral("Recording..."));
    // The progress and queue panes stand in the bar while recording, with the recorded time and bytes.
    KSTRecordingProgressPane* progress = frame->StatusPanes().Progress();
    EXPECT_TRUE(progress->Shown());
    EXPECT_TRUE(progress->Text().contains(QStringLiteral(" recorded - est. "))) << progress->Text().toStdString();
    EXPECT_TRUE(frame->StatusPanes().Text(status_pane::kMqu)->Text().startsWith(QStringLiteral("MQU: ")));
    auto mark = [&](int id) { return frame->StatusPanes().Text(id)->Text(); };
    EXPECT_EQ(mark(status_pane::kRecordMark), QStringLiteral(" R "));
    EXPECT_EQ(mark(status_pane::kPauseMark), QStringLiteral("   "));
    Choose(cmd::kPause);
    ASSERT_TRUE(RunUntil([&] { return control.IsAnySourcePaused(); }));
    RefreshStatus();
    EXPECT_EQ(DvrPane(), QStringLiteral("Recording paused..."));
    EXPECT_EQ(mark(status_pane::kPauseMark), QStringLiteral(" P "));
    ASSERT_TRUE(playFrames(60));
    Choose(cmd::kPause);
    ASSERT_TRUE(RunUntil([&] { return !control.IsAnySourcePaused(); }));
    ASSERT_TRUE(playFrames(30));
    Choose(cmd::kStop);
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsRecording(); }));
    EXPECT_TRUE(dvr.IsArmed()) << "a stop leaves the DVR armed for the next start";
    RefreshStatus();
    EXPECT_FALSE(frame->StatusPanes().Progress()->Shown());
    EXPECT_EQ(mark(status_pane::kRecordMark), QStringLiteral("   "));
    EXPECT_EQ(mark(status_pane::kPauseMark), QStringLiteral("   "));

    std::vector<std::string> avis;
    for (const auto& e : fs::recursive_directory_iterator(experiment->Folder())) {
        if (e.path().extension() == ".AVI") {
            avis.push_back(e.path().string());
        }
    }
    ASSERT_EQ(avis.size(), 1u);
    const std::vector<int> numbers = RecordedFrameNumbers(avis[0]);
    ASSERT_GT(numbers.size(), 30u);
    // Consecutive played frames, with one gap: the 60 or more frames played while paused.
    int gaps = 0;
    for (size_t i = 1; i < numbers.size(); ++i) {
        ASSERT_GT(numbers[i], numbers[i - 1]) << i;
        if (numbers[i] != numbers[i - 1] + 1) {
            ++gaps;
            EXPECT_GT(numbers[i] - numbers[i - 1], 60) << "the pause lasted 60 played frames";
        }
    }
    EXPECT_EQ(gaps, 1);
    AviReader reader(avis[0]);
    EXPECT_EQ(reader.GetTotalFrames(), static_cast<int64_t>(numbers.size()));
    // Started by its input event the recording logs no start entry; its stop names the file with
    // the dropped frames and the peak queue use.
    const std::string stopped = "Recording \"" + fs::path(avis[0]).filename().string() + "\" stopped (";
    int stops = 0;
    MorvLog& log = MorvLog::Instance();
    for (int64_t i = logMark + 1; i <= log.GetLastIndex(); ++i) {
        const std::string m = log.GetMessage(i);
        if (log.GetCode(i) == "C142" && m.rfind(stopped, 0) == 0) {
            ++stops;
            EXPECT_NE(m.find(" dropped frame(s), "), std::string::npos) << m;
            EXPECT_EQ(m.substr(m.size() - 5), " MQU)") << m;
        }
    }
    EXPECT_EQ(stops, 1);
    Choose(cmd::kArm);
    EXPECT_FALSE(dvr.IsArmed());
}

// The conditions dialog of the DVR menu: "After" 00:00:00 is refused with its box and the dialog stays
// open; 00:00:03 is accepted and the DVR's delayed start counts it down in the status pane.
TEST_F(DvrWindowTest, StartStopConditionsDialogStoresADelayThatRecordCountsDown)
{
    bool refusedWhileOpen = false;
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<CStartStopDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->StartModes()->button(1)->click();
        for (int k = 0; k < 3; ++k) {
            d->StartField(k)->setValue(0);
        }
        d->accept();
        refusedWhileOpen = d->isVisible();
        // Typed as a person types it: the seconds field keeps the digit and drops the rest.
        auto* seconds = d->StartField(2)->findChild<CKSTEditCheck*>();
        ASSERT_NE(seconds, nullptr);
        seconds->selectAll();
        QTest::keyClicks(seconds, QStringLiteral("x-3."));
        EXPECT_EQ(seconds->text(), QStringLiteral("3"));
        EXPECT_EQ(d->StartField(2)->value(), 3);
        d->accept();
    });
    Choose(cmd::kStartStopConditions);
    EXPECT_TRUE(refusedWhileOpen);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Start recording after 00:00:00 is selected. Please set a valid time.");
    EXPECT_EQ(GlobalStartStopConditions().startMode, 1);
    EXPECT_EQ(GlobalStartStopConditions().startDelayInSeconds, 3.0);

    Choose(cmd::kPlaybackFile);
    Choose(cmd::kRecord);
    ASSERT_TRUE(frame->Core().DvrControl().IsWaitingAll());
    RefreshStatus();
    EXPECT_EQ(DvrPane(), QStringLiteral("Start in 00:00:03"));
    ASSERT_TRUE(RunUntil([&] { return frame->Core().DvrControl().StartCountdown() == 2; }));
    RefreshStatus();
    EXPECT_EQ(DvrPane(), QStringLiteral("Start in 00:00:02"));
    ASSERT_TRUE(RunUntil([&] { return frame->Core().Control().IsAnySourceRecording(); }));
    Choose(cmd::kStop);
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsRecording(); }));
}

// A polygon begun in the video view of the file source, not yet closed, is an arena definition under
// way: Arm, Record, Record from the files and the source's own Record are refused with their boxes and
// nothing is armed or recorded; once the polygon is closed, Arm arms.
TEST_F(DvrWindowTest, AnArenaDefinitionUnderWayRefusesArmAndRecord)
{
    const int pane = FamilyPaneIds(SourceFamily::Video)[0];
    frame->PresentPane(pane);
    if (CMorvPane* p = frame->FindPane(pane); p != nullptr && p->DockingPane() != nullptr) {
        // Room for the picture: the default layout gives the pane a narrow strip.
        p->DockingPane()->setFloating(true);
        p->DockingPane()->resize(660, 520);
    }
    CVideoView* view = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        view = CVideoView::ViewOf(0);
        return view != nullptr && view->isVisible() && view->width() > 100 && view->height() > 100;
    }));
    // A click as the mouse makes it: press and release at one point.
    auto click = [&](Qt::MouseButton button, QPoint at) {
        const QPointF local(at);
        const QPointF global(view->mapToGlobal(at));
        QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &release);
    };
    view->SetArenaMode(true);
    view->SetTool(4);
    const std::vector<QPoint> corners = {QPoint(30, 30), QPoint(90, 30), QPoint(60, 90)};
    click(Qt::LeftButton, corners[0]);
    ASSERT_TRUE(view->IsArenaEditActive());
    frame->UpdateCommandUI();

    const std::string record = "C905 Can not start recording before arena definition is finished";
    const struct {
        int command;
        std::string box;
        std::string caption;
    } cases[] = {
        {cmd::kArm, "C905 Can not be armed for remote recording before arena definition is finished.", ""},
        {cmd::kRecord, record, ""},
        {cmd::kRecordFile, record, ""},
        {kSourceRecordIds[0], record, "Kestrio Atelion"},
    };
    Dvr& dvr = frame->Core().DvrControl();
    for (const auto& c : cases) {
        prompts.messages.clear();
        Choose(c.command);
        ASSERT_EQ(prompts.messages.size(), 1u) << c.command;
        EXPECT_EQ(prompts.messages[0].text, c.box) << c.command;
        EXPECT_EQ(prompts.messages[0].caption, c.caption) << c.command;
        EXPECT_FALSE(dvr.IsArmed()) << c.command;
        EXPECT_FALSE(frame->Core().IsRecording()) << c.command;
        EXPECT_FALSE(dvr.IsWaitingAll()) << c.command;
    }

    click(Qt::LeftButton, corners[1]);
    click(Qt::LeftButton, corners[2]);
    test::RightClick(view, corners[2]);
    ASSERT_FALSE(view->IsArenaEditActive());
    prompts.messages.clear();
    Choose(cmd::kArm);
    EXPECT_TRUE(dvr.IsArmed()) << (prompts.messages.empty() ? "" : prompts.messages[0].text);
    Choose(cmd::kArm);
    EXPECT_FALSE(dvr.IsArmed());
}

// Arm and Record first save the current overlay's settings, so the experiment's settings file holds
// what the recording is made with (here it was removed before each command).
TEST_F(DvrWindowTest, ArmAndRecordSaveTheOverlaySettingsFirst)
{
    const std::string overlay = experiment->OverlayPath();
    ASSERT_FALSE(overlay.empty());
    Dvr& dvr = frame->Core().DvrControl();
    Choose(cmd::kPlaybackFile);
    fs::remove(overlay);
    Choose(cmd::kArm);
    ASSERT_TRUE(dvr.IsArmed()) << (prompts.messages.empty() ? "" : prompts.messages[0].text);
    EXPECT_TRUE(fs::exists(overlay)) << "saved at arming";
    Choose(cmd::kArm);
    ASSERT_FALSE(dvr.IsArmed());
    fs::remove(overlay);
    Choose(cmd::kRecord);
    ASSERT_TRUE(RunUntil([&] { return frame->Core().Control().IsAnySourceRecording(); }));
    EXPECT_TRUE(fs::exists(overlay)) << "saved before the recording started";
    Choose(cmd::kStop);
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsRecording(); }));
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0].text;
}

// The status text pane takes what the window's width leaves beside the other panes shown, less
// 53 pixels: it follows a resize pixel for pixel and gives way to the recording's panes. In the
// shrunk layout it leaves 41 pixels, and 191 while every source records unarmed, so that the
// recording's panes find room.
TEST_F(DvrWindowTest, TheStatusTextPaneTakesWhatTheOtherPanesLeave)
{
    FrameStatusBar& bar = frame->StatusPanes();
    KSTStatusTextPane* text = bar.Text(status_pane::kText);
    ASSERT_NE(text, nullptr);
    QStatusBar* status = frame->statusBar();
    // What the bar's width leaves beside the text pane and the other panes shown.
    auto leftOver = [&](bool recordingPanes) {
        int others = 0;
        for (const int id : {status_pane::kMaker, status_pane::kOutputs, status_pane::kDvr, status_pane::kDvrStatus,
                             status_pane::kProgress, status_pane::kFdm, status_pane::kRecordingEnabled,
                             status_pane::kMqu, status_pane::kDrops, status_pane::kRecordMark, status_pane::kPauseMark,
                             status_pane::kFrameSize, status_pane::kFps}) {
            QWidget* w = bar.Pane(id);
            if (w != nullptr && !w->isHidden() && (recordingPanes || !FrameStatusBar::IsRecordingPane(id))) {
                others += w->sizeHint().width();
            }
        }
        return status->width() - others - text->FittedWidth();
    };
    auto panes = [&] {
        std::string out = "bar " + std::to_string(status->width()) + ", text " + std::to_string(text->FittedWidth());
        for (const int id : {status_pane::kMaker, status_pane::kOutputs, status_pane::kDvr, status_pane::kDvrStatus,
                             status_pane::kProgress, status_pane::kFdm, status_pane::kRecordingEnabled,
                             status_pane::kMqu, status_pane::kDrops, status_pane::kRecordMark, status_pane::kPauseMark,
                             status_pane::kFrameSize, status_pane::kFps}) {
            QWidget* w = bar.Pane(id);
            out += "; " + std::to_string(id) + (w->isHidden() ? " hidden " : " shown ") + std::to_string(w->sizeHint().width());
        }
        return out;
    };
    auto resizeTo = [&](int width) {
        frame->resize(width, 800);
        return RunUntil([&] { return status->width() == width; });
    };
    // Room for every pane a recording shows (the recording-enabled pane alone takes its longest text).
    ASSERT_TRUE(resizeTo(2200));
    EXPECT_EQ(leftOver(true), 53) << panes();
    const int idle = text->FittedWidth();
    ASSERT_TRUE(resizeTo(2400));
    EXPECT_EQ(text->FittedWidth(), idle + 200) << "the pane follows the window";
    ASSERT_TRUE(resizeTo(2200));

    Choose(cmd::kPlaybackFile);
    Choose(cmd::kRecord);
    ASSERT_TRUE(RunUntil([&] { return frame->Core().Control().AreAllSourcesRecording(); }));
    ASSERT_TRUE(RunUntil([&] { return !bar.Progress()->isHidden(); })) << "the progress pane comes with the recording";
    EXPECT_EQ(leftOver(true), 53) << panes();
    EXPECT_LT(text->FittedWidth(), idle) << "the text pane makes room for the recording's panes";

    Choose(cmd::kShrink);
    ASSERT_TRUE(frame->IsShrunk());
    ASSERT_TRUE(resizeTo(2200));
    EXPECT_TRUE(bar.Progress()->isHidden()) << "the shrunk layout has no progress pane";
    EXPECT_EQ(leftOver(false), 191) << panes();

    Choose(cmd::kStop);
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsRecording(); }));
    ASSERT_TRUE(RunUntil([&] { return leftOver(false) == 41; })) << panes();
}

// A program started with KST_SIMULATED_INPUTS=3:1: the simulated input line 3 pulses a second after
// each arming.
class DvrInputPulseWindowTest : public DvrWindowTest {
protected:
    void BeforeFrame() override { ::setenv(kSimulatedInputsVariable, "3:1", 1); }
    void TearDown() override
    {
        DvrWindowTest::TearDown();
        ::unsetenv(kSimulatedInputsVariable);
    }
};

// DVR > Arm with the start on an input event of line 3: the pulse starts the recording, DVR > Stop
// ends it and leaves the DVR armed without a second pulse; disarmed and armed again, the next pulse
// starts the next recording. Arming waits for the line: nothing records before the tick.
TEST_F(DvrInputPulseWindowTest, EachArmingPulsesTheLineThatStartsTheRecording)
{
    Dvr& dvr = frame->Core().DvrControl();
    ASSERT_EQ(dvr.AddInputEventOnLine(3), 0);
    StartStopConditions& c = GlobalStartStopConditions();
    c.startMode = 2;
    c.startInputEvent = 0;
    Choose(cmd::kPlaybackFile);
    SourceControl& control = frame->Core().Control();
    SourceEngine* engine = frame->Core().Engine(0);
    auto playFrames = [&](uint64_t n) {
        const uint64_t from = engine->GetFileFrameCounter();
        return RunUntil([&] { return engine->GetFileFrameCounter() >= from + n; });
    };
    auto recordings = [&] {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(experiment->Folder())) {
            n += e.path().extension() == ".AVI" ? 1 : 0;
        }
        return n;
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Choose(cmd::kArm);
        ASSERT_TRUE(dvr.IsArmed()) << (prompts.messages.empty() ? "" : prompts.messages[0].text);
        EXPECT_FALSE(control.IsAnySourceRecording()) << "armed, the recording waits for the line";
        ASSERT_TRUE(RunUntil([&] { return control.IsAnySourceRecording(); }));
        ASSERT_TRUE(playFrames(15));
        Choose(cmd::kStop);
        ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsRecording(); }));
        EXPECT_TRUE(dvr.IsArmed());
        // Still armed, the line stays at rest: no recording starts again before the DVR is armed anew.
        ASSERT_TRUE(playFrames(90));
        EXPECT_FALSE(control.IsAnySourceRecording());
        EXPECT_EQ(recordings(), round);
        Choose(cmd::kArm);
        EXPECT_FALSE(dvr.IsArmed());
    }
}

// An installation set up for the acquisition system's control.
class DvrRemoteWindowTest : public DvrWindowTest {
protected:
    void BeforeFrame() override { dir.Write("Dvr.ini", "DvrSetup=Remote\nAcquisitionSystem=Trivanta\n"); }
};

// In the remote set-up, Record from the video files asks for the recording's name in the file-name
// dialog, proposing the played file's numbered name; the typed name gets its extension and the
// recording is made under it.

TEST_F(DvrRemoteWindowTest, RemoteSetUpAsksForTheNameOfARecordingFromFile)
{
    ASSERT_EQ(frame->Core().DvrControl().GetSetup(), Dvr::Setup::kRemote);
    EXPECT_EQ(frame->Core().DvrControl().GetAcquisitionSystem(), Dvr::AcquisitionSystem::kTrivanta);
    std::string proposed;
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<CFileNameDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("File Name Options"));
        proposed = d->NameField()->text().toStdString();
        d->NameField()->setText(QStringLiteral("rat 12"));
        d->accept();
    });
    Choose(cmd::kRecordFile);
    ASSERT_TRUE(RunUntil([&] { return frame->Core().Control().IsAnySourceRecording(); }));
    Choose(cmd::kStop);
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsRecording(); }));
    EXPECT_EQ(proposed, "long-01.AVI");
    std::vector<std::string> avis;
    for (const auto& e : fs::recursive_directory_iterator(experiment->Folder())) {
        if (e.path().extension() == ".AVI") {
            avis.push_back(e.path().filename().string());
        }
    }
    EXPECT_EQ(avis, std::vector<std::string>{"rat 12.AVI"});
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0].text;
}

} // namespace
} // namespace kst
