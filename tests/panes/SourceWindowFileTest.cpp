// Opening and closing a file source's video through the "File Name" buttons of the source window:
// the experiment and mode checks before the dialog, the checks of the file against the experiment
// after it, and what the window, the engine and the log show then.
#include "SourceWindowFixture.h"

#include "engine/playback/FileFrameReader.h"
#include "shell/DemoRecording.h"
#include "shell/RecorderLink.h"

namespace kst {
namespace {

using namespace rec_item;

// The text is compared whole, line break included. It is expected with no experiment selected even
// though the mode is already 2, so the experiment check does not depend on the mode.
constexpr const char* kNoExperiment =
    "To open video file please select an experiment and switch to\nAdd New Sessions mode.";

// Adds to the base fixture one recording shared by the suite and the window of source 0. No
// cameras are opened here, so the source shows its file rows. A fatal failure in SetUp keeps the
// test body from running, so tests use wnd without checking it again.
class SourceWindowFileTest : public SourceWindowTest {
protected:
    // A recording of this program, made before the suite's first window exists.
    static void SetUpTestSuite()
    {
        // Static, because the folder object must outlive this function: the recording is read
        // later, while a test is running.
        static test::TempFolder folder("kst-source-window-recording");
        Recording() = test::MakeDemoRecording(folder.Path().string());
    }
    static std::string& Recording()
    {
        // Built on first use and handed out by reference, so that SetUpTestSuite can assign the
        // path. It is empty until then.
        static std::string path;
        return path;
    }
    void SetUp() override
    {
        SourceWindowTest::SetUp();
        wnd = Present(0);
        ASSERT_NE(wnd, nullptr);
    }
    // The experiment gets a session, as recording one would leave it, and its sources run at rate.
    void GiveExperimentASession(int rate)
    {
        // Needs a selected experiment. The ASSERT leaves only this helper, not the calling test.
        // The session is an empty trial: its presence is what counts. The frame size is left as
        // the engine has it, and the cases below show that 640 by 480 fits it.
        KST_Experiment* e = ExperimentDb().CurrentExperiment();
        ASSERT_NE(e, nullptr);
        e->sessions.push_back(std::make_unique<KST_Trial>());
        SourceEngine* engine = EngineOf(0);
        platform::ScopedLock lock(engine->Lock());
        engine->frameRate = rate;
    }
    std::string EnginePath() const
    {
        SourceEngine* e = EngineOf(0);
        // The returned string is copied while the lock is still held, since locals are destroyed
        // only after the return value is built.
        platform::ScopedLock lock(e->Lock());
        return e->videoFilePath;
    }
    bool CloseEnabled() const
    {
        // A missing row or a missing button also gives false, so a true result says more than a
        // false one: the row exists, has its close button and offers it.
        auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(wnd->FindItem(kFileName));
        return box != nullptr && box->Button(2) != nullptr && box->Button(2)->isEnabled();
    }
    CPropWndRec* wnd = nullptr;
};

TEST_F(SourceWindowFileTest, OpeningAndClosingAreRefusedBeforeTheDialogOutsideAddNewSessions)
{
    ASSERT_TRUE(Visible(wnd, kFileName));
    struct Case {
        bool experiment;
        int mode;
        int button;
        const char* text;
    };
    // The row without an experiment must come first, because the experiment made for the second
    // row stays selected for the rest. Mode 2 is Add New Sessions; modes 0 and 1 stand for the
    // others.
    const Case cases[] = {
        {false, 2, 1, kNoExperiment},
        {true, 0, 1, "To open video file please switch to Add New Sessions mode."},
        {true, 1, 1, "To open video file please switch to Add New Sessions mode."},
        {true, 0, 2, "Video files can only be closed manually in \"Add New Sessions\" mode"},
    };
    // A readable video, so that a refusal cannot come from the file itself.
    const std::string video = Video("never.avi", 320, 240, 25.0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the second row creates the experiment; the third and fourth find an index of 0 or
        // more and reuse it.
        if (c.experiment && ExperimentDb().GetCurExperimentIndex() < 0) {
            ASSERT_GE(CreateExperimentHere("Refusals"), 0);
        }
        ExperimentDb().SetMode(c.mode);
        prompts.messages.clear();
        // An answer is ready in case a dialog does open, so a missing check would show up as an
        // opened file instead of passing unnoticed.
        prompts.files.push_back(video);
        if (c.button == 2) {
            // Button 2 is offered only with a file open: the refusal is the handler's own.
            wnd->CloseVideoFile();
        } else {
            PressFileButton(wnd, c.button);
        }
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, c.text);
        EXPECT_EQ(prompts.messages[0].caption, "");
        EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
        // The request list is not cleared between rows, so this covers the earlier rows as well.
        EXPECT_TRUE(prompts.openRequests.empty()) << "no dialog";
        EXPECT_EQ(EnginePath(), "");
        // The answer was not used up; left in place, it would pile up with those of the next rows.
        prompts.files.clear();
    }
}

TEST_F(SourceWindowFileTest, InAddNewSessionsTheChosenFileOpensAndTheCloseButtonClosesIt)
{
    ASSERT_GE(CreateExperimentHere("Sessions"), 0);
    ExperimentDb().SetMode(2);
    const std::string video = Video("first.avi", 640, 480, 25.0, 12);
    prompts.files.push_back(video);
    // Taken before the press, so that the lookup below sees only entries this press has logged.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    PressFileButton(wnd, 1);
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    EXPECT_EQ(prompts.openRequests[0].defaultExtension, "avi");
    EXPECT_EQ(prompts.openRequests[0].filter,
              "All Video (*.avi;*.mpg;*.mp4;*.wmv;*.mpeg;)|*.avi;*.mpg;*.mp4;*.wmv;*.mpeg;|");
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(LoggedText(mark, "C108"), "File " + video + " opened for View 1");
    EXPECT_EQ(wnd->FindItem(kFileName)->Value().toStdString(), video);
    EXPECT_TRUE(CloseEnabled());
    EXPECT_TRUE(Visible(wnd, kFileBrightness));
    EXPECT_TRUE(Visible(wnd, kFileContrast));
    SaveScreenshot(*wnd, QStringLiteral("source-window-file.png"));
    {
        // The lock ends with this block, before the next press runs the window's handlers on this
        // same thread.
        SourceEngine* e = EngineOf(0);
        platform::ScopedLock lock(e->Lock());
        EXPECT_TRUE(IsVideoFileOpened(*e));
        EXPECT_EQ(e->frameCount, 12u);
    }
    // The next dialog starts where this file was chosen.
    prompts.files.push_back(std::nullopt);
    // The empty answer stands for a cancelled dialog. The request is still recorded, which makes
    // it the second one, and the first file stays open: the close below logs its name.
    PressFileButton(wnd, 1);
    ASSERT_EQ(prompts.openRequests.size(), 2u);
    EXPECT_EQ(prompts.openRequests[1].folder, media.Path().string() + "/");

    // A fresh mark, so that the C109 entry found can only come from this close.
    const int64_t closing = MorvLog::Instance().GetLastIndex();
    PressFileButton(wnd, 2);
    EXPECT_EQ(LoggedText(closing, "C109"), "File " + video + " closed for View 1");
    EXPECT_EQ(wnd->FindItem(kFileName)->Value(), QString());
    EXPECT_FALSE(CloseEnabled());
    EXPECT_FALSE(Visible(wnd, kFileBrightness));
    // Held to the end of the body, which is possible because no more events are run here; it is
    // released before TearDown destroys the window.
    SourceEngine* e = EngineOf(0);
    platform::ScopedLock lock(e->Lock());
    EXPECT_FALSE(IsVideoFileOpened(*e));
}

// A recording of this program opened here brings the settings it was made with: the source takes
// its tracking event and still records into this program's folder, not the recording's.
TEST_F(SourceWindowFileTest, ARecordingOpenedHereBringsItsSettings)
{
    ASSERT_FALSE(Recording().empty());
    ASSERT_GE(CreateExperimentHere("Recorded"), 0);
    ExperimentDb().SetMode(2);
    MainFrameCore& core = frame->Core();
    // The baseline for the check after opening: with no event beforehand, the one found later must
    // have come from the recording.
    ASSERT_TRUE(test::EventNames(core).empty()) << "a new source has no event";
    prompts.files.push_back(Recording());
    PressFileButton(wnd, 1);
    // The streamed part is evaluated only when the check fails, so messages[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0].text;
    EXPECT_EQ(test::EventNames(core), std::vector<std::string>{kDemoEventName}) << "the recording's event";
    EXPECT_EQ(wnd->FindItem(kFileName)->Value().toStdString(), Recording());
    EXPECT_TRUE(CloseEnabled());
    SourceEngine* e = EngineOf(0);
    platform::ScopedLock lock(e->Lock());
    EXPECT_TRUE(IsVideoFileOpened(*e));
    EXPECT_EQ(RecorderLinkOf(*e)->RecordingFolder(), core.RecordingFolder());
}

TEST_F(SourceWindowFileTest, AFileThatDoesNotFitTheExperimentsSessionsIsRefusedAndClosed)
{
    ASSERT_GE(CreateExperimentHere("Thirty"), 0);
    ExperimentDb().SetMode(2);
    // Must come before the files are opened: the size and rate checks tested here are about an
    // experiment that already has sessions.
    GiveExperimentASession(30);
    struct Case {
        int width, height;
        double rate;
        const char* code; // empty: accepted
        std::string box, log;
    };
    // Each refused video breaks one rule only: this one has the right 30 fps but 320 by 240
    // pixels, the next has the right 640 by 480 but 25 fps. The third meets both.
    const std::string small = Video("small.avi", 320, 240, 30.0, 2);
    const std::string slow = Video("slow.avi", 640, 480, 25.0, 2);
    const std::string fits = Video("fits.avi", 640, 480, 30.0, 2);
    const std::string damaged = media.File("damaged.avi");
    {
        // Written by hand, because Video() makes only readable files. It begins with the letters
        // of an AVI header, but no valid structure follows.
        std::FILE* f = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("RIFF, but nothing of a video", f);
        std::fclose(f);
    }
    // An empty box text marks the accepted file. That row stands last, so each refused file meets
    // a source with no file open.
    const struct {
        std::string path;
        const char* code;
        std::string box, caption, log;
    } cases[] = {
        {small, "C802",
         "C802 Cannot load this video file, since its frame parameters don't match frame size for the selected "
         "experiment.",
         "Ombrial",
         "File " + small + " closed for View 1. Cannot load this video file, since its frame parameters don't match "
                           "frame size for the selected experiment."},
        // The size matches: the rate is what refuses it.
        {slow, "C803",
         "C803 Cannot load this video file, since its frame rate (25 fps) doesn't match frame rate for the selected "
         "experiment (30 fps).",
         "Ombrial",
         "File " + slow + " closed for View 1. Cannot load this video file, since its frame rate (25 fps) doesn't "
                          "match frame rate for the selected experiment (30 fps)."},
        {damaged, "C109", "Cannot read selected file. Please contact Morvane support at " + SupportMailAddress() + ".",
         "Ombrial", "File " + damaged + " closed for View 1"},
        {fits, "C108", "", "", "File " + fits + " opened for View 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        prompts.messages.clear();
        prompts.files.push_back(c.path);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        PressFileButton(wnd, 1);
        // Checked for accepted and refused files alike, so it stands before the branch.
        EXPECT_EQ(LoggedText(mark, c.code), c.log);
        if (c.box.empty()) {
            EXPECT_TRUE(prompts.messages.empty());
            EXPECT_EQ(EnginePath(), c.path);
            EXPECT_EQ(wnd->FindItem(kFileName)->Value().toStdString(), c.path);
            continue;
        }
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, c.box);
        EXPECT_EQ(prompts.messages[0].caption, c.caption);
        // The refusal's own entry was found above; this shows that no opening entry came with it,
        // before or after.
        EXPECT_EQ(LoggedText(mark, "C108"), "") << "a refused file is never reported as opened";
        // A refused file leaves the source without a file and without a stored path.
        EXPECT_EQ(EnginePath(), "");
        EXPECT_EQ(wnd->FindItem(kFileName)->Value(), QString());
        EXPECT_FALSE(CloseEnabled());
        // Released at the end of each round, before the next press.
        SourceEngine* e = EngineOf(0);
        platform::ScopedLock lock(e->Lock());
        EXPECT_FALSE(IsVideoFileOpened(*e));
    }
}

} // namespace
} // namespace kst
