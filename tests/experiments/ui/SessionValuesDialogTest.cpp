// The question for a new session's variable values and comment: asked by a recording start in
// the real main window, its answers stored in the experiment's file; the dialog's own rules.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/SyntheticVideo.h"
#include "experiments/Descriptors.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "experiments/SessionValuesPrompt.h"
#include "experiments/ui/CEnterTrialDescrValuesDialog.h"
#include "experiments/ui/CExperOptionsDialog.h"
#include "foundation/ui/CKSTCommentEdit.h"
#include "experiments/ui/UGEnterTrialDescrValuesGrid.h"
#include "recording/AviTestMedia.h"
#include "recording/RecorderWorker.h"
#include "recording/SourceControl.h"
#include "shell/DemoMaterial.h"
#include "shell/FactorySettingsFile.h"
#include "foundation/StartStopConditions.h"
#include "shell/Dvr.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/RunUntil.h"

namespace kst {
namespace {

namespace fs = std::filesystem;
using Grid = UGEnterTrialDescrValuesGrid;

using test::RunUntil;

// Runs action, which opens the values dialog modally, and drives it with drive.
void WithDialog(const std::function<void()>& action, const std::function<void(CEnterTrialDescrValuesDialog&)>& drive)
{
    bool driven = false;
    // The poll ends with the action: a dialog that never came leaves no timer behind.
    auto waiting = std::make_shared<bool>(true);
    std::function<void()> poll;
    poll = [&, waiting] {
        if (!*waiting) return;
        if (auto* d = qobject_cast<CEnterTrialDescrValuesDialog*>(QApplication::activeModalWidget())) {
            driven = true;
            drive(*d);
            return;
        }
        QTimer::singleShot(5, poll);
    };
    QTimer::singleShot(0, poll);
    action();
    *waiting = false;
    EXPECT_TRUE(driven) << "the values dialog was not shown";
}

void Type(Grid& g, const QString& text)
{
    ASSERT_TRUE(g.IsEditing());
    g.Editor()->clear();
    QTest::keyClicks(g.Editor(), text);
}

int Files(const std::string& folder, const std::string& extension)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == extension ? 1 : 0;
    return n;
}

// An experiment with an integer "Age" and a text "Strain" session variable.
class VariablesExperiment final : public ExperimentCreationHost {
public:
    explicit VariablesExperiment(MainFrameCore& core) : core_(core)
    {
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetRecordingFolder(root.Path().string());
        NewExperimentRequest r;
        r.name = "Vars";
        r.sessionVariables.push_back(MakeValueDescriptor(kDescrInt, "Age"));
        r.sessionVariables.push_back(MakeValueDescriptor(kDescrText, "Strain"));
        r.AddDefaultComments("");
        index = CreateExperiment(ExperimentDb(), r, *this);
        EXPECT_GE(index, 0);
        ExperimentDb().SetCurExperimentIndex(index);
        ExperimentDb().SetCurrentOverlay(0);
    }
    ~VariablesExperiment() override
    {
        ExperimentDb().SetCurExperimentIndex(-1);
        ExperimentDb().SetCurrentOverlay(-1);
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetMode(1);
    }
    void CloseVideoFiles() override {}
    bool StoreFactorySettings(const std::string& path) override { return WriteBinarySettingsFile(path, core_.Loader()); }
    void SetCurrentSettingsFile(const std::string&) override {}

    test::TempFolder root{"kst-values-root"};
    int index = -1;

private:
    MainFrameCore& core_;
};

class SessionValuesDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAlwaysAskSessionComment(false);
        saved = GlobalStartStopConditions();
        GlobalStartStopConditions().Init();
        const std::string video = media.File("short.avi");
        std::string error;
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(SyntheticVideo::DarkDiscScene(160, 120)), 600, video, error))
            << error;
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        if (frame->PaneCount() == 0) frame->CreateDefaultPanes(1);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        experiment = std::make_unique<VariablesExperiment>(frame->Core());
        // The mode closes the files: the video is opened in it, as the user opens one for new sessions.
        frame->Core().SetAddNewSessionsMode();
        ASSERT_TRUE(frame->Core().OpenFileInSource(0, video, error)) << error;
        SourceEngine* e = frame->Core().Engine(0);
        ASSERT_NE(e, nullptr);
        RecorderLinkOf(*e)->Worker().SetReserveBytes(0);
        frame->UpdateCommandUI();
    }
    void TearDown() override
    {
        frame.reset();
        experiment.reset();
        QApplication::processEvents();
        SetAlwaysAskSessionComment(false);
        GlobalStartStopConditions() = saved;
    }
    // The recording from file starts on the DVR's input event: played, armed, the line goes high.
    void ArmOnInput()
    {
        Dvr& dvr = frame->Core().DvrControl();
        ASSERT_EQ(dvr.AddInputEventOnLine(1), 0);
        StartStopConditions& c = GlobalStartStopConditions();
        c.startMode = 2;
        c.startInputEvent = 0;
        Choose(cmd::kPlaybackFile);
        Choose(cmd::kArm);
        ASSERT_TRUE(dvr.IsArmed()) << (prompts.messages.empty() ? "" : prompts.messages[0].text);
    }
    void Choose(int id)
    {
        frame->UpdateCommandUI();
        QAction* a = frame->CommandAction(id);
        ASSERT_NE(a, nullptr) << id;
        a->trigger();
    }
    // Raises the start line and waits for the question, which the DVR's start asks from the
    // window's event loop.
    void RaiseStartLine()
    {
        Dvr& dvr = frame->Core().DvrControl();
        if (!dvr.IsArmed()) Choose(cmd::kArm);
        ASSERT_TRUE(dvr.IsArmed());
        const int before = questions;
        dvr.SetSimulatedInput(1, true);
        EXPECT_TRUE(RunUntil([&] { return questions > before || frame->Core().IsRecording(); }));
    }
    void LowerStartLine()
    {
        frame->Core().DvrControl().SetSimulatedInput(1, false);
        QApplication::processEvents();
    }

    test::TempFolder config{"kst-values-config"};
    test::TempFolder media{"kst-values-media"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<VariablesExperiment> experiment;
    StartStopConditions saved;
    int questions = 0; // values dialogs driven so far
};

// Cancel records nothing; then a missing value is refused and the values typed, Tab moving on, end
// up in the session's record on disk (the tool reads them back at the offsets the sessions view
// edits in place).
TEST_F(SessionValuesDialogTest, RecordingAsksForTheValuesAndTheSessionRecordHoldsThem)
{
    const std::string folder = ExperimentDb().CurrentExperimentFolder();
    const int number = ExperimentDb().GetNextFileNumber();
    ArmOnInput();
    WithDialog([&] { RaiseStartLine(); }, [&](CEnterTrialDescrValuesDialog& d) {
        ++questions;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Enter Variable Values for Session from File 1"));
        d.reject();
    });
    EXPECT_FALSE(frame->Core().IsRecording());
    EXPECT_EQ(Files(folder, ".AVI"), 0);
    EXPECT_EQ(ExperimentDb().GetNextFileNumber(), number);
    EXPECT_TRUE(ExperimentDb().CurrentExperiment()->sessions.empty());
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0].text;
    LowerStartLine();
    // The start event fired for this arming: arm again for the next start.
    if (frame->Core().DvrControl().IsArmed()) Choose(cmd::kArm);

    WithDialog([&] { RaiseStartLine(); }, [&](CEnterTrialDescrValuesDialog& d) {
        ++questions;
        Grid& g = d.Grid();
        ASSERT_TRUE(RunUntil([&] { return g.IsEditing(); }));
        EXPECT_EQ(g.EditRow(), 0);
        EXPECT_EQ(g.Text(0, Grid::kColValue), QStringLiteral("0"));
        EXPECT_EQ(g.Text(0, Grid::kColType), QStringLiteral("Integer"));
        EXPECT_EQ(g.Text(1, Grid::kColType), QStringLiteral("Text"));
        // The text value is still empty: refused, the dialog stays.
        d.findChild<QPushButton*>(QStringLiteral("OK"))->click();
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, CEnterTrialDescrValuesDialog::kMissingValueText);
        EXPECT_TRUE(d.isVisible());
        g.StartValueEdit(0);
        Type(g, QStringLiteral("4x2"));
        QTest::keyClick(g.Editor(), Qt::Key_Tab);
        ASSERT_TRUE(g.IsEditing());
        EXPECT_EQ(g.EditRow(), 1);
        EXPECT_EQ(g.Text(0, Grid::kColValue), QStringLiteral("42"));
        Type(g, QStringLiteral("C57BL  "));
        QTest::keyClick(g.Editor(), Qt::Key_Tab); // the last row: nothing moves
        ASSERT_TRUE(g.IsEditing());
        EXPECT_EQ(g.EditRow(), 1);
        QTest::keyClick(g.Editor(), Qt::Key_Return);
        QTest::keyClicks(&d.Box(), QStringLiteral("first run"));
        d.findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    ASSERT_TRUE(RunUntil([&] { return frame->Core().IsRecording(); }));
    frame->Core().StopRecording();
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsRecording(); }));
    EXPECT_EQ(prompts.messages.size(), 1u);

    const KST_Experiment* e = ExperimentDb().CurrentExperiment();
    ASSERT_EQ(e->sessions.size(), 1u);
    EXPECT_EQ(Files(folder, ".AVI"), 1);
    const test::ProgramResult shown =
        test::RunProgram({KST_EXPER_TOOL, "show", experiment->root.Path().string(), "Vars"});
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_NE(shown.output.find("\"Age\" = 42"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("\"Strain\" = C57BL\n"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("first run"), std::string::npos) << shown.output;
    // A fresh reading of the file holds the same values.
    KST_ExperimentList reread;
    reread.ScanDatabase(experiment->root.Path().string());
    ASSERT_EQ(reread.Experiments().size(), 1u);
    const KST_Trial& s = *reread.Experiment(0)->sessions.at(0);
    ASSERT_EQ(s.variables.size(), 2u);
    EXPECT_EQ(DescriptorValueText(*s.variables[0]), "42");
    EXPECT_EQ(DescriptorValueText(*s.variables[1]), "C57BL");
    ASSERT_FALSE(s.comments.empty());
    EXPECT_EQ(s.comments[0]->GetText(), "first run");
}

// Without variables nothing is asked unless the option says so; then the grid is disabled and the
// comment alone reaches the session.
TEST_F(SessionValuesDialogTest, WithoutVariablesOnlyTheOptionAsksForTheComment)
{
    KST_Experiment& e = *ExperimentDb().Experiment(experiment->index);
    KST_Trial session;
    session.AddDefaultComment();
    CEnterTrialDescrValuesDialog d(e);
    ASSERT_TRUE(d.Grid().isEnabled());
    // The dialog on its own: the text value takes at most 30 characters.
    d.show();
    ASSERT_TRUE(RunUntil([&] { return d.Grid().IsEditing(); }));
    d.Grid().StartValueEdit(1);
    Type(d.Grid(), QString(31, QLatin1Char('a')));
    EXPECT_EQ(d.Grid().Editor()->text().size(), 30);
    d.reject();

    auto prompt = MakeSessionValuesDialogPrompt();
    std::vector<std::unique_ptr<KST_BasicDescr>> defs = std::move(e.sessionVariableDefs);
    e.sessionVariableDefs.clear();
    EXPECT_TRUE(AskSessionValues(prompt.get(), e, false, true, 1, session)) << "no question without the option";
    SetAlwaysAskSessionComment(true);
    bool confirmed = false;
    WithDialog([&] { confirmed = AskSessionValues(prompt.get(), e, true, true, 2, session); },
               [](CEnterTrialDescrValuesDialog& dlg) {
                   EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Enter Comment for Sessions from Camera 2"));
                   EXPECT_FALSE(dlg.Grid().isEnabled());
                   QTest::keyClicks(&dlg.Box(), QStringLiteral("only a comment"));
                   dlg.findChild<QPushButton*>(QStringLiteral("OK"))->click();
               });
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(session.variables.empty());
    ASSERT_EQ(session.comments.size(), 1u);
    EXPECT_EQ(session.comments[0]->GetText(), "only a comment");
    e.sessionVariableDefs = std::move(defs);
}

TEST(SessionPromptCaption, FollowsTheVariablesTheOptionTheConfigurationAndTheSourceCount)
{
    struct Case {
        bool variables, option, cameras, single;
        int source;
        const char* caption;
    };
    const Case cases[] = {
        {true, false, true, true, 1, "Enter Variable Values for Session from Camera 1"},
        {true, true, false, false, 3, "Enter Variable Values for Session from File 3"},
        {false, true, true, true, 2, "Enter Comment for Sessions from Camera 2"},
        {false, true, false, false, 2, "Enter Variable Values for Session from File 2"},
        {false, false, true, true, 1, ""},
        {false, false, false, false, 4, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionPromptCaption(c.variables, c.option, c.cameras, c.single, c.source), c.caption)
            << c.variables << c.option << c.cameras << c.single << c.source;
    }
}

} // namespace
} // namespace kst
