// The Experiments pane in the real main window: its grids fed by the experiment database, the
// toolbar's commands and states, picking, renaming and editing through mouse and keys, and the
// new-experiment dialog with its refusals, its result checked against kst-exper's.
// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/PlaybackControls.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>

#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "experiments/ui/CAddNewExperDlg.h"
#include "experiments/ui/CEditCommentDialog.h"
#include "experiments/ui/COverlayDlg.h"
#include "experiments/ui/COverlaysForSettingsDlg.h"
#include "experiments/ui/CExperOptionsDialog.h"
#include <QCheckBox>
#include <QRadioButton>
#include "experiments/ui/CTrialsPane.h"
#include "experiments/ui/UGTrialsGrid.h"
#include "experiments/ui/UGOverlaysGrid.h"
#include "experiments/DatabaseFiles.h"
#include "experiments/ExperimentFiles.h"
#include "settings/SettingsBytes.h"
#include "experiments/ui/CExperPane.h"
#include "experiments/ui/CExperView.h"
#include "foundation/ui/CKSTCommentEdit.h"
#include "experiments/ui/CKSTExperNameEditCheck.h"
#include "experiments/ui/UGExperConfigGrid.h"
#include "experiments/ui/UGExperDescriptGrid.h"
#include "experiments/ui/UGExperGrid.h"
#include "experiments/ui/UGExperInfoGrid.h"
#include "experiments/ui/UGTrialDescriptGrid.h"
#include "recording/AviTestMedia.h"
#include "recording/SourceControl.h"
#include "shell/FactorySettingsFile.h"
#include "shell/FrameMessages.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "recording/MediaTimer.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "views/CSingleTrackView.h"
#include "experiments/ui/CGroupTrackView.h"
#include "settings/SettingsBinaryFile.h"
#include "shell/ui/FramePanes.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/SettingsLoader.h"
#include "support/FactoryExperimentHost.h"
#include <QMenu>
#include "foundation/MorvLog.h"
#include "photometry/PhotometryTrackFile.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "shell/DemoMaterial.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"
#include "support/RightClick.h"
#include "panes/CPropWndTracker.h"
#include "shell/SettingsStore.h"
#include "engine/MrkConnect.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "settings/SettingsBinaryFile.h"
#include "support/RunUntil.h"
#include "shell/DemoRecording.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

using test::RunUntil;

void SaveScreenshot(QWidget& w, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    fs::create_directories(dir.toStdString());
    EXPECT_TRUE(w.grab().toImage().save(dir + QStringLiteral("/") + name));
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The block ids of a binary settings file in file order (up to the first block that cannot be read).
std::vector<uint16_t> BlockIds(const std::string& path)
{
    std::vector<uint16_t> ids;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f || std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET) != 0) return ids;
    BinaryBlock b;
    while (ReadBinaryBlock(f.get(), b) == BlockReadStatus::Ok) ids.push_back(b.id);
    return ids;
}

// The menu command as a person chooses it.
void Choose(CMainFrame& frame, int id)
{
    frame.UpdateCommandUI();
    QAction* a = frame.CommandAction(id);
    ASSERT_NE(a, nullptr) << id;
    ASSERT_TRUE(a->isEnabled()) << id;
    a->trigger();
}

// The request of a small experiment, created as the dialog would hand it over.
int CreateDirect(KST_ExperimentList& list, const std::string& name, bool descriptors)
{
    test::FactoryExperimentHost host;
    NewExperimentRequest r;
    r.name = name;
    if (descriptors) {
        auto f = MakeValueDescriptor(kDescrFloat, "Weight");
        SetDescriptorValueFromText(*f, "1234.5");
        r.descriptors.push_back(std::move(f));
        auto g = MakeValueDescriptor(kDescrFloat, "Pi");
        SetDescriptorValueFromText(*g, "3.14159");
        r.descriptors.push_back(std::move(g));
        auto t = MakeValueDescriptor(kDescrText, "Strain");
        SetDescriptorValueFromText(*t, "C57");
        r.descriptors.push_back(std::move(t));
    }
    r.AddDefaultComments("first comment");
    return CreateExperiment(list, r, host);
}

// Runs action, which opens a modal dialog of type T, and drives that dialog with drive.
template <class T>
void WithModal(const std::function<void()>& action, const std::function<void(T&)>& drive)
{
    bool driven = false;
    std::function<void()> poll;
    poll = [&] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            driven = true;
            drive(*d);
            return;
        }
        QTimer::singleShot(5, poll);
    };
    QTimer::singleShot(0, poll);
    action();
    EXPECT_TRUE(driven);
}

class ExperimentsPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
        ExperimentDb().ScanDatabase(root.Path().string());
        ASSERT_GE(CreateDirect(ExperimentDb(), "Alpha", true), 0);
        ASSERT_GE(CreateDirect(ExperimentDb(), "Beta", false), 0);
        ExperimentDb().ScanDatabase(root.Path().string());
        // A known creation time for the date and time cells.
        ExperimentDb().Experiment(0)->created = RecordTime{2018, 10, 30, 2, 14, 5, 9};
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        if (frame->PaneCount() == 0) frame->CreateDefaultPanes(1);
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        frame->Core().Messages().On(frame_msg::kSelectExperiment,
                                    [this](const platform::PostedMessage& m) { posted.push_back(static_cast<int>(m.lParam)); });
        frame->PresentPane(CExperPane::kTypeId);
        pane = dynamic_cast<CExperPane*>(frame->FindPane(CExperPane::kTypeId));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(RunUntil([&] { return pane->View() != nullptr; }));
        view = pane->View();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        frame.reset();
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
    }
    static QPoint Centre(GridView& g, int row, int col) { return g.visualRect(g.Model().index(row, col)).center(); }
    static void Click(GridView& g, int row, int col) { QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, Centre(g, row, col)); }
    static void DoubleClick(GridView& g, int row, int col)
    {
        Click(g, row, col);
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, Centre(g, row, col));
    }
    // Picks row r of the experiments grid and lets the posted request be handled.
    void Open(int r)
    {
        const size_t before = posted.size();
        Click(view->ExperGrid(), r, 0);
        ASSERT_TRUE(RunUntil([&] { return posted.size() > before; }));
        ASSERT_TRUE(RunUntil([&] { return ExperimentDb().GetCurExperimentIndex() == r; }));
    }
    // The master overlay of experiment name written from the sources with the object-contour
    // tracker: the experiment is worked with a tracker once it is opened.
    void StoreOverlayWithTracker(const std::string& name)
    {
        frame->Core().Control().ApplyTrackingMode(1);
        ASSERT_TRUE(frame->Core().Store()->StoreSettings((root.Path() / name / "Overlays/0" / (name + ".vqst")).string()));
    }
    // Runs kst-exper once per argument list, in order.
    static void RunExper(const std::vector<std::vector<std::string>>& runs)
    {
        for (std::vector<std::string> command : runs) {
            command.insert(command.begin(), KST_EXPER_TOOL);
            const test::ProgramResult out = test::RunProgram(command);
            ASSERT_EQ(out.exitCode, 0) << out.output;
        }
    }
    // The database read again, the sessions pane shown and row r of the experiments grid picked:
    // the sessions grid, or null.
    UGTrialsGrid* OpenWithSessions(int r)
    {
        ExperimentDb().ScanDatabase(root.Path().string());
        view->FillExperimentGrid();
        frame->PresentPane(CTrialsPane::kTypeId);
        auto* spane = dynamic_cast<CTrialsPane*>(frame->FindPane(CTrialsPane::kTypeId));
        if (spane == nullptr || !RunUntil([&] { return spane->View() != nullptr; })) {
            ADD_FAILURE() << "no sessions view";
            return nullptr;
        }
        Open(r);
        return &spane->View()->Grid();
    }

    test::TempFolder root{"exper-root"};
    test::TempFolder config{"exper-config"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
    CExperPane* pane = nullptr;
    CExperView* view = nullptr;
    std::vector<int> posted;
};

TEST_F(ExperimentsPaneTest, GridsShowTheDatabaseAndPickingARowOpensItsExperiment)
{
    EXPECT_EQ(ExperimentsView(), view);
    UGExperConfigGrid& cfg = view->ConfigGrid();
    EXPECT_EQ(cfg.Text(0, 0), QStringLiteral("Recording Folder"));
    EXPECT_EQ(cfg.Text(0, 1).toStdString(), ExperimentDb().GetRecordingFolder());
    for (int r : {1, 2}) {
        EXPECT_EQ(cfg.Text(r, 1), QStringLiteral("N/A"));
        EXPECT_EQ(cfg.TextColor(r, 1), QColor(Qt::black));
    }
    UGExperGrid& g = view->ExperGrid();
    ASSERT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Model().Heading(1), QStringLiteral("N Sessions"));
    EXPECT_EQ(g.Text(0, 0), QStringLiteral("Alpha"));
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("0"));
    EXPECT_EQ(g.Text(0, 2), QStringLiteral("10.30.2018"));
    EXPECT_EQ(g.Text(0, 3), QStringLiteral("14:05:09"));

    // Without a current experiment Delete and Comment are off; Convert and the three unused
    // commands are not offered.
    pane->UpdateToolbar();
    EXPECT_FALSE(pane->Action(CExperView::kCmdDeleteExperiment)->isEnabled());
    EXPECT_FALSE(pane->Action(CExperView::kCmdComment)->isEnabled());
    EXPECT_TRUE(pane->Action(CExperView::kCmdAddExperiment)->isEnabled());
    for (int id : {CExperView::kCmdConvert, CExperView::kCmdOverlays, CExperView::kCmdOriginalOverlay, CExperView::kCmdOptions})
        EXPECT_FALSE(pane->Action(id)->isVisible()) << id;

    Open(0);
    EXPECT_EQ(posted, std::vector<int>{0});
    EXPECT_EQ(cfg.Text(1, 1), QStringLiteral("Alpha"));
    EXPECT_EQ(cfg.TextColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(cfg.Text(2, 1), QStringLiteral("Master"));
    EXPECT_EQ(g.TextColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(g.TextColor(1, 0), QColor(Qt::black));
    EXPECT_EQ(g.Model().ArrowRow(), 0);
    UGExperInfoGrid& info = view->InfoGrid();
    ASSERT_EQ(info.RowCount(), 3);
    const std::vector<std::array<const char*, 3>> rows = {
        {"Weight", "1234.5", "Numeric"}, {"Pi", "3.14", "Numeric"}, {"Strain", "C57", "Text"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(info.Text(r, c).toStdString(), rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    EXPECT_EQ(info.Param(0, 1), UGExperInfoGrid::kFloat);
    EXPECT_EQ(info.Param(2, 1), UGExperInfoGrid::kText);
    pane->UpdateToolbar();
    EXPECT_TRUE(pane->Action(CExperView::kCmdDeleteExperiment)->isEnabled());
    EXPECT_TRUE(pane->Action(CExperView::kCmdComment)->isEnabled());
    SaveScreenshot(*frame, QStringLiteral("experiments_pane.png"));

    // The current row posts nothing; with the DVR armed another row shows the warning instead.
    Click(g, 0, 2);
    QApplication::processEvents();
    EXPECT_EQ(posted.size(), 1u);
    frame->Core().Control().SetArmed(true);
    Click(g, 1, 0);
    frame->Core().Control().SetArmed(false);
    QApplication::processEvents();
    EXPECT_EQ(posted.size(), 1u);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Cannot switch to another experiment, since the system is in the Armed mode.");
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
}

TEST_F(ExperimentsPaneTest, RenamingInTheGridFiltersKeysRefusesPastedSlashesAndMovesTheFolder)
{
    UGExperGrid& g = view->ExperGrid();
    // Only the current experiment's name opens an editor: the press on another row asks the main
    // frame to open it, and until it has, the double click opens nothing and the cursor goes back.
    Open(0);
    DoubleClick(g, 1, 0);
    EXPECT_FALSE(g.IsEditing());
    EXPECT_FALSE(view->IsRenamingExperiment());
    EXPECT_EQ(g.CurrentRow(), 0);
    ASSERT_TRUE(RunUntil([&] { return ExperimentDb().GetCurExperimentIndex() == 1; }));

    DoubleClick(g, 1, 0);
    ASSERT_TRUE(g.IsEditing());
    EXPECT_TRUE(view->IsRenamingExperiment());
    g.Editor()->clear();
    QTest::keyClicks(g.Editor(), QStringLiteral(" Ga?m:ma "));
    EXPECT_EQ(g.Editor()->text(), QStringLiteral(" Gamma "));
    // A pasted separator never met the key filter: the finished name is refused as a whole.
    QApplication::clipboard()->setText(QStringLiteral("/x"));
    QTest::keyClick(g.Editor(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(g.Editor(), Qt::Key_Return);
    EXPECT_TRUE(g.IsEditing());
    ASSERT_FALSE(prompts.messages.empty());
    EXPECT_NE(prompts.messages.back().text.find("cannot contain"), std::string::npos) << prompts.messages.back().text;
    EXPECT_TRUE(fs::is_directory(root / "Beta"));

    g.Editor()->setText(QStringLiteral(" Gamma "));
    QTest::keyClick(g.Editor(), Qt::Key_Return);
    EXPECT_FALSE(g.IsEditing());
    EXPECT_FALSE(view->IsRenamingExperiment());
    EXPECT_EQ(g.Text(1, 0), QStringLiteral("Gamma"));
    EXPECT_TRUE(fs::is_regular_file(root / "Gamma/Gamma.vqxf"));
    EXPECT_FALSE(fs::exists(root / "Beta"));
    EXPECT_EQ(view->ConfigGrid().Text(1, 1), QStringLiteral("Gamma"));
}

TEST_F(ExperimentsPaneTest, DescriptorEditsFilterByKindAndReachTheFileOnlyWhenFinished)
{
    Open(0);
    UGExperInfoGrid& info = view->InfoGrid();
    const std::string file = root / "Alpha/Alpha.vqxf";
    const std::vector<uint8_t> before = FileBytes(file);

    // Escape leaves the descriptor and its file as they were.
    DoubleClick(info, 0, 1);
    ASSERT_TRUE(info.IsEditing());
    QTest::keyClicks(info.Editor(), QStringLiteral("9"));
    QTest::keyClick(info.Editor(), Qt::Key_Escape);
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_EQ(info.Text(0, 1), QStringLiteral("1234.5"));

    // A float takes no sign, one full stop and two decimals.
    DoubleClick(info, 0, 1);
    info.Editor()->clear();
    QTest::keyClicks(info.Editor(), QStringLiteral("-1.2.345"));
    EXPECT_EQ(info.Editor()->text(), QStringLiteral("1.23"));
    QTest::keyClick(info.Editor(), Qt::Key_Return);
    ASSERT_TRUE(RunUntil([&] { return info.Text(0, 1) == QStringLiteral("1.23"); }));
    KST_ExperimentList reread;
    reread.ScanDatabase(root.Path().string());
    ASSERT_NE(reread.Experiment(0), nullptr);
    EXPECT_FLOAT_EQ(static_cast<const KST_FloatDescr&>(*reread.Experiment(0)->descriptors[0]).GetValue(), 1.23f);

    // A text value stops at 30 characters.
    DoubleClick(info, 2, 1);
    info.Editor()->clear();
    QTest::keyClicks(info.Editor(), QString(35, QLatin1Char('a')));
    EXPECT_EQ(info.Editor()->text().size(), 30);
    QTest::keyClick(info.Editor(), Qt::Key_Escape);
}

TEST_F(ExperimentsPaneTest, DeleteAsksAndCommentWritesOnlyAChangedText)
{
    Open(1);
    prompts.answers = {PromptAnswer::No};
    pane->RouteCommand(CExperView::kCmdDeleteExperiment);
    EXPECT_TRUE(fs::is_directory(root / "Beta"));
    EXPECT_EQ(view->ExperGrid().RowCount(), 2);
    EXPECT_EQ(prompts.messages.back().text, "Selected experiment with all files and subfolders will be deleted. Proceed?");

    WithModal<CEditCommentDialog>([&] { pane->RouteCommand(CExperView::kCmdComment); },
                                  [](CEditCommentDialog& d) {
                                      EXPECT_EQ(d.Box().toPlainText(), QStringLiteral("first comment"));
                                      d.Box().setPlainText(QStringLiteral("second thoughts"));
                                      d.accept();
                                  });
    KST_ExperimentList reread;
    reread.ScanDatabase(root.Path().string());
    EXPECT_EQ(reread.Experiment(1)->comments.front()->GetText(), "second thoughts");

    prompts.answers = {PromptAnswer::Yes};
    pane->RouteCommand(CExperView::kCmdDeleteExperiment);
    EXPECT_FALSE(fs::exists(root / "Beta"));
    ASSERT_EQ(view->ExperGrid().RowCount(), 1);
    EXPECT_EQ(view->ExperGrid().Text(0, 0), QStringLiteral("Alpha"));
    EXPECT_EQ(view->ConfigGrid().Text(1, 1), QStringLiteral("N/A"));
    EXPECT_EQ(view->InfoGrid().RowCount(), 0);
    EXPECT_EQ(ExperimentDb().GetCurExperimentIndex(), -1);
}

TEST_F(ExperimentsPaneTest, AddedExperimentHasTheBytesOfTheToolAndIsOpened)
{
    WithModal<CAddNewExperDlg>([&] { pane->RouteCommand(CExperView::kCmdAddExperiment); },
                               [](CAddNewExperDlg& d) {
                                   QTest::keyClicks(&d.NameEdit(), QStringLiteral("Exp1"));
                                   d.findChild<QPushButton*>(QStringLiteral("AddNumericDescriptor"))->click();
                                   QTest::keyClicks(d.DescriptorGrid().Editor(), QStringLiteral("Dose"));
                                   QTest::keyClick(d.DescriptorGrid().Editor(), Qt::Key_Return);
                                   d.findChild<QPushButton*>(QStringLiteral("AddTextVariable"))->click();
                                   QTest::keyClicks(d.VariableGrid().Editor(), QStringLiteral("Strain"));
                                   d.findChild<QPushButton*>(QStringLiteral("AddNumericVariable"))->click();
                                   QTest::keyClicks(d.VariableGrid().Editor(), QStringLiteral("Weight"));
                                   d.findChild<QPushButton*>(QStringLiteral("OK"))->click();
                               });
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
    ASSERT_EQ(view->ExperGrid().RowCount(), 3);
    EXPECT_EQ(view->ExperGrid().Text(2, 0), QStringLiteral("Exp1"));
    ASSERT_TRUE(RunUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(posted.back(), 2);
    ASSERT_TRUE(RunUntil([&] { return ExperimentDb().GetCurExperimentIndex() == 2; }));

    test::TempFolder other("exper-tool");
    const test::ProgramResult made = test::RunProgram(
        {KST_EXPER_TOOL, "create", other.Path().string(), "Exp1", "--descriptor", "numeric:Dose=0", "--variable",
         "text:Strain", "--variable", "numeric:Weight"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Ids differ (third experiment here, first there) and so do the creation times: compare
    // everything else.
    auto comparable = [](std::vector<uint8_t> b) {
        if (b.size() > 22) std::fill(b.begin() + 4, b.begin() + 22, 0);
        return b;
    };
    for (const char* f : {"Exp1.vqxf", "Exp1.vqif", "Exp1.vqov"})
        EXPECT_EQ(comparable(FileBytes(root / (std::string("Exp1/") + f))), comparable(FileBytes(other / (std::string("Exp1/") + f))))
            << f;
    EXPECT_TRUE(fs::is_regular_file(root / "Exp1/Overlays/0/Exp1.vqst"));
}

// An experiment based on an overlay: the chooser lists the browsed experiments with the overlays
// whose folders exist, refuses a row that is no overlay, and the overlay it loads gives the new
// experiment its settings file.
TEST_F(ExperimentsPaneTest, OverlayBasisCopiesTheSettingsOfTheOverlayChosenInTheChooser)
{
    // Beta's master overlay folder removed by hand: Beta stays listed without it.
    fs::rename(root / "Beta/Overlays/0", root / "Beta/Gone");
    // Alpha's overlay written for the running program's sources, as a recording set-up leaves it.
    const std::string alpha = root / "Alpha/Overlays/0/Alpha.vqst";
    fs::remove(alpha);
    ASSERT_TRUE(WriteBinarySettingsFile(alpha, frame->Core().Loader()));
    const std::string folder = root.Path().string() + "/";
    WithModal<CAddNewExperDlg>([&] { pane->RouteCommand(CExperView::kCmdAddExperiment); }, [&](CAddNewExperDlg& d) {
        QTest::keyClicks(&d.NameEdit(), QStringLiteral("Copy"));
        d.findChild<QComboBox*>(QStringLiteral("Basis"))->setCurrentIndex(1);
        WithModal<COverlaysForSettingsDlg>([&] { d.OnBrowse(); }, [&](COverlaysForSettingsDlg& c) {
            EXPECT_EQ(c.windowTitle(), QStringLiteral("Select Overlay"));
            EXPECT_EQ(c.FolderLabel().text(), QStringLiteral("Current Folder: ") + QString::fromStdString(folder));
            UGOverlaysForSettingsGrid& g = c.Grid();
            ASSERT_EQ(g.RowCount(), 3);
            EXPECT_EQ(g.Text(0, 0), QStringLiteral("\"Alpha\""));
            EXPECT_EQ(g.Text(1, 0), QStringLiteral("Master"));
            EXPECT_EQ(g.Text(1, 1), QStringLiteral("Overlay for recording"));
            EXPECT_EQ(g.Text(2, 0), QStringLiteral("\"Beta\""));
            // An experiment row is no overlay: the chooser stays.
            Click(g, 0, 0);
            c.findChild<QPushButton*>(QStringLiteral("UseSelectedOverlay"))->click();
            EXPECT_TRUE(c.isVisible());
            EXPECT_TRUE(c.SettingsPath().empty());
            Click(g, 1, 0);
            c.findChild<QPushButton*>(QStringLiteral("UseSelectedOverlay"))->click();
        });
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("BasisText"))->text(),
                  QStringLiteral("New Experiment based on: Overlay \"Master\" from experiment \"Alpha\" (folder %1)")
                      .arg(QString::fromStdString(folder)));
        EXPECT_TRUE(BrowseDb().Experiments().empty()) << "the chooser empties the browsed list";
        d.findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
    ASSERT_TRUE(fs::is_regular_file(root / "Copy/Overlays/0/Copy.vqst"));
    EXPECT_EQ(FileBytes(root / "Copy/Overlays/0/Copy.vqst"), FileBytes(root / "Alpha/Overlays/0/Alpha.vqst"));
    EXPECT_EQ(FileBytes(root / "Copy/Overlays/0/Copy.vqap"), FileBytes(root / "Alpha/Overlays/0/Alpha.vqap"));
}

// The dialog's refusals, each with its text; the dialog stays open and keeps what was entered.
TEST_F(ExperimentsPaneTest, NewExperimentDialogRefusesWithItsTexts)
{
    CAddNewExperDlg d(ExperimentDb(), view);
    d.show();
    QApplication::processEvents();
    QPushButton* ok = d.findChild<QPushButton*>(QStringLiteral("OK"));
    fs::create_directories(root / "taken");
    struct Case {
        const char* typed;
        const char* pasted;
        const char* message;
    };
    const Case cases[] = {
        {"", nullptr, "Experiment name cannot be blank"},
        {"   ", nullptr, "Experiment name cannot be blank"},
        {"abc.", nullptr, "Experiment name cannot end with dot symbol"},
        {"abc.  ", nullptr, "Experiment name cannot end with dot symbol"},
        {"ALPHA", nullptr, "Folder with such name already exists in the current recording folder. Please pick up a "
                           "different experiment name."},
        {"TAKEN", nullptr, "Folder with such name already exists in the current recording folder. Please pick up a "
                           "different experiment name."},
        {"a", "/b", "Experiment name cannot contain any of the characters \" # % & * / : < > ? \\ { | } ~"},
    };
    for (const Case& c : cases) {
        prompts.messages.clear();
        d.NameEdit().clear();
        QTest::keyClicks(&d.NameEdit(), QString::fromLatin1(c.typed));
        if (c.pasted != nullptr) {
            QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
            QTest::keyClick(&d.NameEdit(), Qt::Key_V, Qt::ControlModifier);
        }
        ok->click();
        ASSERT_EQ(prompts.messages.size(), 1u) << c.typed;
        EXPECT_EQ(prompts.messages[0].text, c.message) << c.typed;
        EXPECT_TRUE(d.isVisible());
    }
    // Typed characters a folder may not carry never reach the edit.
    d.NameEdit().clear();
    QTest::keyClicks(&d.NameEdit(), QStringLiteral("a?b:c d."));
    EXPECT_EQ(d.NameEdit().text(), QStringLiteral("abc d."));

    // Descriptors: a text one without value blocks the next; twenty are the most.
    prompts.messages.clear();
    QPushButton* addText = d.findChild<QPushButton*>(QStringLiteral("AddTextDescriptor"));
    QPushButton* addNum = d.findChild<QPushButton*>(QStringLiteral("AddNumericDescriptor"));
    addText->click();
    QTest::keyClicks(d.DescriptorGrid().Editor(), QStringLiteral("Strain"));
    QTest::keyClick(d.DescriptorGrid().Editor(), Qt::Key_Return);
    addNum->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Cannot add new experiment descriptor since the last added one doesn't have value.");
    d.DescriptorGrid().StartEdit(0, 1);
    QTest::keyClicks(d.DescriptorGrid().Editor(), QStringLiteral("C57"));
    QTest::keyClick(d.DescriptorGrid().Editor(), Qt::Key_Return);
    for (int i = 1; i < 20; ++i) {
        addNum->click();
        ASSERT_TRUE(d.DescriptorGrid().IsEditing()) << i;
        QTest::keyClicks(d.DescriptorGrid().Editor(), QStringLiteral("N%1").arg(i));
        QTest::keyClick(d.DescriptorGrid().Editor(), Qt::Key_Return);
    }
    EXPECT_EQ(d.DescriptorGrid().Text(1, 1), QStringLiteral("0.00"));
    prompts.messages.clear();
    addNum->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Experiment cannot have more than 20 descriptors.");
    EXPECT_EQ(d.DescriptorGrid().RowCount(), 20);

    // Two descriptors may not share a name; the editor stays open.
    prompts.messages.clear();
    d.DescriptorGrid().StartEdit(2, 0);
    d.DescriptorGrid().Editor()->setText(QStringLiteral("Strain"));
    QTest::keyClick(d.DescriptorGrid().Editor(), Qt::Key_Return);
    EXPECT_TRUE(d.DescriptorGrid().IsEditing());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Descriptor with such name already exists. Please pick up a different name");
    QTest::keyClick(d.DescriptorGrid().Editor(), Qt::Key_Escape);

    // A numeric value takes the keys 1 . 2 . 3 as 1.23 and no sign.
    d.DescriptorGrid().StartEdit(1, 1);
    d.DescriptorGrid().Editor()->clear();
    QTest::keyClicks(d.DescriptorGrid().Editor(), QStringLiteral("-1.2.3"));
    EXPECT_EQ(d.DescriptorGrid().Editor()->text(), QStringLiteral("1.23"));
    QTest::keyClick(d.DescriptorGrid().Editor(), Qt::Key_Return);

    // A session variable without a name is refused at OK, and the name is still checked first.
    d.findChild<QPushButton*>(QStringLiteral("AddTextVariable"))->click();
    QTest::keyClick(d.VariableGrid().Editor(), Qt::Key_Return);
    d.NameEdit().setText(QStringLiteral("Fresh"));
    prompts.messages.clear();
    ok->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Cannot add new experiment, since one of the session descriptors has blank name");
    EXPECT_TRUE(d.isVisible());
    SaveScreenshot(d, QStringLiteral("new_experiment_dialog.png"));

    // Filled in, OK accepts, and the default comments are added once however often OK was pressed.
    d.VariableGrid().StartEdit(0, 0);
    QTest::keyClicks(d.VariableGrid().Editor(), QStringLiteral("Strain"));
    QTest::keyClick(d.VariableGrid().Editor(), Qt::Key_Return);
    prompts.messages.clear();
    ok->click();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    NewExperimentRequest r = d.TakeRequest();
    EXPECT_EQ(r.name, "Fresh");
    EXPECT_EQ(r.descriptors.size(), 20u);
    ASSERT_EQ(r.comments.size(), 1u);
    EXPECT_EQ(r.comments[0]->GetName(), "Experiment Comment 1");
    ASSERT_EQ(r.sessionComments.size(), 1u);
    ASSERT_EQ(r.sessionVariables.size(), 1u);
    EXPECT_EQ(r.sessionVariables[0]->GetName(), "Strain");
    EXPECT_FLOAT_EQ(static_cast<const KST_FloatDescr&>(*r.descriptors[1]).GetValue(), 1.23f);
}

// Overlays with ids 0, 1 and 5: a new one takes id 6; the master cannot be deleted; with one
// overlay folder removed by hand the grid's rows no longer match overlay indexes, and deleting
// the overlay of a row removes that overlay and no other.
TEST_F(ExperimentsPaneTest, OverlaysDialogAddsTheNextIdAndDeletesTheOverlayOfTheRow)
{
    const std::string folder = root / "Alpha/";
    std::vector<KST_Overlay> three(3);
    const std::pair<int, const char*> ids[] = {{0, "Master"}, {1, "One"}, {5, "Five"}};
    for (size_t i = 0; i < 3; ++i) {
        three[i].SetId(ids[i].first);
        three[i].SetName(ids[i].second);
        if (ids[i].first != 0) {
            fs::create_directories(folder + "Overlays/" + std::to_string(ids[i].first));
            fs::copy_file(folder + "Overlays/0/Alpha.vqst", folder + "Overlays/" + std::to_string(ids[i].first) + "/Alpha.vqst");
        }
    }
    ASSERT_TRUE(WriteDatabaseFile(folder + "Alpha.vqov", EncodeOverlayList(three)).ok());
    ExperimentDb().ScanDatabase(root.Path().string());
    view->FillExperimentGrid();
    Open(0);
    ASSERT_EQ(ExperimentDb().CurrentExperiment()->overlays.size(), 3u);
    // Opened without sessions, the experiment is added to: overlays are edited while analysing.
    ASSERT_EQ(ExperimentDb().GetMode(), 2);
    EXPECT_EQ(view->ConfigGrid().Text(1, 0), QStringLiteral("Adding Sessions to"));
    pane->RouteCommand(CExperView::kCmdOverlays);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("Selecting and editing overlays is available in", 0), 0u);
    prompts.messages.clear();
    QComboBox* modes = frame->ModeBox(cmd::kExistingOrNewData);
    ASSERT_NE(modes, nullptr);
    modes->setCurrentIndex(1);
    emit modes->activated(1);
    ASSERT_EQ(ExperimentDb().GetMode(), 1);
    EXPECT_EQ(view->ConfigGrid().Text(1, 0), QStringLiteral("Showing Sessions in"));
    // Sessions are added to the master overlay only.
    ExperimentDb().SetCurrentOverlay(1);
    modes->setCurrentIndex(2);
    emit modes->activated(2);
    EXPECT_EQ(ExperimentDb().GetMode(), 1);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "Adding new sessions is possible only with Master Overlay. Please apply Master Overlay first.");
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Information);
    prompts.messages.clear();
    ExperimentDb().SetCurrentOverlay(0);
    auto overlayIds = [&] {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadDatabaseFile(folder + "Alpha.vqov", 1 << 20, bytes).ok());
        std::vector<KST_Overlay> list;
        std::string error;
        EXPECT_TRUE(ParseOverlayList(bytes, list, error)) << error;
        std::vector<std::pair<int, std::string>> out;
        for (const auto& o : list) out.emplace_back(o.id, o.name);
        return out;
    };

    WithModal<COverlayDlg>([&] { pane->RouteCommand(CExperView::kCmdOverlays); },
                           [&](COverlayDlg& d) {
                               UGOverlaysGrid& existing = d.ExistingGrid();
                               ASSERT_EQ(existing.RowCount(), 3);
                               EXPECT_EQ(existing.TextColor(0, 0), QColor(255, 0, 0));
                               auto* del = d.findChild<QPushButton*>(QStringLiteral("DeleteOverlay"));
                               auto* add = d.findChild<QPushButton*>(QStringLiteral("AddOverlay"));
                               // The master overlay's row offers no delete.
                               Click(existing, 0, 0);
                               EXPECT_FALSE(del->isEnabled());
                               d.OnDeleteOverlay();
                               EXPECT_TRUE(fs::is_directory(folder + "Overlays/0"));
                               // The lower list: "Alpha" and its three overlays, then "Beta" and its master.
                               UGExperOverlaysGrid& lower = d.AddGrid();
                               ASSERT_GE(lower.RowCount(), 4);
                               EXPECT_EQ(lower.ExperimentOfRow(0), -1);
                               Click(lower, 1, 0);
                               ASSERT_TRUE(add->isEnabled());
                               add->click();
                               ASSERT_EQ(existing.RowCount(), 4);
                               EXPECT_EQ(existing.Text(3, 0), QStringLiteral("Overlay 6"));
                               EXPECT_EQ(existing.Text(3, 1), QStringLiteral("Created from overlay \"Master\" of Experiment \"Alpha\""));
                               d.reject();
                           });
    EXPECT_TRUE(fs::is_directory(folder + "Overlays/6"));
    EXPECT_TRUE(fs::is_regular_file(folder + "Overlays/6/Alpha.vqst"));
    EXPECT_TRUE(fs::is_regular_file(folder + "Overlays/6/Alpha.vqes"));
    EXPECT_EQ(overlayIds(), (std::vector<std::pair<int, std::string>>{{0, "Master"}, {1, "One"}, {5, "Five"}, {6, "Overlay 6"}}));

    fs::remove_all(folder + "Overlays/1");
    WithModal<COverlayDlg>([&] { pane->RouteCommand(CExperView::kCmdOverlays); },
                           [&](COverlayDlg& d) {
                               UGOverlaysGrid& existing = d.ExistingGrid();
                               ASSERT_EQ(existing.RowCount(), 3);
                               ASSERT_EQ(existing.Text(1, 0), QStringLiteral("Five"));
                               Click(existing, 1, 0);
                               EXPECT_EQ(d.SelectedOverlay(), 2);
                               d.findChild<QPushButton*>(QStringLiteral("DeleteOverlay"))->click();
                               ASSERT_EQ(existing.RowCount(), 2);
                               EXPECT_EQ(existing.Text(1, 0), QStringLiteral("Overlay 6"));
                               d.reject();
                           });
    EXPECT_FALSE(fs::exists(folder + "Overlays/5"));
    EXPECT_TRUE(fs::is_directory(folder + "Overlays/6"));
    EXPECT_EQ(overlayIds(), (std::vector<std::pair<int, std::string>>{{0, "Master"}, {1, "One"}, {6, "Overlay 6"}}));
    EXPECT_EQ(BrowseDb().Experiments().size(), 0u);
}

// An experiment with a session, kept with the object-contour tracker, and two more overlays: one
// stored from the sources tracking LEDs, one stored as the master is. Made current in the
// overlays dialog, the first is refused with its box and the master stays current; the second
// becomes current without a word.
TEST_F(ExperimentsPaneTest, OverlaysDialogRefusesToMakeCurrentAnOverlayOfAnotherTrackingMode)
{
    const std::string r = root.Path().string();
    root.Write("session.avi", "RIFF");
    ASSERT_NO_FATAL_FAILURE(RunExper({{"create", r, "Rec"}, {"append", r, "Rec", root / "session.avi"}}));
    const std::string folder = root / "Rec/";
    StoreOverlayWithTracker("Rec");
    for (const int id : {1, 2}) fs::create_directories(folder + "Overlays/" + std::to_string(id));
    fs::copy_file(folder + "Overlays/0/Rec.vqst", folder + "Overlays/2/Rec.vqst");
    frame->Core().Control().ApplyTrackingMode(2);
    ASSERT_TRUE(frame->Core().Store()->StoreSettings(folder + "Overlays/1/Rec.vqst"));
    frame->Core().Control().ApplyTrackingMode(1);
    std::vector<KST_Overlay> overlays(3);
    const std::pair<int, const char*> ids[] = {{0, "Master"}, {1, "LEDs"}, {2, "Same"}};
    for (size_t i = 0; i < 3; ++i) {
        overlays[i].SetId(ids[i].first);
        overlays[i].SetName(ids[i].second);
    }
    fs::permissions(folder + "Rec.vqov", fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(WriteDatabaseFile(folder + "Rec.vqov", EncodeOverlayList(overlays)).ok());
    ASSERT_NE(OpenWithSessions(2), nullptr);
    ASSERT_EQ(ExperimentDb().CurrentExperiment()->name, "Rec");
    ASSERT_EQ(ExperimentDb().CurrentExperiment()->overlays.size(), 3u);
    if (ExperimentDb().GetMode() != 1) {
        QComboBox* modes = frame->ModeBox(cmd::kExistingOrNewData);
        ASSERT_NE(modes, nullptr);
        modes->setCurrentIndex(1);
        emit modes->activated(1);
    }
    ASSERT_EQ(ExperimentDb().GetMode(), 1);
    ASSERT_EQ(ExperimentDb().GetCurOverlayIndex(), 0);
    prompts.messages.clear();
    WithModal<COverlayDlg>([&] { pane->RouteCommand(CExperView::kCmdOverlays); },
                           [&](COverlayDlg& d) {
                               UGOverlaysGrid& existing = d.ExistingGrid();
                               ASSERT_EQ(existing.RowCount(), 3);
                               auto* setCurrent = d.findChild<QPushButton*>(QStringLiteral("SetCurrent"));
                               ASSERT_NE(setCurrent, nullptr);
                               Click(existing, 1, 0);
                               ASSERT_EQ(d.SelectedOverlay(), 1);
                               ASSERT_TRUE(setCurrent->isEnabled());
                               setCurrent->click();
                               EXPECT_EQ(ExperimentDb().GetCurOverlayIndex(), 0);
                               ASSERT_EQ(prompts.messages.size(), 1u);
                               EXPECT_EQ(prompts.messages[0].text,
                                         "Cannot use this overlay, since tracking mode defined there is different "
                                         "from the one in the currently selected experiment.");
                               prompts.messages.clear();
                               Click(existing, 2, 0);
                               ASSERT_EQ(d.SelectedOverlay(), 2);
                               setCurrent->click();
                               EXPECT_EQ(ExperimentDb().GetCurOverlayIndex(), 2);
                               EXPECT_TRUE(prompts.messages.empty());
                               d.reject();
                           });
}

// Sessions appended by kst-exper as a recording appends them: one of 3725.4 s, one without its
// tracking file.
TEST_F(ExperimentsPaneTest, SessionsGridShowsDurationsExcludesByCheckAndEditsValuesInPlace)
{
    // The recordings lie outside the database, in a folder of their own that goes with the test.
    const test::TempFolder mediaFolder{"exper-media"};
    const std::string media = mediaFolder.Path().string() + "/";
    {
        std::vector<uint8_t> track(32, 0);
        track[4] = 1; // one record of the smallest kind
        const double t = 3725.4;
        std::vector<uint8_t> rec(12, 0);
        std::memcpy(rec.data() + 4, &t, 8);
        track.insert(track.end(), rec.begin(), rec.end());
        std::ofstream(media + "a.vqtk", std::ios::binary).write(reinterpret_cast<const char*>(track.data()),
                                                                 static_cast<std::streamsize>(track.size()));
        std::ofstream(media + "a.avi") << "RIFF";
        std::ofstream(media + "b.avi") << "RIFF";
    }
    const std::string r = root.Path().string();
    auto tool = [](std::vector<std::string> args) {
        args.insert(args.begin(), KST_EXPER_TOOL);
        const test::ProgramResult out = test::RunProgram(args);
        EXPECT_EQ(out.exitCode, 0) << out.output;
        return out.output;
    };
    tool({"create", r, "Sess", "--variable", "numeric:Dose", "--variable", "text:Strain"});
    tool({"append", r, "Sess", media + "a.avi", media + "b.avi", "--value", "Dose=1.5", "--value", "Strain=abc"});
    ExperimentDb().ScanDatabase(r);
    view->FillExperimentGrid();
    ASSERT_NO_FATAL_FAILURE(StoreOverlayWithTracker("Sess"));
    frame->PresentPane(CTrialsPane::kTypeId);
    auto* spane = dynamic_cast<CTrialsPane*>(frame->FindPane(CTrialsPane::kTypeId));
    ASSERT_NE(spane, nullptr);
    ASSERT_TRUE(RunUntil([&] { return spane->View() != nullptr; }));
    Open(2);
    UGTrialsGrid& g = spane->View()->Grid();
    ASSERT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Model().Heading(UGTrialsGrid::kColFirstVariable), QStringLiteral("Dose"));
    EXPECT_EQ(g.Text(0, UGTrialsGrid::kColFirstVariable), QStringLiteral("1.50"));
    EXPECT_EQ(g.Text(0, UGTrialsGrid::kColDuration), QStringLiteral("01:02:05"));
    EXPECT_EQ(g.Text(1, UGTrialsGrid::kColDuration), QStringLiteral("N/A"));
    EXPECT_EQ(g.Text(1, UGTrialsGrid::kColAnalyze), QStringLiteral("N/A"));
    EXPECT_EQ(g.Text(0, UGTrialsGrid::kColCamera), QStringLiteral("1"));
    EXPECT_EQ(g.Text(1, UGTrialsGrid::kColCamera), QStringLiteral("2"));
    ASSERT_TRUE(g.IsChecked(0, UGTrialsGrid::kColAnalyze));
    SaveScreenshot(*frame, QStringLiteral("sessions_view.png"));

    // Excluding the first session writes the current overlay's excluded-sessions file.
    const std::string excluded = root / "Sess/Overlays/0/Sess.vqes";
    const std::vector<uint8_t> before = FileBytes(excluded);
    Click(g, 0, UGTrialsGrid::kColAnalyze);
    EXPECT_FALSE(g.IsChecked(0, UGTrialsGrid::kColAnalyze));
    EXPECT_EQ(ExperimentDb().CurrentExperiment()->sessions[0]->included, 0);
    EXPECT_EQ(ExperimentDb().GetCurSessionIndex(), 0);
    const std::vector<uint8_t> after = FileBytes(excluded);
    EXPECT_NE(after, before);
    KST_ExperimentList reread;
    reread.ScanDatabase(r);
    reread.SetCurExperimentIndex(2);
    ASSERT_TRUE(reread.ReadExcludedSessions(excluded));
    EXPECT_EQ(reread.Experiment(2)->sessions[0]->included, 0);

    // The date and time are shown whole.
    for (const int c : {UGTrialsGrid::kColDate, UGTrialsGrid::kColTime, UGTrialsGrid::kColDuration}) {
        const QFontMetrics metrics(g.Model().data(g.Model().index(0, c), Qt::FontRole).value<QFont>());
        EXPECT_GT(g.columnWidth(c), metrics.horizontalAdvance(g.Text(0, c))) << g.Text(0, c).toStdString();
    }

    // The grid's menu, opened by a right click, includes or excludes every session at once; the
    // session without a duration keeps its "N/A".
    auto choose = [&](int command) {
        test::RightClick(g.viewport(), Centre(g, 1, UGTrialsGrid::kColCamera));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu";
        ASSERT_EQ(menu->objectName(), QStringLiteral("SessionsMenu"));
        auto* action = menu->findChild<QAction*>(QStringLiteral("Command%1").arg(command));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        menu->close();
    };
    EXPECT_EQ(ExperimentDb().GetCurSessionIndex(), 0) << "a right click selects no session";
    const struct {
        int command;
        const char* text;
        bool checked;
    } marks[] = {{4200, "Mark All Sessions as Included to Analysis", true},
                 {4201, "Mark All Sessions as Excluded from Analysis", false},
                 {4200, "Mark All Sessions as Included to Analysis", true}};
    for (const auto& m : marks) {
        SCOPED_TRACE(m.text);
        ASSERT_NO_FATAL_FAILURE(choose(m.command));
        EXPECT_EQ(g.IsChecked(0, UGTrialsGrid::kColAnalyze), m.checked);
        EXPECT_EQ(g.Text(1, UGTrialsGrid::kColAnalyze), QStringLiteral("N/A"));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadDatabaseFile(excluded, 1 << 20, bytes).ok());
        std::vector<int32_t> ids;
        std::string error;
        ASSERT_TRUE(ParseExcludedSessions(bytes, ids, error)) << error;
        std::vector<int32_t> all;
        for (const auto& session : ExperimentDb().CurrentExperiment()->sessions) {
            all.push_back(session->id);
        }
        EXPECT_EQ(ids, m.checked ? std::vector<int32_t>{} : all) << "the sessions the overlay excludes";
    }
    {
        test::RightClick(g.viewport(), Centre(g, 0, UGTrialsGrid::kColCamera));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->text(), QStringLiteral("Mark All Sessions as Included to Analysis"));
        EXPECT_EQ(actions[1]->text(), QStringLiteral("Mark All Sessions as Excluded from Analysis"));
        menu->close();
    }

    // A value typed into a variable cell is written into the session's record in place.
    DoubleClick(g, 1, UGTrialsGrid::kColFirstVariable + 1);
    ASSERT_TRUE(g.IsEditing());
    g.Editor()->clear();
    QTest::keyClicks(g.Editor(), QStringLiteral("xyz"));
    QTest::keyClick(g.Editor(), Qt::Key_Return);
    EXPECT_FALSE(g.IsEditing());
    DoubleClick(g, 0, UGTrialsGrid::kColFirstVariable);
    g.Editor()->clear();
    QTest::keyClicks(g.Editor(), QStringLiteral("-2.5"));
    QTest::keyClick(g.Editor(), Qt::Key_Return);
    const std::string shown = tool({"show", r, "Sess"});
    EXPECT_NE(shown.find("\"Dose\" = 2.50"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"Strain\" = xyz"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"Strain\" = abc"), std::string::npos) << shown;
}

TEST_F(ExperimentsPaneTest, OptionsDialogStoresTheCommentOptionAndAChosenStartModeOnlyOnOk)
{
    ExperimentDb().SetStartModeWithSessions(1);
    SetAlwaysAskSessionComment(false);
    auto run = [&](const std::function<void(CExperOptionsDialog&)>& drive) {
        WithModal<CExperOptionsDialog>([&] { pane->RouteCommand(CExperView::kCmdOptions); }, drive);
    };
    // OK without a mode chosen keeps the mode; only the check box is stored.
    run([](CExperOptionsDialog& d) {
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(d.Mode(i).isChecked());
        d.AskComment().click();
        d.accept();
    });
    EXPECT_TRUE(AlwaysAskSessionComment());
    EXPECT_EQ(ExperimentDb().GetStartModeWithSessions(), 1);
    // Cancel changes nothing.
    run([](CExperOptionsDialog& d) {
        EXPECT_TRUE(d.AskComment().isChecked());
        d.Mode(2).click();
        d.AskComment().click();
        d.reject();
    });
    EXPECT_TRUE(AlwaysAskSessionComment());
    EXPECT_EQ(ExperimentDb().GetStartModeWithSessions(), 1);
    // One choice at a time; OK stores the last one.
    run([](CExperOptionsDialog& d) {
        d.Mode(0).click();
        d.Mode(2).click();
        EXPECT_FALSE(d.Mode(0).isChecked());
        d.accept();
    });
    EXPECT_EQ(ExperimentDb().GetStartModeWithSessions(), 2);
    SetAlwaysAskSessionComment(false);
    ExperimentDb().SetStartModeWithSessions(1);
}

} // namespace
} // namespace kst

namespace kst {
namespace {

TEST_F(ExperimentsPaneTest, DeletingTheExperimentResetsAnOpenTrackView)
{
    frame->PresentPane(cmd::kPaneSingleTrack);
    ASSERT_TRUE(RunUntil([] { return CSingleTrackView::Current() != nullptr; }));
    CSingleTrackView* track = CSingleTrackView::Current();
    ASSERT_GT(track->ByteSize(), 0u);
    Open(1);
    prompts.answers = {PromptAnswer::Yes};
    pane->RouteCommand(CExperView::kCmdDeleteExperiment);
    ASSERT_FALSE(fs::exists(root / "Beta"));
    ASSERT_EQ(CSingleTrackView::Current(), track);
    EXPECT_EQ(track->ByteSize(), 0u);
    EXPECT_EQ(track->TrackWidth(), 0);
    EXPECT_EQ(track->TrackHeight(), 0);
    EXPECT_FALSE(track->HasTrackImage());
    EXPECT_EQ(track->TrackIndex(), -1);
    EXPECT_FALSE(track->Flag());
}

// The group track pane has no command of its own: a layout that holds it brings it back. It is
// the form with its black frame, and the sessions view and the deletion of an experiment reach it.
TEST_F(ExperimentsPaneTest, GroupTrackViewComesBackWithALayoutAndFollowsTheExperimentWindows)
{
    CMorvPane* made = frame->AttachPane(FramePaneRegistry::Create(CGroupTrackPane::kTypeId), 1);
    ASSERT_NE(made, nullptr);
    made->DockingPane()->show();
    ASSERT_TRUE(RunUntil([] { return CGroupTrackView::Current() != nullptr; }));
    const QString layout = QString::fromStdString(config.Path().string() + "/group-layout.xml");
    ASSERT_TRUE(frame->SaveLayout(layout));
    frame->RemovePane(made);
    ASSERT_EQ(CGroupTrackView::Current(), nullptr);

    // The frame base's load (the menu command closes the transient panes a layout brings back).
    ASSERT_TRUE(frame->LoadLayoutFromFile(layout));
    // The panes the layout replaced go as the program's event loop would take them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(RunUntil([] { return CGroupTrackView::Current() != nullptr && CGroupTrackView::Current()->isVisible(); }));
    auto* gpane = dynamic_cast<CGroupTrackPane*>(frame->FindPane(CGroupTrackPane::kTypeId));
    ASSERT_NE(gpane, nullptr);
    // Floated at its default size, the whole form is in view.
    gpane->DockingPane()->setFloating(true);
    gpane->DockingPane()->resize(gpane->GetDefaultSize());
    ASSERT_TRUE(RunUntil([&] { return CGroupTrackView::Current()->height() > 250; }));
    EXPECT_EQ(gpane->GetTitle(), QStringLiteral("Track Group View"));
    EXPECT_EQ(gpane->GetDefaultSize(), QSize(600, 300));
    const TrackFrameGeometry g = FirstSourceTrackGeometry(frame->Core());
    EXPECT_EQ(gpane->ByteSize(), g.bytes);
    EXPECT_EQ(gpane->FrameWidth(), g.width);
    EXPECT_EQ(gpane->FrameHeight(), g.height);
    CGroupTrackView* track = CGroupTrackView::Current();
    EXPECT_EQ(gpane->View(), track);

    // The form's face: the black frame control on the form's own background, nothing drawn inside.
    QApplication::processEvents();
    const QImage face = track->grab().toImage();
    const QRect box = track->FrameControl()->geometry();
    ASSERT_TRUE(box.isValid());
    ASSERT_LT(box.right(), face.width());
    ASSERT_LT(box.bottom(), face.height());
    const QColor background = track->palette().color(QPalette::Window);
    ASSERT_NE(background, QColor(Qt::black));
    EXPECT_EQ(face.pixelColor(box.left(), box.center().y()), QColor(Qt::black));
    EXPECT_EQ(face.pixelColor(box.center().x(), box.top()), QColor(Qt::black));
    EXPECT_EQ(face.pixelColor(box.right(), box.bottom()), QColor(Qt::black));
    EXPECT_EQ(face.pixelColor(box.center()), background);
    EXPECT_EQ(face.pixelColor(box.right() + 5, box.center().y()), background);
    EXPECT_EQ(face.pixelColor(2, 2), background);
    SaveScreenshot(*track, QStringLiteral("group_track_view.png"));

    // The layout brought back the experiments pane too.
    pane = dynamic_cast<CExperPane*>(frame->FindPane(CExperPane::kTypeId));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(RunUntil([&] { return pane->View() != nullptr; }));
    view = pane->View();

    // Changing a session's inclusion in the sessions grid rebuilds the groups and repaints.
    // The recordings lie outside the database, in a folder of their own that goes with the test.
    const test::TempFolder mediaFolder{"exper-media"};
    const std::string media = mediaFolder.Path().string() + "/";
    {
        std::vector<uint8_t> data(32, 0);
        data[4] = 1;
        const double t = 12.5;
        std::vector<uint8_t> rec(12, 0);
        std::memcpy(rec.data() + 4, &t, 8);
        data.insert(data.end(), rec.begin(), rec.end());
        std::ofstream(media + "a.vqtk", std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                                static_cast<std::streamsize>(data.size()));
        std::ofstream(media + "a.avi") << "RIFF";
    }
    const std::string r = root.Path().string();
    for (std::vector<std::string> args : {std::vector<std::string>{"create", r, "Sess"},
                                          std::vector<std::string>{"append", r, "Sess", media + "a.avi"}}) {
        args.insert(args.begin(), KST_EXPER_TOOL);
        const test::ProgramResult out = test::RunProgram(args);
        ASSERT_EQ(out.exitCode, 0) << out.output;
    }
    ExperimentDb().ScanDatabase(r);
    view->FillExperimentGrid();
    ASSERT_NO_FATAL_FAILURE(StoreOverlayWithTracker("Sess"));
    frame->PresentPane(CTrialsPane::kTypeId);
    auto* spane = dynamic_cast<CTrialsPane*>(frame->FindPane(CTrialsPane::kTypeId));
    ASSERT_NE(spane, nullptr);
    ASSERT_TRUE(RunUntil([&] { return spane->View() != nullptr; }));
    Open(2);
    UGTrialsGrid& grid = spane->View()->Grid();
    ASSERT_EQ(grid.RowCount(), 1);
    ASSERT_TRUE(grid.IsChecked(0, UGTrialsGrid::kColAnalyze));
    ExperimentDb().ClearGroups();
    struct Step {
        bool included;
        size_t groups;
    };
    for (const Step step : {Step{false, 0}, Step{true, 1}}) {
        const int paints = track->Paints();
        Click(grid, 0, UGTrialsGrid::kColAnalyze);
        ASSERT_EQ(grid.IsChecked(0, UGTrialsGrid::kColAnalyze), step.included);
        ASSERT_EQ(ExperimentDb().Groups().size(), step.groups) << step.included;
        EXPECT_TRUE(RunUntil([&] { return track->Paints() > paints; })) << step.included;
    }
    EXPECT_EQ(ExperimentDb().Groups().front().name, "Session 1");

    // Deleting the experiment repaints the view empty.
    const int paints = track->Paints();
    prompts.answers = {PromptAnswer::Yes};
    pane->RouteCommand(CExperView::kCmdDeleteExperiment);
    ASSERT_FALSE(fs::exists(root / "Sess"));
    EXPECT_TRUE(RunUntil([&] { return track->Paints() > paints; }));
    EXPECT_EQ(CGroupTrackView::Current(), track);
}

// The view's four display choices are checked from the options an experiment's settings carry;
// the view shows no menu on a right click and its choices change nothing.
TEST_F(ExperimentsPaneTest, GroupTrackChoicesFollowTheStoredOptionsAndChangeNothing)
{
    // A settings file that stores the group name at the bottom and a white background.
    const std::string settings = root / "Alpha/Overlays/0/Alpha.vqst";
    std::vector<uint8_t> bytes = FileBytes(settings);
    // Its block: "KST_", the id 10091, two int32.
    const std::string marker = std::string("KST_") + '\x6b' + '\x27';
    const std::string text(bytes.begin(), bytes.end());
    const size_t block = text.rfind(marker);
    ASSERT_NE(block, std::string::npos);
    const size_t found = block + settings_binary::kBlockHeaderSize;
    ASSERT_LE(found + 8, bytes.size());
    for (size_t k : {found, found + 4}) bytes[k] = 1;
    fs::permissions(settings, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(settings, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    CMorvPane* made = frame->AttachPane(FramePaneRegistry::Create(CGroupTrackPane::kTypeId), 1);
    ASSERT_NE(made, nullptr);
    made->DockingPane()->show();
    ASSERT_TRUE(RunUntil([] { return CGroupTrackView::Current() != nullptr; }));
    CGroupTrackView* track = CGroupTrackView::Current();
    QMenu* menu = track->ContextMenu();
    ASSERT_NE(menu, nullptr);
    auto checks = [&] {
        std::vector<std::pair<int, bool>> out;
        for (QAction* a : menu->actions()) out.emplace_back(a->data().toInt(), a->isChecked());
        return out;
    };
    using Checks = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(checks(), (Checks{{33309, true}, {33311, false}, {33371, true}, {33372, false}}));
    std::vector<QString> texts;
    for (QAction* a : menu->actions()) texts.push_back(a->text());
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Group Name at the Top Left Corner"),
                                           QStringLiteral("Group Name at the Bottom Left Corner"),
                                           QStringLiteral("Black Background"), QStringLiteral("White Background")}));

    prompts.files = {settings};
    frame->ExecuteCommand(cmd::kLoadSettings);
    track->UpdateMenuState();
    const Checks stored{{33309, false}, {33311, true}, {33371, false}, {33372, true}};
    EXPECT_EQ(checks(), stored);
    for (QAction* a : menu->actions()) a->trigger();
    EXPECT_EQ(checks(), stored);
    const RecordsHostState& state = frame->Core().Loader()->Host().State();
    EXPECT_TRUE(state.groupNameBottom);
    EXPECT_TRUE(state.groupWhiteBackground);

    test::RightClick(track, QPoint(20, 20));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(menu->isVisible());
}

// A photometry pair appended by kst-exper as its recording leaves it: the behaviour video, the
// photometry video and the photometry source's data file (one fibre, a record per frame). Opened
// from the sessions grid, the behaviour video plays in the first source at once; a second later the
// photometry video opens in the photometry source with the session's recorded fibres and values.
TEST_F(ExperimentsPaneTest, SessionOfAPhotometryPairOpensItsPhotometryVideoASecondAfterItsVideo)
{
    const auto savedAuxiliary = Services().isAuxiliaryCamera;
    struct Restore {
        std::function<bool(int)> saved;
        ~Restore() { Services().isAuxiliaryCamera = saved; }
    } restore{savedAuxiliary};
    Services().isAuxiliaryCamera = [](int source) { return source == 1; };

    const std::string media = config.Path().string() + "/pair/";
    fs::create_directories(media);
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 12, media + "behaviour.avi", error)) << error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 12, media + "fibres.avi", error)) << error;
    {
        KST_Arena arena{1, "Arena"};
        auto zone = std::make_unique<KST_BasicZOI>(1);
        zone->name = "Left fibre";
        zone->AddShape(std::make_unique<KST_CircleShape>(1, 60.0f, 50.0f, 15.0f, 15.0f, 0.0f, 3));
        ASSERT_TRUE(arena.AddZone(std::move(zone)));
        PhotometryTrackWriter w;
        ASSERT_TRUE(w.Open(media + "fibres.vqpt", PhotometryHeadOf(&arena, {{0.2, 0.75, 3.0}}), error)) << error;
        for (int k = 1; k <= 12; ++k) {
            const float f = 100.0f + static_cast<float>(k);
            ASSERT_TRUE(w.Append(k, 0.04 * (k - 1), {{f, 100.0f, (f - 100.0f) / 100.0f, k > 2}}));
        }
        ASSERT_TRUE(w.Close());
    }
    const std::string r = root.Path().string();
    ASSERT_NO_FATAL_FAILURE(RunExper(
        {{"create", r, "Pair"},
         {"append", r, "Pair", media + "behaviour.avi", media + "fibres.avi", "--photometry", "2"},
         {"append", r, "Pair", media + "behaviour.avi", media + "fibres.avi", "--photometry", "2"}}));
    // Two file sources are in use, so the sessions keep their photometry source.
    ASSERT_TRUE(frame->Core().OpenFileInSource(0, media + "behaviour.avi", error)) << error;
    ASSERT_TRUE(frame->Core().OpenFileInSource(1, media + "behaviour.avi", error)) << error;
    UGTrialsGrid* sessions = OpenWithSessions(2);
    ASSERT_NE(sessions, nullptr);
    const KST_Experiment& e = *ExperimentDb().CurrentExperiment();
    ASSERT_EQ(e.sessions.size(), 2u);
    const KST_Trial& s = *e.sessions[0];
    ASSERT_EQ(s.photometrySource, 1);
    const std::string folder = ExperimentDb().ExperimentFolder(e);
    const std::string video = folder + s.videoFile, photometryVideo = folder + s.photometryVideoFile;
    const std::string missing = folder + e.sessions[1]->photometryVideoFile;
    ASSERT_TRUE(fs::remove(missing));
    SourceEngine* photometry = EngineOf(1);
    ASSERT_NE(photometry, nullptr);

    auto logged = [](int64_t mark, const std::string& text) {
        const MorvLog& log = MorvLog::Instance();
        for (int64_t i = std::max<int64_t>(mark + 1, log.GetLastIndex() - MorvLog::kRingSize + 1);
             i <= log.GetLastIndex(); ++i) {
            if (log.GetCode(i) == "C108" && log.GetEntry(i).message == text) return true;
        }
        return false;
    };
    auto playsPhotometry = [&] {
        platform::ScopedLock g(photometry->Lock());
        return photometry->videoFilePath == photometryVideo && photometry->HasPhotometryTrackFile();
    };
    // The open photometry graph starts again, computing since the recorded fibre has its shape.
    frame->PresentPane(CPhotoGraphPane::kTypeId);
    ASSERT_TRUE(RunUntil([] { return CPhotoGraphView::Current() != nullptr; }));
    KST_PhotoPlot& plot = CPhotoGraphView::Current()->Plot();
    plot.SetComputing(false);
    UGTrialsGrid& g = *sessions;
    int64_t mark = MorvLog::Instance().GetLastIndex();
    DoubleClick(g, 0, UGTrialsGrid::kColCamera);
    EXPECT_TRUE(logged(mark, "File " + video + " opened for View 1"));
    ASSERT_TRUE(RunUntil([&] { return playsPhotometry() && logged(mark, "File " + photometryVideo + " opened for View 2"); }));
    {
        platform::ScopedLock lock(photometry->Lock());
        ASSERT_NE(photometry->LiveArena(), nullptr);
        ASSERT_EQ(photometry->LiveArena()->ZoneCount(), 1) << "the recorded fibre is the source's zone";
        EXPECT_EQ(photometry->LiveArena()->ZoneAt(0)->GetName(), "Left fibre");
        EXPECT_EQ(photometry->PhotometryTrackFrames(), 12);
        double t = 0;
        ASSERT_TRUE(photometry->ReadPhotometryFrame(6, t));
        EXPECT_DOUBLE_EQ(t, 0.2);
        ASSERT_NE(photometry->Photometry(), nullptr);
    }
    EXPECT_TRUE(plot.IsComputing());
    {
        SourceEngine* behaviour = EngineOf(0);
        platform::ScopedLock lock(behaviour->Lock());
        EXPECT_EQ(behaviour->videoFilePath, video);
        EXPECT_EQ(behaviour->fileListIndex, 0);
    }
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;

    // The second session's photometry video is gone: its behaviour video opens, the photometry
    // video is refused by name.
    const std::string video2 = folder + e.sessions[1]->videoFile;
    mark = MorvLog::Instance().GetLastIndex();
    DoubleClick(g, 1, UGTrialsGrid::kColCamera);
    EXPECT_TRUE(logged(mark, "File " + video2 + " opened for View 1"));
    const std::string refusal = "Photometry file " + missing + " not found.";
    auto refused = [&] {
        for (const auto& m : prompts.messages)
            if (m.text == refusal) return true;
        return false;
    };
    ASSERT_TRUE(RunUntil(refused)) << (prompts.messages.empty() ? "" : prompts.messages.back().text);
    EXPECT_FALSE(logged(mark, "File " + missing + " opened for View 2"));
    platform::ScopedLock lock(photometry->Lock());
    EXPECT_NE(photometry->videoFilePath, missing);
}


// A session recorded by this program: its recording is made before the main window exists.
class SessionVideoTest : public ExperimentsPaneTest {
protected:
    void SetUp() override
    {
        recording = test::MakeDemoRecording(media.Path().string());
        ASSERT_FALSE(recording.empty());
        ExperimentsPaneTest::SetUp();
    }
    // A plain video of ten frames of the demo's scene at that rate and size.
    std::string PlainVideo(const std::string& name, double rate, int width, int height)
    {
        SynthScene scene = DemoScene();
        scene.frameRate = rate;
        scene.width = width;
        scene.height = height;
        const std::string path = media.File(name);
        std::string error;
        EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), 10, path, error)) << error;
        return path;
    }
    // Whether source 1 plays video, opened.
    bool Plays(const std::string& video)
    {
        SourceEngine* engine = frame->Core().Engine(0);
        if (engine == nullptr) return false;
        platform::ScopedLock lock(engine->Lock());
        return engine->videoFilePath == video && IsVideoFileOpened(*engine);
    }
    // The first shape of the recording's zone in source 1, under its lock; null without one.
    KST_Shape* ZoneShape()
    {
        SourceEngine* engine = frame->Core().Engine(0);
        const KST_Arena* arena = engine != nullptr ? engine->LiveArena() : nullptr;
        if (arena == nullptr || arena->ZoneCount() != 1 || arena->ZoneAt(0)->GetName() != kDemoZoneName) return nullptr;
        return arena->ZoneAt(0)->ShapeCount() > 0 ? arena->ZoneAt(0)->ShapeAt(0) : nullptr;
    }
    // Writes session s's scene to path with the zone 30 pixels right of where source 1 has it, and
    // leaves the source's zone where it was; the zone's x in the source, or NaN without a zone.
    float WriteSceneWithTheZoneMoved(const std::string& path, KST_Trial& s)
    {
        SourceEngine* engine = frame->Core().Engine(0);
        platform::ScopedLock lock(engine->Lock());
        KST_Shape* shape = ZoneShape();
        if (shape == nullptr) return std::numeric_limits<float>::quiet_NaN();
        const float x = shape->x;
        shape->x = x + 30.0f;
        shape->Recompute();
        const bool written = ExperimentDb().WriteSessionScene(path, s);
        shape->x = x;
        shape->Recompute();
        return written ? x : std::numeric_limits<float>::quiet_NaN();
    }
    // The x of source 1's zone; NaN without one.
    float ZoneX()
    {
        platform::ScopedLock lock(frame->Core().Engine(0)->Lock());
        const KST_Shape* shape = ZoneShape();
        return shape != nullptr ? shape->x : std::numeric_limits<float>::quiet_NaN();
    }

    test::TempFolder media{"session-video-media"};
    std::string recording;
};

TEST_F(SessionVideoTest, PickedSessionPlaysAsRecordedOrWithTheOverlaysSceneReadAfterItsVideoOpened)
{
    const std::string r = root.Path().string();
    ASSERT_NO_FATAL_FAILURE(RunExper({{"create", r, "Rec"}, {"append", r, "Rec", recording}}));
    UGTrialsGrid* sessions = OpenWithSessions(2);
    ASSERT_NE(sessions, nullptr);
    MainFrameCore& core = frame->Core();
    KST_Experiment& e = *ExperimentDb().CurrentExperiment();
    ASSERT_EQ(e.sessions.size(), 1u);
    KST_Trial& s = *e.sessions[0];
    ASSERT_EQ(s.source, 0);
    const std::string video = ExperimentDb().ExperimentFolder(e) + s.videoFile;
    UGTrialsGrid& g = *sessions;
    auto playing = [&] { return Plays(video); };

    // As recorded: the session plays in source 1 with the zone and event it was recorded with.
    core.SetExperimentMode(0);
    ASSERT_TRUE(test::EventNames(core).empty()) << "the overlay's settings have no event";
    Click(g, 0, UGTrialsGrid::kColCamera);
    ASSERT_TRUE(RunUntil(playing));
    EXPECT_EQ(test::EventNames(core), std::vector<std::string>{kDemoEventName});
    // The overlay's scene of the session places the zone elsewhere.
    const float recordedX = WriteSceneWithTheZoneMoved(ExperimentDb().CurrentOverlayFolder() + s.dataFile, s);
    ASSERT_FALSE(std::isnan(recordedX)) << "no zone, or the scene was not written";

    // Analysed: the recording's settings come with the file, then the overlay's scene moves the
    // zone, and the session's flag of an unusable scene goes.
    core.SetExperimentMode(1);
    s.SetDataFlagA(true);
    Click(g, 0, UGTrialsGrid::kColCamera);
    ASSERT_TRUE(RunUntil(playing));
    EXPECT_FLOAT_EQ(ZoneX(), recordedX + 30.0f);
    EXPECT_FALSE(s.DataFlagA());
    EXPECT_FALSE(s.DataWriteFailed());
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
}

// Log lines since mark with the given code ("C108 File ... opened for View 2").
std::vector<std::string> CodeLines(int64_t mark, const std::string& code)
{
    std::vector<std::string> lines;
    const MorvLog& log = MorvLog::Instance();
    for (int64_t i = std::max<int64_t>(mark + 1, log.GetLastIndex() - MorvLog::kRingSize + 1); i <= log.GetLastIndex();
         ++i) {
        if (log.GetCode(i) == code) lines.push_back(log.GetEntry(i).message);
    }
    return lines;
}

// An experiment whose overlay holds an arena rectangle, a zone and a tracking event, picked in the
// file configuration after the sources went back to their defaults: the overlay comes into the
// sources, a video opens as a new session's file, and an LED connection added (which writes the
// whole overlay) keeps every block the overlay had.
TEST_F(ExperimentsPaneTest, APickedExperimentsOverlayReachesTheSourcesAndKeepsEveryBlockThroughAWholeSave)
{
    MainFrameCore& core = frame->Core();
    ASSERT_EQ(ExperimentDb().GetCurExperimentIndex(), -1);
    std::string error;
    const std::string video = (root.Path() / "new.avi").string();
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 10, video, error)) << error;
    // Without an experiment any video opens (and plays).
    prompts.files.push_back(video);
    Choose(*frame, cmd::kOpenVideoFile);
    ASSERT_TRUE(RunUntil([&] {
        platform::ScopedLock lock(core.Engine(0)->Lock());
        return IsVideoFileOpened(*core.Engine(0));
    }));
    core.OnStopFile();
    ASSERT_TRUE(ApplyDemoSetup(core, error)) << error;
    {
        SourceEngine* e = core.Engine(0);
        platform::ScopedLock lock(e->Lock());
        ASSERT_NE(e->LiveArena(), nullptr);
        ASSERT_TRUE(e->LiveArena()->AddShape(std::make_unique<KST_RectangleShape>(0, 320.0f, 240.0f, 250.0f, 200.0f, 0.0f, 3)));
        e->ArenaChanged();
    }
    const KST_Experiment& beta = *ExperimentDb().Experiment(1);
    const std::string overlay = ExperimentDb().OverlayFolder(beta, 0) + "Beta.vqst";
    ASSERT_TRUE(core.Store()->StoreSettings(overlay));
    const std::vector<uint16_t> before = BlockIds(overlay);
    for (const uint16_t id : {10027, 10076, 10083}) {
        ASSERT_NE(std::count(before.begin(), before.end(), id), 0) << "the overlay holds block " << id;
    }
    Choose(*frame, cmd::kRestoreFactory);
    {
        SourceEngine* e = core.Engine(0);
        platform::ScopedLock lock(e->Lock());
        ASSERT_EQ(e->LiveArena() != nullptr ? e->LiveArena()->ZoneCount() : -1, 0) << "the sources hold defaults";
    }

    // Picked: an experiment without sessions is added to, with its overlay in the sources.
    int64_t mark = MorvLog::Instance().GetLastIndex();
    Open(1);
    EXPECT_EQ(ExperimentDb().GetMode(), 2);
    EXPECT_FALSE(CodeLines(mark, "C240").empty());
    {
        SourceEngine* e = core.Engine(0);
        platform::ScopedLock lock(e->Lock());
        ASSERT_NE(e->LiveArena(), nullptr);
        EXPECT_EQ(e->LiveArena()->ZoneCount(), 1);
        EXPECT_EQ(e->LiveArena()->ShapeCount(), 1);
    }
    EXPECT_EQ(test::EventNames(core), std::vector<std::string>{kDemoEventName});

    // File > Open Video File opens the new session's file, checked against the experiment.
    prompts.files.push_back(video);
    mark = MorvLog::Instance().GetLastIndex();
    Choose(*frame, cmd::kOpenVideoFile);
    EXPECT_EQ(CodeLines(mark, "C108"), std::vector<std::string>{"File " + video + " opened for View 1"});

    // An LED connection added in the tracker window writes the whole overlay.
    Choose(*frame, cmd::kLed);
    ASSERT_EQ(core.Control().GetTrackingMode(), kTrackLEDs);
    const int trackerId = FamilyPaneIds(SourceFamily::Tracking)[0];
    frame->PresentPane(trackerId);
    if (CMorvPane* p = frame->FindPane(trackerId); p != nullptr && p->DockingPane() != nullptr) {
        p->DockingPane()->setFloating(true);
        p->DockingPane()->resize(340, 900);
    }
    ASSERT_TRUE(RunUntil([] { return TrackerPropertyWindow(0) != nullptr; }));
    CPropWndTracker* tracker = TrackerPropertyWindow(0);
    tracker->UpdateForTrackingMode(kTrackLEDs);
    QApplication::processEvents();
    auto* buttons = dynamic_cast<CKSTCustom3ButtonBoxItem*>(tracker->Item(tracker_item::kLedConnections, tracker_item::kLedConnButtons));
    ASSERT_NE(buttons, nullptr);
    buttons->Select();
    tracker->Grid().LayoutInplaceWindows();
    QApplication::processEvents();
    ASSERT_NE(buttons->Button(1), nullptr);
    mark = MorvLog::Instance().GetLastIndex();
    buttons->Button(1)->click();
    QApplication::processEvents();
    ASSERT_EQ(EngineOf(0)->GetLEDConnections()->GetCount(), 1);
    EXPECT_EQ(CodeLines(mark, "C116"), std::vector<std::string>{"Overlay \"Master\" has been saved"});

    std::vector<uint16_t> after = BlockIds(overlay);
    for (const uint16_t id : before) {
        EXPECT_GE(std::count(after.begin(), after.end(), id), std::count(before.begin(), before.end(), id))
            << "block " << id << " is gone";
    }
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
}

// Two sessions, one per source, analysed: the second source's session is refused while that
// source is out of use, and opens once it is in use. An opened session selects the last source
// that plays a file and restarts playback without playing: the recording replays its data ("Data
// from AVI"), the other video is tracked again ("Retrack AVI"), and the playback timer runs at
// their 25 frames per second (50 ms ticks).
TEST_F(SessionVideoTest, ASessionOfASourceOutOfUseIsRefusedAndAnOpenedOneSelectsTheLastSourceWithAFile)
{
    // The second source's video is no recording of source 1: any video of the program's size.
    const std::string plain = media.File("plain.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 10, plain, error)) << error;
    const std::string r = root.Path().string();
    ASSERT_NO_FATAL_FAILURE(RunExper({{"create", r, "Rec"}, {"append", r, "Rec", recording, plain}}));
    MainFrameCore& core = frame->Core();
    ASSERT_EQ(FileSlotInUse[1], 0) << "the window starts with one file source";
    UGTrialsGrid* sessions = OpenWithSessions(2);
    ASSERT_NE(sessions, nullptr);
    const KST_Experiment& e = *ExperimentDb().CurrentExperiment();
    ASSERT_EQ(e.sessions.size(), 2u);
    ASSERT_EQ(e.sessions[0]->source, 0);
    ASSERT_EQ(e.sessions[1]->source, 1);
    const std::string folder = ExperimentDb().ExperimentFolder(e);
    core.SetExperimentMode(1);
    ASSERT_EQ(FileSlotInUse[1], 0);
    prompts.messages.clear();

    int64_t mark = MorvLog::Instance().GetLastIndex();
    Click(*sessions, 1, UGTrialsGrid::kColCamera);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Video source 2 is not active. Please activate it first.");
    EXPECT_TRUE(CodeLines(mark, "C108").empty()) << "nothing opened";
    if (SourceEngine* second = EngineOf(1)) {
        platform::ScopedLock lock(second->Lock());
        EXPECT_FALSE(IsVideoFileOpened(*second));
    }
    prompts.messages.clear();

    ASSERT_TRUE(core.ToggleVideoFile(1));
    ASSERT_NE(FileSlotInUse[1], 0);
    // The timer runs for files that a shown video view plays.
    frame->PresentPane(FamilyPaneIds(SourceFamily::Video)[1]);
    ASSERT_TRUE(RunUntil([&] { return frame->IsVideoViewShown(1); }));
    const struct Case {
        int row;
        int selectedBefore;
        int source;
        const char* modeCode;
        int fileDataMode;
        bool fromLaterFrame; // the files already open stand at frame 8
    } cases[] = {{1, 0, 1, "C207", 1, false}, {0, 1, 0, "C206", 0, false}, {1, 0, 1, "C207", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        core.Playback().StopPlaybackTimer();
        SelectedSource = c.selectedBefore;
        if (c.fromLaterFrame) {
            core.SetFilePosition(7);
            ASSERT_EQ(GlobalFrame.load(), 7u);
        }
        mark = MorvLog::Instance().GetLastIndex();
        Click(*sessions, c.row, UGTrialsGrid::kColCamera);
        // The session is watched from its first frame, and the other files with it.
        EXPECT_EQ(GlobalFrame.load(), 0u);
        const std::string video = folder + e.sessions[static_cast<size_t>(c.row)]->videoFile;
        EXPECT_EQ(CodeLines(mark, "C108"),
                  std::vector<std::string>{"File " + video + " opened for View " + std::to_string(c.source + 1)});
        EXPECT_EQ(SelectedSource.load(), c.source);
        EXPECT_EQ(LastSourceWithOpenFile(), c.source);
        EXPECT_FALSE(CodeLines(mark, c.modeCode).empty());
        EXPECT_EQ(core.FileDataMode(), c.fileDataMode);
        EXPECT_TRUE(core.Playback().IsPlaybackTimerRunning());
        EXPECT_EQ(core.Playback().PlayTimer().Delay(), 50u);
        EXPECT_NE(PlayState.load(), kPlaying);
    }
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
}

// Each experiment mode arranges the file sources for the experiment: the sources its sessions came
// from are in use (as far as the window has sources) and no other; one without sessions keeps the
// sources the user has in use. A source already arranged is left as it is.
TEST_F(SessionVideoTest, EachModeKeepsOnlyTheFileSourcesTheExperimentUses)
{
    const std::string r = root.Path().string();
    ASSERT_NO_FATAL_FAILURE(RunExper({{"create", r, "One"},
                                      {"append", r, "One", recording},
                                      {"create", r, "Empty"},
                                      {"create", r, "Two"},
                                      {"append", r, "Two", recording, PlainVideo("plain.avi", 30.0, 640, 480)}}));
    ExperimentDb().ScanDatabase(r);
    view->FillExperimentGrid();
    const struct Case {
        const char* name;
        int mode;        // the mode it opens in
        bool keepsFile2; // File 2, in use before, stays in use
    } cases[] = {{"One", 1, false}, {"Empty", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (FileSlotInUse[1] == 0) {
            Choose(*frame, cmd::kFileButtonFirst + 1);
        }
        ASSERT_NE(FileSlotInUse[1], 0);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        const int at = ExperimentDb().FindExperiment(c.name);
        ASSERT_GE(at, 0);
        Open(at);
        EXPECT_EQ(ExperimentDb().GetMode(), c.mode);
        EXPECT_EQ(FileSlotInUse[1] != 0, c.keepsFile2);
        EXPECT_EQ(CodeLines(mark, "C189"),
                  c.keepsFile2 ? std::vector<std::string>{} : std::vector<std::string>{"File 2 closed"});
        EXPECT_TRUE(CodeLines(mark, "C188").empty());
        EXPECT_EQ(ExperimentDb().GetCameraCount(), c.keepsFile2 ? 2 : 1);
    }
    // Sessions from both sources: File 2, switched off by its button, comes back in use.
    Choose(*frame, cmd::kFileButtonFirst + 1);
    ASSERT_EQ(FileSlotInUse[1], 0);
    int64_t mark = MorvLog::Instance().GetLastIndex();
    ASSERT_GE(ExperimentDb().FindExperiment("Two"), 0);
    Open(ExperimentDb().FindExperiment("Two"));
    EXPECT_NE(FileSlotInUse[1], 0);
    EXPECT_EQ(CodeLines(mark, "C188"), std::vector<std::string>{"File 2 activated"});
    EXPECT_EQ(ExperimentDb().GetCameraCount(), 2);

    // Viewed as recorded, the sessions' one source stays the only one; nothing is switched again.
    ASSERT_GE(ExperimentDb().FindExperiment("One"), 0);
    Open(ExperimentDb().FindExperiment("One"));
    ASSERT_EQ(FileSlotInUse[1], 0);
    mark = MorvLog::Instance().GetLastIndex();
    QComboBox* modes = frame->ModeBox(cmd::kExistingOrNewData);
    ASSERT_NE(modes, nullptr);
    modes->setCurrentIndex(0);
    emit modes->activated(0);
    ASSERT_EQ(ExperimentDb().GetMode(), 0);
    EXPECT_EQ(FileSlotInUse[1], 0);
    EXPECT_TRUE(CodeLines(mark, "C188").empty());
    EXPECT_TRUE(CodeLines(mark, "C189").empty());
}

// A session's video opened beside another source's open file must be of the same kind (both
// recordings of this program or neither), rate and size: a refusal is told, logged as closed and
// closes the session's file; a fitting one stays open.
TEST_F(SessionVideoTest, ASessionsVideoBesideAnotherOpenFileMustMatchItsKindRateAndSize)
{
    // The experiment's overlay keeps the factory rate of 30 frames per second: a new session's
    // file must have it.
    const std::string first = PlainVideo("first.avi", 30.0, 640, 480);
    const struct Case {
        const char* name;
        std::string second; // session 2's video, for source 2
        const char* text;   // the refusal; empty: the file stays open
    } cases[] = {
        {"Rate", PlainVideo("rate.avi", 25.0, 640, 480),
         "C956 Files opened have different frame rate. Record, Play, Pause and Stop will be disabled."},
        {"Size", PlainVideo("size.avi", 30.0, 320, 240),
         "C974 Files opened have different frame resolution. Record, Play, Pause and Stop will be disabled."},
        {"Kind", recording, "C815 Cannot open Kestrio Atelion-generated video file together with non-Kestrio Atelion video."},
        {"Same", PlainVideo("same.avi", 30.0, 640, 480), ""},
    };
    const std::string r = root.Path().string();
    MainFrameCore& core = frame->Core();
    ASSERT_TRUE(core.ToggleVideoFile(1));
    frame->PresentPane(CTrialsPane::kTypeId);
    auto* spane = dynamic_cast<CTrialsPane*>(frame->FindPane(CTrialsPane::kTypeId));
    ASSERT_NE(spane, nullptr);
    ASSERT_TRUE(RunUntil([&] { return spane->View() != nullptr; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(RunExper({{"create", r, c.name}, {"append", r, c.name, first, c.second}}));
        ExperimentDb().ScanDatabase(r);
        view->FillExperimentGrid();
        const int at = ExperimentDb().FindExperiment(c.name);
        ASSERT_GE(at, 0);
        Open(at);
        const KST_Experiment& e = *ExperimentDb().CurrentExperiment();
        ASSERT_EQ(e.sessions.size(), 2u);
        const std::string video = ExperimentDb().ExperimentFolder(e) + e.sessions[1]->videoFile;
        // Added to: the second session is picked (nothing opens), a new file opens in source 1,
        // then the session's video is opened in its own source.
        QComboBox* modes = frame->ModeBox(cmd::kExistingOrNewData);
        ASSERT_NE(modes, nullptr);
        modes->setCurrentIndex(2);
        emit modes->activated(2);
        ASSERT_EQ(ExperimentDb().GetMode(), 2);
        Click(spane->View()->Grid(), 1, UGTrialsGrid::kColCamera);
        ASSERT_EQ(ExperimentDb().GetCurSessionIndex(), 1);
        prompts.files.push_back(first);
        Choose(*frame, cmd::kOpenVideoFile);
        ASSERT_TRUE(IsVideoFileOpened(*core.Engine(0))) << (prompts.messages.empty() ? "" : prompts.messages.back().text);
        core.OnStopFile();
        prompts.messages.clear();
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        spane->RouteCommand(CTrialsView::kCmdOpenVideo);
        SourceEngine* second = core.Engine(1);
        ASSERT_NE(second, nullptr);
        if (*c.text == '\0') {
            EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
            EXPECT_TRUE(IsVideoFileOpened(*second));
            EXPECT_EQ(CodeLines(mark, "C108"), std::vector<std::string>{"File " + video + " opened for View 2"});
            EXPECT_TRUE(CodeLines(mark, "C109").empty());
        } else {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].text, c.text);
            EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
            EXPECT_FALSE(IsVideoFileOpened(*second));
            EXPECT_TRUE(CodeLines(mark, "C108").empty());
            EXPECT_EQ(CodeLines(mark, "C109"), std::vector<std::string>{"File " + video + " closed for View 2"});
        }
        EXPECT_TRUE(IsVideoFileOpened(*core.Engine(0))) << "the file open before stays";
    }
}

// Save Settings writes the sources into the current overlay only while they hold its settings:
// once a session's recording has brought its own (analysed or viewed as recorded) the overlay
// stays as it was; a mode that loads the overlay again lets the save go through.
TEST_F(SessionVideoTest, SaveSettingsWritesTheOverlayOnlyFromSourcesThatLoadedIt)
{
    const std::string r = root.Path().string();
    ASSERT_NO_FATAL_FAILURE(RunExper({{"create", r, "Rec"}, {"append", r, "Rec", recording}}));
    UGTrialsGrid* sessions = OpenWithSessions(2);
    ASSERT_NE(sessions, nullptr);
    MainFrameCore& core = frame->Core();
    ASSERT_EQ(ExperimentDb().GetMode(), 1) << "an experiment with sessions opens analysed";
    const KST_Experiment& e = *ExperimentDb().CurrentExperiment();
    const std::string overlay = ExperimentDb().OverlayFolder(e, 0) + "Rec.vqst";
    const std::string video = ExperimentDb().ExperimentFolder(e) + e.sessions[0]->videoFile;
    QComboBox* modes = frame->ModeBox(cmd::kExistingOrNewData);
    ASSERT_NE(modes, nullptr);
    const struct Case {
        int mode;
        bool pick; // the session is picked: its recording plays with its own settings
        bool saved;
    } cases[] = {{1, false, true}, {1, true, false}, {0, true, false}, {2, false, true}, {0, false, false}, {1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << (c.pick ? " picked" : ""));
        modes->setCurrentIndex(c.mode);
        emit modes->activated(c.mode);
        ASSERT_EQ(ExperimentDb().GetMode(), c.mode);
        if (c.pick) {
            Click(*sessions, 0, UGTrialsGrid::kColCamera);
            ASSERT_TRUE(RunUntil([&] { return Plays(video); }));
        }
        // The recording's event is what the sources hold once it plays; the overlay has none.
        EXPECT_EQ(test::EventNames(core).size(), c.pick ? 1u : 0u);
        const std::vector<uint8_t> before = FileBytes(overlay);
        prompts.messages.clear();
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        Choose(*frame, cmd::kSaveSettings);
        if (c.saved) {
            EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
            EXPECT_EQ(CodeLines(mark, "C116"), std::vector<std::string>{"Overlay \"Master\" has been saved"});
        } else {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
            EXPECT_TRUE(CodeLines(mark, "C116").empty());
            EXPECT_EQ(CodeLines(mark, "C796").size(), 1u);
            EXPECT_EQ(FileBytes(overlay), before);
        }
    }
}

// File > Open Video File with an experiment open is a new session's file: refused outside "Add
// New Sessions" before any dialog, and checked against the experiment's sessions (rate, size) once
// chosen.
TEST_F(SessionVideoTest, OpenVideoFileFromTheFileMenuFollowsTheExperimentsMode)
{
    const std::string r = root.Path().string();
    ASSERT_NO_FATAL_FAILURE(RunExper({{"create", r, "Rec"}, {"append", r, "Rec", PlainVideo("session.avi", 30.0, 640, 480)}}));
    UGTrialsGrid* sessions = OpenWithSessions(2);
    ASSERT_NE(sessions, nullptr);
    MainFrameCore& core = frame->Core();
    QComboBox* modes = frame->ModeBox(cmd::kExistingOrNewData);
    ASSERT_NE(modes, nullptr);
    const struct Case {
        int mode;
        std::string file;    // empty: no dialog is expected
        const char* message; // empty: the file opens
        const char* code;
    } cases[] = {
        {1, "", "To open video file please switch to Add New Sessions mode.", nullptr},
        {0, "", "To open video file please switch to Add New Sessions mode.", nullptr},
        {2, PlainVideo("slow.avi", 25.0, 640, 480),
         "C803 Cannot load this video file, since its frame rate (25 fps) doesn't match frame rate for the selected "
         "experiment (30 fps).",
         "C803"},
        {2, PlainVideo("small.avi", 30.0, 320, 240),
         "C802 Cannot load this video file, since its frame parameters don't match frame size for the selected "
         "experiment.",
         "C802"},
        {2, PlainVideo("fits.avi", 30.0, 640, 480), "", "C108"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.empty() ? std::string("mode ") + std::to_string(c.mode) : c.file);
        modes->setCurrentIndex(c.mode);
        emit modes->activated(c.mode);
        ASSERT_EQ(ExperimentDb().GetMode(), c.mode);
        prompts.messages.clear();
        prompts.openRequests.clear();
        if (!c.file.empty()) {
            prompts.files.push_back(c.file);
        }
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        Choose(*frame, cmd::kOpenVideoFile);
        EXPECT_EQ(prompts.openRequests.size(), c.file.empty() ? 0u : 1u);
        SourceEngine* e = core.Engine(0);
        if (*c.message == '\0') {
            EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
            EXPECT_TRUE(IsVideoFileOpened(*e));
        } else {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].text, c.message);
            EXPECT_FALSE(IsVideoFileOpened(*e));
        }
        if (c.code != nullptr) {
            EXPECT_EQ(CodeLines(mark, c.code).size(), 1u);
        }
    }
}

// An experiment of version 4.1.1 keeps its sessions' scenes in its own folder and no calibration:
// analysed, a session takes the scene of the experiment folder once its video is open.
TEST_F(SessionVideoTest, AnOlderExperimentsSessionTakesItsSceneFromTheExperimentFolder)
{
    const std::string r = root.Path().string();
    ASSERT_NO_FATAL_FAILURE(RunExper({{"create", r, "Old"}, {"append", r, "Old", recording}}));
    {
        // The experiment file written again as 4.1.1 writes it: the head, then the one session's
        // record where the session index points (right after the head, whose size the version
        // does not change).
        KST_ExperimentList& list = ExperimentDb();
        list.ScanDatabase(r);
        const int at = list.FindExperiment("Old");
        ASSERT_GE(at, 0);
        KST_Experiment& old = *list.Experiment(at);
        ASSERT_EQ(old.sessions.size(), 1u);
        old.version.build = 1;
        ASSERT_TRUE(old.IsVersion411());
        std::vector<uint8_t> bytes = EncodeExperimentHead(old);
        ByteWriter record;
        EncodeSessionRecord(record, old, *old.sessions[0]);
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
        std::ofstream out(list.ExperimentFolder(old) + "Old.vqxf", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    UGTrialsGrid* sessions = OpenWithSessions(2);
    ASSERT_NE(sessions, nullptr);
    MainFrameCore& core = frame->Core();
    KST_Experiment& e = *ExperimentDb().CurrentExperiment();
    ASSERT_TRUE(e.IsVersion411());
    ASSERT_EQ(e.sessions.size(), 1u);
    KST_Trial& s = *e.sessions[0];
    ASSERT_FALSE(s.dataFile.empty());
    const std::string video = ExperimentDb().ExperimentFolder(e) + s.videoFile;
    auto playing = [&] { return Plays(video); };

    // As recorded the zone is where the recording put it; the experiment folder's scene moves it.
    core.SetExperimentMode(0);
    Click(*sessions, 0, UGTrialsGrid::kColCamera);
    ASSERT_TRUE(RunUntil(playing));
    const float recordedX = WriteSceneWithTheZoneMoved(ExperimentDb().ExperimentFolder(e) + s.dataFile, s);
    ASSERT_FALSE(std::isnan(recordedX)) << "no zone, or the scene was not written";

    core.SetExperimentMode(1);
    s.SetDataFlagA(true);
    Click(*sessions, 0, UGTrialsGrid::kColCamera);
    ASSERT_TRUE(RunUntil(playing));
    EXPECT_FLOAT_EQ(ZoneX(), recordedX + 30.0f);
    EXPECT_FALSE(s.DataFlagA());
}

} // namespace
} // namespace kst
