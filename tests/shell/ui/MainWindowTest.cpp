/*
 * Drives the real main window from the outside: a test triggers menu commands or posts window
 * messages, then reads the core, the log, the panes and the recorded prompts to see what came of
 * it. File dialogs and message boxes are answered by scripted prompts, so the answer has to be
 * queued before the command that asks for it. Much of the work arrives through the event loop, so
 * tests pump events with RunUntil before they assert. The log is shared by the whole process, so
 * tests that look for new entries first remember its last index and read only what follows.
 */
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QHeaderView>
#include <QTest>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/playback/PlaybackClock.h"
#include "foundation/BuildSettings.h"
#include "foundation/MorvLog.h"
#include "foundation/ui/CMessagesPane.h"
#include "recording/AviTestMedia.h"
#include "equipment/AccesBoard.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameServices.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/StatusPanes.h"
#include "shell/WindowTimers.h"
#include "engine/playback/PlaybackControls.h"
#include "experiments/extractor/ExtractorController.h"
#include "experiments/ui/CExtractDialog.h"
#include "shell/ui/CEquipmentDlg.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FramePanes.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/RunUntil.h"

namespace kst {
namespace {

// Runs the event loop until done() holds; false when it does not within the limit.
using test::RunUntil;

// Counts frames by decoding the stream instead of reading a number stored in the container:
// -count_frames makes ffprobe read every frame and report nb_read_frames. The csv format with p=0
// prints the bare number, which atoi can take as it stands. A failed run gives -1, which no
// recorder count can equal.
int DecodedFrameCount(const std::string& path)
{
    const test::ProgramResult r = test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    return r.exitCode == 0 ? std::atoi(r.output.c_str()) : -1;
}

// Writes beside the test executable, so the pictures outlive the temporary folders. The suffix of
// name chooses the image format. A failed save is reported but does not stop the test.
void SaveScreenshot(QWidget& w, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(dir.toStdString());
    EXPECT_TRUE(w.grab().toImage().save(dir + QStringLiteral("/") + name));
}

// The real main window in a configuration folder of its own, shown and activated.
class MainWindowTest : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so tests may rely on an activated
    // frame with at least the default panes.
    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"));
        frame->Create();
        // Create() may already have brought panes, and the defaults are added only to a frame that
        // has none.
        if (frame->PaneCount() == 0) {
            frame->CreateDefaultPanes(1);
        }
        frame->resize(1280, 860);
        frame->show();
        // Activation comes through the event loop after show(), so the core is polled instead of
        // being asked once.
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
    }
    // The frame goes first, while the prompts and the folder it was given still exist. Events left
    // in the queue are then handled before the next test builds its window.
    void TearDown() override
    {
        frame.reset();
        QApplication::processEvents();
    }
    // The demonstration video, made once for the whole program.
    static const std::string& DemoVideo()
    {
        // The folder must be declared before the path, whose initializer uses it. Both are static,
        // so the video stays on disk until the program ends. A failed write is reported only in
        // the test that asked first; later callers get the same path without a new attempt.
        static test::TempFolder media("kst-demo-ui");
        static const std::string path = [] {
            const std::string p = media.File("demo.avi");
            std::string error;
            EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kDemoFrames, p, error)) << error;
            return p;
        }();
        return path;
    }
    // Frames played by the first source. Call it only with a source open: at(0) throws on an empty
    // list.
    uint32_t PlaybackFrame() { return frame->Core().Summary().sources.at(0).framesPlayed; }
    // Opens the demo through the File menu's command and the file dialog.
    void OpenDemoFromTheFileMenu()
    {
        // Queued before the trigger, because the file dialog takes its answer from here while
        // trigger() is still running.
        prompts.files.push_back(DemoVideo());
        QAction* open = frame->CommandAction(cmd::kOpenVideoFile);
        ASSERT_NE(open, nullptr);
        // Brings the action's visible and enabled state up to date with the core, which the next
        // check reads.
        frame->UpdateCommandUI();
        ASSERT_TRUE(open->isVisible() && open->isEnabled());
        open->trigger();
        // The dialog has been asked for by the time trigger() returns, so no event loop is needed
        // here. A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(prompts.openRequests.size(), 1u);
        ASSERT_NE(frame->Core().Engine(0), nullptr);
    }

    test::TempFolder dir{"kst-window"};
    test::ScriptedUserPrompts prompts;
    // Built from prompts, so it is declared after it. Members are destroyed in reverse order, so
    // the scope ends before the prompts it refers to are gone.
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

// A FIFO chosen in File > Open Video File is refused at once with a box: nothing waits on a writer
// that never comes, and no source holds it.
TEST_F(MainWindowTest, OpenVideoFileRefusesAFifoWithoutWaiting)
{
    const std::string fifo = dir / "video.avi";
    // The owner may read and write it, so a refusal does not come from the file's permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    prompts.files.push_back(fifo);
    frame->UpdateCommandUI();
    QAction* open = frame->CommandAction(cmd::kOpenVideoFile);
    ASSERT_TRUE(open->isVisible() && open->isEnabled());
    // The command runs on this thread, so an open that blocked on the FIFO would hang the test
    // right here instead of failing an assertion.
    open->trigger();
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    ASSERT_EQ(prompts.messages.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix. What follows the prefix is left open, except that it must name the file.
    EXPECT_EQ(prompts.messages[0].text.rfind("Cannot open selected file: ", 0), 0u) << prompts.messages[0].text;
    EXPECT_NE(prompts.messages[0].text.find(fifo), std::string::npos) << prompts.messages[0].text;
    EXPECT_FALSE(frame->Core().Playback().IsPlaybackTimerRunning());
}

TEST_F(MainWindowTest, TheDemoOpensFromTheFileMenuPlaysAndItsMessagesReachTheWindow)
{
    OpenDemoFromTheFileMenu();
    EXPECT_TRUE(frame->Core().Playback().IsPlaybackTimerRunning());
    // The set-up a person loads with the demo: stop, set up the tracker and the zone, play again.
    frame->CommandAction(cmd::kStopFile)->trigger();
    // Opening has already started playback, so frames may have gone by before the stop. The file
    // position and the playback clock are separate states, and both go back so that the tracker
    // sees the crossing from the first frame.
    frame->Core().SetFilePosition(0);
    frame->Core().Playback().Clock().Rewind();
    std::string error;
    ASSERT_TRUE(ApplyDemoSetup(frame->Core(), error)) << error;
    // Taken after the set-up, so that the search for C304 further down sees only what is logged
    // from here on.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    frame->UpdateCommandUI();
    // With the event statistics view open the played frames' results are handed to it.
    frame->CommandAction(cmd::kPaneEventStatistics)->trigger();
    QAction* play = frame->CommandAction(cmd::kPlaybackFile);
    ASSERT_TRUE(play->isVisible() && play->isEnabled());
    play->trigger();
    // Half the frames are still to come at this point, so the status text can be read while the
    // source is playing.
    ASSERT_TRUE(RunUntil([&] { return PlaybackFrame() >= kDemoFrames / 2; }));
    // The status texts are read right after this, so the frame is told to refresh them first.
    frame->SourcesChanged();
    QApplication::processEvents();
    const QString state = frame->StatusPanes().Text(status_pane::kText)->Text();
    EXPECT_TRUE(state.startsWith(QStringLiteral("Source 1: Playing, frame "))) << state.toStdString();
    EXPECT_EQ(frame->StatusPanes().Text(status_pane::kFrameSize)->Text(), QStringLiteral(" 640x480 "));
    SaveScreenshot(*frame, QStringLiteral("main_window_demo_playing.png"));
    ASSERT_TRUE(RunUntil([&] { return PlaybackFrame() >= kDemoFrames; }));
    // The condition never holds and the limit is zero, so this is called only to give the event
    // loop a turn. Its false result is ignored on purpose.
    RunUntil([] { return false; }, 0);
    QApplication::processEvents();

    // The tracking state and the results reached their handlers on this thread.
    EXPECT_GE(frame->Core().HandledCount(frame_msg::kTrackingState), 1u);
    EXPECT_GE(frame->Core().HandledCount(frame_msg::kResultsReady), 1u);
    EXPECT_GE(frame->Core().HandledCount(frame_msg::kPlaybackFrame), 1u);
    // The cast gives null for an absent pane as well as for a pane of another class, so the one
    // check below covers both.
    auto* messages = dynamic_cast<CMessagesPane*>(frame->FindPane(cmd::kPaneMessages));
    ASSERT_NE(messages, nullptr);
    ASSERT_NE(messages->List(), nullptr);
    const std::string log = messages->List()->GetLogText();
    EXPECT_NE(log.find("Play file started"), std::string::npos);
    EXPECT_NE(log.find("Tracking ready"), std::string::npos) << log;
    bool trackedAfterMark = false;
    // Starts one past the mark, which is itself an older entry: with a mark of 40 and a last index
    // of 43 it reads 41, 42 and 43. The last index is asked for again on each pass, so entries
    // written during the scan are read too.
    for (int64_t i = mark + 1; i <= MorvLog::Instance().GetLastIndex(); ++i) {
        trackedAfterMark = trackedAfterMark || MorvLog::Instance().GetCode(i) == "C304";
    }
    EXPECT_TRUE(trackedAfterMark);
    // The animal crossed the zone once, and the line followed it.
    const SessionSummary s = frame->Core().Summary();
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].count, 1);
    SaveScreenshot(*frame, QStringLiteral("main_window_demo_played.png"));
}

TEST_F(MainWindowTest, ClosingWhileRecordingStopsTheRecordingAndTheFileIsComplete)
{
    OpenDemoFromTheFileMenu();
    std::string error;
    ASSERT_TRUE(frame->Core().StartRecording(dir.File("rec"), error)) << error;
    // Enough frames for the close to interrupt a recording that is well under way, not one that
    // has just started.
    ASSERT_TRUE(RunUntil([&] { return frame->Core().Summary().sources[0].framesRecorded >= 20; }));
    frame->CommandAction(cmd::kExit)->trigger();
    // The window waits for the recorder, then closes by itself.
    EXPECT_TRUE(frame->Core().IsClosePending() || !frame->isVisible());
    // Closing hides the window, but the fixture still owns the frame, so its core can be asked for
    // the summary afterwards.
    ASSERT_TRUE(RunUntil([&] { return !frame->isVisible(); }));
    const SessionSummary s = frame->Core().Summary();
    ASSERT_EQ(s.sources.size(), 1u);
    EXPECT_GE(s.sources[0].framesRecorded, 20);
    EXPECT_EQ(s.sources[0].droppedFrames, 0);
    // The recorder's own count is compared with what can be decoded from the file. If it reports
    // 20 frames and the last ones never reached the disk, ffprobe finds fewer and the test fails.
    EXPECT_EQ(DecodedFrameCount(s.sources[0].videoPath), s.sources[0].framesRecorded);
    EXPECT_FALSE(frame->Core().IsRecording());
    // The layout was saved on the way out.
    EXPECT_TRUE(std::filesystem::exists(frame->AutoLayoutPath().toStdString()));
}

TEST_F(MainWindowTest, ARefusedCloseKeepsTheSecondTimerRunning)
{
    // Stands in for a running calibration: while the query answers true, the frame refuses to
    // close.
    frame->Core().SetCalibrationQuery([] { return true; });
    frame->CommandAction(cmd::kExit)->trigger();
    // Gives a close that was only queued the chance to happen before the window is checked.
    QApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    ASSERT_FALSE(prompts.messages.empty());
    EXPECT_EQ(prompts.messages.back().text, "Cannot exit. Stop calibration first.");
    EXPECT_TRUE(frame->Core().Timers().IsTimerSet(MainFrameCore::kTimerSecond));
    // Removes the query again, so that TearDown takes down a frame with no calibration in its way.
    frame->Core().SetCalibrationQuery(nullptr);
}

TEST_F(MainWindowTest, ViewCommandsPresentTheirPanesOnceAndLogEveryTime)
{
    struct Case {
        int id;
        const char* code;
        const char* text;
    };
    // 928 is an area pane of source 3, though no source is open here: presenting a pane does not
    // depend on its source.
    const Case cases[] = {{928, "C122", "Area Properties for source 3 presented"},
                          {cmd::kPaneMessages, "C123", "Messages view presented"},
                          {1032, "C244", "Photometry visualizations view presented"},
                          {cmd::kPaneGlobal, "C193", "Video properties view presented"}};
    for (const Case& c : cases) {
        // The second round meets the pane that the first left open. It must log again without
        // adding another pane.
        for (int round = 0; round < 2; ++round) {
            frame->PresentPane(c.id);
            QApplication::processEvents();
            MorvLog& log = MorvLog::Instance();
            // Reads the newest entry, so it also requires that nothing else is logged between
            // presenting the pane and this check.
            EXPECT_EQ(log.GetCode(log.GetLastIndex()), c.code) << c.id;
            EXPECT_EQ(log.GetMessage(log.GetLastIndex()), c.text) << c.id;
        }
        int panes = 0;
        std::set<int> ids;
        frame->CollectPanes(ids);
        panes = static_cast<int>(ids.count(c.id));
        EXPECT_EQ(panes, 1) << c.id;
        ASSERT_NE(frame->FindPane(c.id), nullptr);
        EXPECT_TRUE(frame->FindPane(c.id)->DockingPane()->isVisible()) << c.id;
    }
    // Every pane of the tables has its (empty) pane; a command that is no pane has none.
    for (const int id : {903, 907, 901, 905, 911, 909, 1020, 1030, 913, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017,
                         1018, 32823, 33242, 33244, 33249, 33253, 33260}) {
        // Calls CreatePane directly and not through a command, so neither the menu state nor the
        // log plays a part.
        EXPECT_NE(frame->CreatePane(id, 0), nullptr) << id;
    }
    EXPECT_EQ(frame->CreatePane(33049, 0), nullptr);
    EXPECT_EQ(frame->CreatePane(4711, 0), nullptr);
    // The View menu lists source 1 only; the DVR menu shows no source submenu.
    EXPECT_TRUE(frame->Menu(QStringLiteral("&View/Source &1"))->menuAction()->isVisible());
    // Menus are looked up by their caption path, mnemonic ampersands included. The submenu of
    // source 2 exists and is merely hidden, since its menuAction() can be asked.
    EXPECT_FALSE(frame->Menu(QStringLiteral("&View/Source &2"))->menuAction()->isVisible());
    EXPECT_FALSE(frame->Menu(QStringLiteral("&DVR/Source &1"))->menuAction()->isVisible());
}

// The default layout's Messages pane lists time, code and message; closed and opened again from the
// View menu it lists time and message, and its Save command (from its context menu, as a right
// click opens it) writes each entry as time and message. Assistive technology reads the list and
// its rows.
TEST_F(MainWindowTest, TheViewMenusMessagesPaneListsTimesAndMessagesAndSavesThemWithoutCodes)
{
    // The expected look of the list. The two containers run in parallel: widths[c] belongs to
    // columns[c], so they must have the same length.
    struct Form {
        const char* what;
        QStringList columns;
        std::vector<int> widths;
    };
    // The column count is checked fatally before the loop, since c indexes both expected
    // containers. That ASSERT leaves only the lambda, and the trace tells which form failed.
    auto checkColumns = [](CLogMessagesCtl& list, const Form& f) {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(list.model()->columnCount(), f.columns.size());
        for (int c = 0; c < f.columns.size(); ++c) {
            EXPECT_EQ(list.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), f.columns[c]);
            EXPECT_EQ(list.horizontalHeader()->sectionSize(c), f.widths[static_cast<size_t>(c)]);
        }
    };
    auto* first = dynamic_cast<CMessagesPane*>(frame->FindPane(cmd::kPaneMessages));
    ASSERT_NE(first, nullptr);
    // The pane exists before its list does, so the list is waited for.
    ASSERT_TRUE(RunUntil([&] { return first->List() != nullptr; }));
    checkColumns(*first->List(), {"default layout", {"Time", "Code", "Message"}, {80, 40, 1000}});
    first->DockingPane()->close();
    // The command below must find no Messages pane, or it would present the old three-column one
    // instead of making the two-column form.
    ASSERT_TRUE(RunUntil([&] { return frame->FindPane(cmd::kPaneMessages) == nullptr; }));

    frame->UpdateCommandUI();
    QAction* view = frame->CommandAction(cmd::kPaneMessages);
    ASSERT_TRUE(view != nullptr && view->isVisible() && view->isEnabled());
    view->trigger();
    auto* pane = dynamic_cast<CMessagesPane*>(frame->FindPane(cmd::kPaneMessages));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(RunUntil([&] { return pane->List() != nullptr && pane->List()->isVisible(); }));
    CLogMessagesCtl& list = *pane->List();
    checkColumns(list, {"View menu", {"Time", "Message"}, {80, 1000}});

    const std::string message = "an entry to save";
    KST_LOG(0, "C777", "%s", message.c_str());
    MorvLog& log = MorvLog::Instance();
    int64_t index = log.GetLastIndex();
    // Walks back from the newest entry until the message matches. If two foreign entries followed
    // ours at 55, it tries 57, 56 and then 55. Index 0 ends the search, and the ASSERT below then
    // catches a message that was not found.
    while (index > 0 && log.GetMessage(index) != message) {
        --index; // a frame thread may have written meanwhile
    }
    const MorvLogEntry entry = log.GetEntry(index);
    ASSERT_EQ(entry.message, message);
    // A list row is the entry's slot in the log's ring, not its running index: entry kRingSize + 5
    // is shown in row 5.
    const int row = static_cast<int>(index % MorvLog::kRingSize);
    // Rows count from 0, so the row exists once the count is greater than its number.
    ASSERT_TRUE(RunUntil([&] { return list.RowCount() > row; }));
    // Qt keeps this interface in its own cache, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Messages"));
    ASSERT_NE(accessible->tableInterface(), nullptr);
    // Column 1 is the message in this two-column form; in the default layout it would be the code.
    QAccessibleInterface* cell = accessible->tableInterface()->cellAt(row, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QString::fromStdString(message));

    // Right click: press, the context menu, release; then the menu's Save command and the file dialog.
    QWidget* viewport = list.viewport();
    const QPoint at(30, 8);
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    // QTest sends the bare mouse press, so the context menu event that a platform would add is
    // sent by hand. It carries the point twice, in viewport and in screen coordinates.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menuEvent);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    QMenu* menu = list.ContextMenu();
    ASSERT_TRUE(RunUntil([&] { return menu->isVisible(); }));
    QAction* save = nullptr;
    // Keeps the current value when the caption does not match, so save stays null if no action has
    // it.
    for (QAction* a : menu->actions()) {
        save = a->text() == QStringLiteral("Save Log To File...") ? a : save;
    }
    ASSERT_NE(save, nullptr);
    const std::string saved = dir.File("saved.log");
    prompts.files.push_back(saved);
    save->trigger();
    // Triggering the action from code does not close the popup as a click would, so it is hidden
    // here.
    menu->hide();
    ASSERT_FALSE(prompts.saveRequests.empty());
    // The name proposed in the dialog, which is independent of the path the script answers with.
    EXPECT_EQ(prompts.saveRequests.back().fileName, "Morvane.log");
    const std::string text = test::ReadText(saved);
    // Time, one space, message and CRLF. A code between the two would break this match as well.
    EXPECT_NE(text.find(entry.time + " " + message + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" C777 "), std::string::npos) << "the saved lines carry no codes";
}

TEST_F(MainWindowTest, PostedMessagesFromOtherThreadsAreHandledOnTheWindowThread)
{
    // A default id stands for no thread, so the comparison at the end also fails if the handler
    // never ran.
    std::thread::id handledOn;
    // The test also expects the frame's own box for this message, so a handler registered with
    // On() must not replace the frame's handling.
    frame->Core().Messages().On(frame_msg::kBoardIrqError, [&](const platform::PostedMessage&) {
        handledOn = std::this_thread::get_id();
    });
    std::thread poster([&] {
        platform::Post(frame->Core().MainWindowId(), frame_msg::kFileCorrupted, 0, 0);
        platform::Post(frame->Core().MainWindowId(), frame_msg::kBoardIrqError, 1, 0);
    });
    // After the join both messages are queued in a fixed order, and the boxes are expected in that
    // order. The window's thread handles them only once RunUntil turns the event loop.
    poster.join();
    ASSERT_TRUE(RunUntil([&] { return prompts.messages.size() >= 2; }, 10));
    EXPECT_EQ(prompts.messages[0].text, "Cannot open selected file, since it is corrupted");
    EXPECT_EQ(prompts.messages[1].text,
              "C985 Pending IRQ error in AccesIO board driver. Please stop Kestrio and restart the computer.");
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

// A pane that keeps the updates it is sent.
class HintPane : public CMorvPane {
public:
    HintPane() : CMorvPane(960) {}
    QString GetTitle() const override { return QStringLiteral("Hints"); }
    void OnUpdate(CMorvPane*, int hint, intptr_t object) override { updates.emplace_back(hint, object); }
    std::vector<std::pair<int, intptr_t>> updates;
};

TEST_F(MainWindowTest, TheUpdateAllPanesMessageAndTheAcceleratorsReachTheFrame)
{
    // The frame takes ownership. The pointer that comes back is only a view of the same object, so
    // the cast to its real type holds.
    auto* pane = static_cast<HintPane*>(frame->AttachPane(std::make_unique<HintPane>(), 1));
    QApplication::processEvents();
    // Attaching may itself send updates. They are dropped, so that front() is the posted one.
    pane->updates.clear();
    platform::Post(frame->Core().MainWindowId(), CMorvMainFrame::kHintUpdateAllPanesMessage, 77, 12);
    ASSERT_TRUE(RunUntil([&] { return !pane->updates.empty(); }, 10));
    // The two values arrive swapped: the message's second one, 12, becomes the hint and its first
    // one, 77, the object.
    EXPECT_EQ(pane->updates.front(), (std::pair<int, intptr_t>{12, 77}));
    const struct {
        int id;
        const char* keys;
    } keys[] = {{cmd::kOpenVideoFile, "Ctrl+O"}, {cmd::kHideTitleBars, "Ctrl+T"}, {cmd::kUserManual, "F1"},
                {cmd::kSaveSettings, "Ctrl+S"},   {cmd::kSaveSettingsAs, "Ctrl+A"}, {cmd::kLoadSettings, "Ctrl+L"}};
    for (const auto& k : keys) {
        EXPECT_EQ(frame->CommandAction(k.id)->shortcut(), QKeySequence(QString::fromLatin1(k.keys))) << k.id;
    }
    const struct {
        int id;
        const char* caption;
        const char* tip;
    } texts[] = {{cmd::kLoadSettings, "&Load Settings ...", "Load settings from a file"},
                 {cmd::kSaveSettings, "&Save Settings", "Save settings to file"},
                 {cmd::kObjectContour, "&Object Contour", "Start object contour tracking"},
                 {cmd::kLed, "&LED", "Start tracking LEDs"},
                 {cmd::kColorMarkers, "Color &Markers", "Start tracking color markers"},
                 {cmd::kExtendedColorMarkers, "&Extended Color Markers", "Start extended tracking of color markers"}};
    for (const auto& t : texts) {
        QAction* a = frame->CommandAction(t.id);
        ASSERT_NE(a, nullptr) << t.id;
        EXPECT_EQ(a->text().toStdString(), t.caption);
        EXPECT_EQ(a->toolTip().toStdString(), t.tip);
    }
}

TEST_F(MainWindowTest, TheAboutBoxNamesTheProgramItsVersionAndBuild)
{
    QString caption, version, build, legal;
    // The box runs its own event loop inside trigger(), so the timer has to be started beforehand
    // and fires there. Without accept() the trigger would not return. If no dialog is up, the
    // strings stay empty and the comparisons below fail.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            caption = box->windowTitle();
            version = box->findChild<QLabel*>(QStringLiteral("Static1462"))->text();
            build = box->findChild<QLabel*>(QStringLiteral("Static1463"))->text();
            legal = box->findChild<QLabel*>(QStringLiteral("Static1464"))->text();
            box->accept();
        }
    });
    frame->UpdateCommandUI();
    QAction* about = frame->CommandAction(cmd::kAbout);
    EXPECT_EQ(about->text(), QStringLiteral("About Kestrio Atelion ..."));
    about->trigger();
    EXPECT_EQ(caption, QStringLiteral("About Kestrio Atelion"));
    EXPECT_EQ(version, QStringLiteral("Kestrio Atelion Version 4.3.0"));
    // The release's date, not the day this build was made; the legal line is the build's notice.
    EXPECT_EQ(build, QStringLiteral("Built on Oct 30 2018"));
    EXPECT_EQ(legal.toStdString(), std::string(build::kLegalNotice));
    // An empty notice would equal an empty label, so the text is also required to be there.
    EXPECT_FALSE(legal.isEmpty());
}

TEST_F(MainWindowTest, TheExtractorCommandStopsPlaybackAndOpensTheFileSourcesRecording)
{
    // Without a video file in a source there is nothing to extract from.
    EXPECT_TRUE(frame->ExecuteCommand(cmd::kExtractor));
    // The command counts as executed even when all it does is show this box.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("C763 ", 0), 0u) << prompts.messages[0].text;

    OpenDemoFromTheFileMenu();
    // Lets a few frames play first, so that the stop seen below is the command's doing.
    ASSERT_TRUE(RunUntil([&] { return PlaybackFrame() >= 3; }));
    std::string dataName;
    // Not a value the check accepts, so a dialog that never opened fails it.
    int stateWhileOpen = -1;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<CExtractDialog*>(QApplication::activeModalWidget())) {
            dataName = dialog->Controller().DataName();
            // Read while the dialog is still open, because playback may be in another state once
            // the command has returned.
            stateWhileOpen = PlayState.load();
            dialog->reject();
        }
    });
    EXPECT_TRUE(frame->ExecuteCommand(cmd::kExtractor));
    EXPECT_EQ(dataName, ExtractBaseName(DemoVideo()) + "Dat.csv");
    EXPECT_EQ(stateWhileOpen, 1) << "playback stopped (1) while the Extractor reads the file";
}

// File > External Equipment in the camera configuration: the dialog opens on the type in force,
// the type picked in it is logged and takes the board's mode; Cancel changes nothing.
TEST_F(MainWindowTest, TheExternalEquipmentDialogSetsTheTypeInForce)
{
    CameraSetup setup;
    std::string error;
    ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
    frame->UpdateCommandUI();
    QAction* equipment = frame->CommandAction(cmd::kExternalEquipment);
    ASSERT_NE(equipment, nullptr);
    EXPECT_EQ(equipment->text(), QStringLiteral("External E&quipment ..."));
    ASSERT_TRUE(equipment->isVisible() && equipment->isEnabled());
    // Cancel has to come first: both rounds expect the dialog to open on the original type, and
    // after OK another one is in force.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QString caption, shown;
        QTimer::singleShot(0, [&] {
            auto* box = dynamic_cast<CEquipmentDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            shown = box->Types()->currentText();
            // Both rounds pick the same entry, so only the button decides the outcome.
            box->Types()->setCurrentIndex(box->Types()->findText(QStringLiteral("External equipment controlled by Atelion")));
            ok ? box->accept() : box->reject();
        });
        // Taken anew in each round, so the log line is counted for this round alone.
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        equipment->trigger();
        EXPECT_EQ(caption, QStringLiteral("External Equipment"));
        EXPECT_EQ(shown, QStringLiteral("Morvane Zorbel"));
        const std::vector<std::string> lines = test::LogLinesSince(mark);
        EXPECT_EQ(test::CountLines(lines, "C106 External equipment now configured as \"External equipment controlled by Atelion\""),
                  ok ? 1 : 0);
        // The mode is held by the board and by the engine, and the two must agree: 3 after OK,
        // still 0 after Cancel.
        EXPECT_EQ(frame->Core().Neighbours().Board().GetMode(), ok ? 3 : 0);
        EXPECT_EQ(frame->Core().Engine(0)->GetEquipmentMode(), ok ? 3 : 0);
    }
}

} // namespace
} // namespace kst
