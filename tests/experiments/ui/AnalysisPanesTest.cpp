// The analysis and behaviour panes in the real main window: their toolbars, when each command is
// offered, and the commands that act.
// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolBar>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "experiments/AnalysisBatch.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "experiments/SessionAnalysisRunner.h"
#include "experiments/ui/AnalysisPanes.h"
#include "experiments/ui/CGroupTrackView.h"
#include "foundation/ui/GridView.h"
#include "foundation/ui/PropertyGrid.h"
#include "recording/SourceControl.h"
#include "shell/AnalysisCommands.h"
#include "shell/FactorySettingsFile.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/FactoryExperimentHost.h"
#include "support/RunUntil.h"
#include "support/ToolRun.h"
#include "support/TrackFixtures.h"

namespace kst::test {
namespace {

// Gives each test its own main window. The experiment database and the state of the analysis batch
// are shared by the whole process, so they are reset before and after a test; otherwise an
// experiment or a results flag from one test would change which commands the next one finds
// enabled.
class AnalysisPanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
        AnalysisBatchState().running = false;
        AnalysisBatchState().results = false;
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        // The core becomes active some time after show, so a test starts once that has happened.
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
    }
    void TearDown() override
    {
        // The window goes before the experiments are cleared, so it is not left showing
        // experiments that are gone.
        frame.reset();
        QApplication::processEvents();
        AnalysisBatchState().running = false;
        AnalysisBatchState().results = false;
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
    }
    // The first scan points the database at the empty folder, where the experiment is created. The
    // second reads it back from disk, which makes it index 0.
    void SelectNewExperiment()
    {
        test::FactoryExperimentHost host;
        NewExperimentRequest r;
        r.name = "Analysis";
        r.AddDefaultComments("analysis");
        ExperimentDb().ScanDatabase(root.Path().string() + "/");
        ASSERT_GE(CreateExperiment(ExperimentDb(), r, host), 0);
        ExperimentDb().ScanDatabase(root.Path().string() + "/");
        ExperimentDb().SetCurExperimentIndex(0);
        ExperimentDb().SetCurrentOverlay(0);
    }
    template <class Pane>
    Pane* Present(int id)
    {
        frame->PresentPane(id);
        auto* pane = dynamic_cast<Pane*>(frame->FindPane(id));
        if (pane == nullptr || !RunUntil([&] { return pane->Child() != nullptr; })) return nullptr;
        if (QDockWidget* dock = pane->DockingPane()) {
            dock->setFloating(true);
            dock->resize(700, 400);
        }
        QApplication::processEvents();
        return pane;
    }
    // Lists the command number and text of the toolbar's actions in their order. Separators and
    // embedded widgets have no number, which reads as 0, and are left out.
    static std::vector<std::pair<int, QString>> Commands(QToolBar* bar)
    {
        std::vector<std::pair<int, QString>> out;
        for (QAction* a : bar->actions())
            if (a->data().toInt() != 0) out.emplace_back(a->data().toInt(), a->text());
        return out;
    }

    // Members are destroyed in reverse order, so the folders and the scripted prompts outlive the
    // window that uses them.
    TempFolder config{"kst-analysis-config"};
    TempFolder root{"kst-analysis-db"};
    ScriptedUserPrompts prompts;
    ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

// The toolbar of the session analysis in its order; what it offers without an experiment, while an
// analysis runs and once results are there; Stop Analysis ends the run; the chart opens with the
// window's selection and the table with its columns.
TEST_F(AnalysisPanesTest, TheAnalysisToolbarOffersItsCommandsByTheStateOfTheAnalysis)
{
    frame->CommandAction(CAnalParamPropPane::kTypeId)->trigger();
    auto* pane = dynamic_cast<CAnalParamPropPane*>(frame->FindPane(CAnalParamPropPane::kTypeId));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(RunUntil([&] { return pane->Window() != nullptr; }));
    EXPECT_EQ(pane->GetTitle(), QStringLiteral("Analysis Parameters"));
    const std::vector<std::pair<int, QString>> expected = {
        {33342, "Set interval for analysis"},
        {33304, "Select one of the user-defined variables to group sessions"},
        {33312, "Compute parameters for groups or single sessions"},
        {33340, "Stop Analysis"},
        {33305, "View tracks for groups or single sessions"},
        {33313, "View chart with analysis results"},
        {33357, "View table with analysis results"},
        {33344, "Export analysis results per single session"},
        {33358, "Export analysis statistics for groups"},
        {33375, "Export instant speed values per session per frame"}};
    ASSERT_EQ(Commands(pane->Toolbar()), expected);
    // The enabled states below hold for the file configuration.
    ASSERT_EQ(VideoConfig, kConfigFiles);

    struct Row {
        int id;
        bool visible, enabled;
    };
    // Refreshes the actions before reading them, since a change of the batch state or the mode
    // does not reach the buttons by itself here. The text in when tells the failing stage apart,
    // as the same commands are checked in several.
    auto expect = [&](const char* when, std::initializer_list<Row> rows) {
        pane->UpdateActions();
        for (const Row& r : rows) {
            QAction* a = pane->Action(r.id);
            ASSERT_NE(a, nullptr) << r.id;
            EXPECT_EQ(a->isVisible(), r.visible) << when << ": " << r.id;
            EXPECT_EQ(a->isEnabled(), r.enabled) << when << ": " << r.id;
        }
    };
    // Without an experiment the commands are shown but disabled, and Stop Analysis is hidden.
    expect("no experiment", {{33342, true, false}, {33312, true, false}, {33340, false, false},
                             {33313, true, false}, {33357, true, false}, {33305, true, false}});
    SelectNewExperiment();
    ExperimentDb().SetMode(1); // Analyze Session Data
    // Grouping stays disabled: this experiment was created without a session variable, unlike the
    // one with Dose in the next test.
    expect("an experiment", {{33342, true, true}, {33340, false, false}, {33313, true, false}, {33304, true, false}});
    // The flags are set by hand and no analysis is started, so stopping has just these flags to
    // clear.
    AnalysisBatchState().running = true;
    AnalysisBatchState().stopA = true;
    // Compute and Stop Analysis change places: while an analysis runs the first is hidden and the
    // second shown.
    expect("analysis running", {{33342, true, false}, {33312, false, false}, {33340, true, true}, {33313, true, false}});
    frame->UpdateCommandUI();
    pane->Action(analysis_cmd::kStopAnalysis)->trigger();
    EXPECT_FALSE(AnalysisBatchState().running);
    EXPECT_FALSE(AnalysisBatchState().stopA);
    // The flag alone enables the chart and the table. Compute and the exports stay disabled in
    // this experiment, which has no sessions.
    AnalysisBatchState().results = true;
    expect("results present", {{33312, true, false}, {33340, false, false}, {33313, true, true}, {33357, true, true},
                                {33344, true, false}, {33358, true, false}});
    ExperimentDb().SetMode(0); // View Sessions As Recorded
    // The results flag is still set, yet the chart is disabled again: the mode counts as well.
    expect("viewing as recorded", {{33342, true, false}, {33312, false, false}, {33313, true, false}});
    ExperimentDb().SetMode(1);

    // The chart takes the window's selection and fills its view; the table shows its columns.
    pane->Window()->selectedElement = 2;
    // Element 2 and parameter 5 differ from the 0 and 0 a chart starts with, so the check below
    // shows that they were really taken over.
    pane->Window()->selectedParameter = 5;
    pane->UpdateActions();
    pane->Action(analysis_cmd::kChart)->trigger();
    auto* chartPane = dynamic_cast<CAnalysisGraphPane*>(frame->FindPane(CAnalysisGraphPane::kTypeId));
    ASSERT_NE(chartPane, nullptr);
    EXPECT_EQ(chartPane->GetTitle(), QStringLiteral("Chart"));
    // The view is made after the pane opens, so both its existence and its visibility are waited
    // for.
    ASSERT_TRUE(RunUntil([&] { return CAnalysisGraphView::Current() != nullptr && CAnalysisGraphView::Current()->isVisible(); }));
    CAnalysisGraphView* chart = CAnalysisGraphView::Current();
    EXPECT_EQ(chart->selectedElement, 2);
    EXPECT_EQ(chart->selectedParameter, 5);
    EXPECT_GE(chart->RefreshCount(), 1);
    // Lets the layout settle before the chart is compared with the size of its view.
    QApplication::processEvents();
    EXPECT_EQ(chart->Chart()->size(), chart->size());
    pane->Window()->ResetSelection();
    EXPECT_FALSE(pane->Window()->HasSelection());

    pane->Action(analysis_cmd::kTable)->trigger();
    ASSERT_TRUE(RunUntil([&] { return CReportView::Current() != nullptr; }));
    auto* tablePane = dynamic_cast<CReportPane*>(frame->FindPane(CReportPane::kTypeId));
    ASSERT_NE(tablePane, nullptr);
    EXPECT_EQ(tablePane->GetTitle(), QStringLiteral("Table"));
    GridView& grid = CReportView::Current()->Grid();
    ASSERT_EQ(grid.ColumnCount(), 5);
    const QStringList headings = {QStringLiteral("Parameter"), QStringLiteral("Group"), QStringLiteral("Mean"),
                                  QStringLiteral("Std Dev"), QStringLiteral("N Sessions")};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(grid.Model().Heading(c), headings[c]);
    EXPECT_EQ(grid.ColumnWidth(0), 240);
    EXPECT_EQ(grid.ColumnWidth(1), 100);
    EXPECT_EQ(grid.RowCount(), 0) << "no rows of results that were never computed";
}

// Reads in binary, so line ends are compared as they were written. A file that cannot be opened
// gives an empty text, and the search in it then fails.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The row of the table with that parameter and group, -1 when none.
int TableRow(GridView& grid, const QString& parameter, const QString& group)
{
    for (int r = 0; r < grid.RowCount(); ++r)
        if (grid.Text(r, 0) == parameter && grid.Text(r, 1) == group) return r;
    return -1;
}

// The session analysis from the toolbar over an experiment of three sessions made by kst-exper: the
// interval and the grouping through the prompts, a run held at its second session shows its progress
// and is stopped from the toolbar, a full run fills the table and draws the chart, and the three
// exports write their files.
TEST_F(AnalysisPanesTest, AnalyzeFromTheToolbarFillsTheTableDrawsTheChartAndExports)
{
    const std::string r = root.Path().string();
    const std::string tool = KST_EXPER_TOOL;
    // The experiment is made by the command line tool in a process of its own and reaches this
    // program through the disk alone.
    ASSERT_EQ(RunTool(tool, {"create", r, "Exp", "--variable", "numeric:Dose"}).status, 0);
    // The zone is a rectangle around (150, 100) with half sizes of 50, so it covers x from 100 to
    // 200 on the line the tracks follow.
    WriteScene(root / "scene.vqsc", RectScene({{150, 100, 50, 50}}));
    // Dose and step per frame of each session. Two sessions share dose 1, which gives a group with
    // a spread; dose 2 has a single session.
    const std::pair<const char*, float> sessions[] = {{"1", 30.0f}, {"1", 60.0f}, {"2", 0.0f}};
    int n = 0;
    for (const auto& [dose, step] : sessions) {
        const std::string base = root / ("rec" + std::to_string(++n));
        ASSERT_TRUE(WriteTrackVideo(base + ".avi"));
        // A track has 11 points at y 100, one second apart. Step 30 goes from x 0 to 300 and step
        // 60 to 600; step 0 starts at x 150 and so stays inside the zone for the whole session.
        WritePositionTrack(base + ".vqtk", LineTrack(11, step == 0.0f ? 150.0f : 0.0f, step, 100));
        ASSERT_EQ(RunTool(tool, {"append", r, "Exp", base + ".avi", "--scene", root / "scene.vqsc", "--value",
                                 std::string("Dose=") + dose})
                      .status,
                  0);
    }
    // The scan comes after the tool has added the three sessions, so that they are read in.
    ExperimentDb().ScanDatabase(r + "/");
    ExperimentDb().SetMode(1); // Analyze Session Data
    frame->Core().SelectExperiment(0);
    ASSERT_NE(ExperimentDb().CurrentExperiment(), nullptr);
    ASSERT_EQ(ExperimentDb().CurrentExperiment()->sessions.size(), 3u);
    // The first source's arena of the lab holds the zone the sessions' scenes hold.
    ExperimentDb().GetAnalysisElements().Rebuild(true, 1, 0);

    frame->CommandAction(CAnalParamPropPane::kTypeId)->trigger();
    auto* pane = dynamic_cast<CAnalParamPropPane*>(frame->FindPane(CAnalParamPropPane::kTypeId));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(RunUntil([&] { return pane->Window() != nullptr; }));
    pane->UpdateActions();
    // Element 0 is the arena and element 1 the zone; parameter 0 of a zone is its time in zone.
    ASSERT_NE(pane->Window()->ParameterRow(1, 0), nullptr) << "the zone's time in zone row";
    EXPECT_EQ(pane->Window()->ParameterRow(1, 0)->Caption(), QStringLiteral("Time in Zone (s)"));

    // Interval: a reversed one is refused, 0:00:00 - 0:00:10 taken.
    prompts.intervals = {TimeInterval{8, 3}, TimeInterval{0, 10}};
    // The prompt answers are used in order: this click gets 8 to 3, which is refused with a
    // message, and the next one 0 to 10.
    pane->Action(analysis_cmd::kInterval)->trigger();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "The end of the analysis interval should be later than its start.");
    pane->Action(analysis_cmd::kInterval)->trigger();
    EXPECT_DOUBLE_EQ(ExperimentDb().GetTimeWindow().startTime, 0.0);
    EXPECT_DOUBLE_EQ(ExperimentDb().GetTimeWindow().endTime, 10.0);

    // Grouping by Dose.
    pane->UpdateActions();
    ASSERT_TRUE(pane->Action(analysis_cmd::kGroupingVariable)->isEnabled());
    // Entry 0 of the choice is "None", so choice 1 is the first variable, Dose, stored as grouping
    // variable 0.
    prompts.choices = {1};
    pane->Action(analysis_cmd::kGroupingVariable)->trigger();
    ASSERT_EQ(prompts.choiceItems.size(), 1u);
    EXPECT_EQ(prompts.choiceItems[0], (std::vector<std::string>{"None (one group per session)", "Dose"}));
    EXPECT_EQ(ExperimentDb().CurrentExperiment()->groupingVariable, 0);
    // The doses 1, 1 and 2 make two groups.
    ASSERT_EQ(ExperimentDb().Groups().size(), 2u);

    // The group tracks: one panel per dose with its sessions' tracks in the window.
    pane->UpdateActions();
    pane->Action(analysis_cmd::kViewGroups)->trigger();
    ASSERT_TRUE(RunUntil([] { return CGroupTrackView::Current() != nullptr; }));
    CGroupTrackView* groupView = CGroupTrackView::Current();
    // A floating pane takes the size given here, so the panels have room for the pixel checks.
    if (QDockWidget* dock = frame->FindPane(CGroupTrackPane::kTypeId)->DockingPane()) {
        dock->setFloating(true);
        dock->resize(700, 300);
    }
    QApplication::processEvents();
    ASSERT_EQ(groupView->GroupTracks().size(), 2u);
    // A group is named after its value with two decimals.
    EXPECT_EQ(groupView->GroupTracks()[0].name, QStringLiteral("1.00"));
    EXPECT_EQ(groupView->GroupTracks()[0].sessions.size(), 2u);
    EXPECT_EQ(groupView->GroupTracks()[1].sessions.size(), 1u);
    {
        const QImage tracks = groupView->grab().toImage();
        // The grabbed image counts device pixels and the view logical ones. On a display with a
        // ratio of 2, x 100 in the view is pixel 200 in the image.
        const double k = tracks.width() / static_cast<double>(groupView->width());
        auto at = [&](int group, double x, double y) {
            const QPointF q = groupView->ToPanel(group, QPointF(x, y));
            return QColor(tracks.pixel(static_cast<int>(q.x() * k), static_cast<int>(q.y() * k)));
        };
        ASSERT_FALSE(groupView->PanelRect(1).isEmpty());
        // One session has a point at x 150; the other passes it on the line from 120 to 180.
        EXPECT_NE(at(0, 150, 100), QColor(Qt::black)) << "the first dose's sessions cross (150, 100)";
        EXPECT_EQ(at(0, 150, 400), QColor(Qt::black)) << "no session went there";
        EXPECT_NE(at(1, 150, 100), QColor(Qt::black)) << "the second dose's session stays at (150, 100)";
        EXPECT_EQ(at(1, 300, 100), QColor(Qt::black)) << "and never went on";
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        std::filesystem::create_directories(dir.toStdString());
        EXPECT_TRUE(tracks.save(dir + QStringLiteral("/analysis_group_tracks.png")));
    }

    // A run held before its second session: the progress pane shows a third, Stop Analysis ends it
    // without results.
    std::atomic<bool> held{false}, release{false};
    // The gate runs on the analysis thread with the number of sessions done, and waits after the
    // first of the three. It refers to local variables, so it has to be taken out before they go
    // out of scope.
    AnalysisRunner().SetSessionGate([&](int done) {
        if (done != 1) return;
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    pane->UpdateActions();
    ASSERT_TRUE(pane->Action(analysis_cmd::kAnalyze)->isEnabled());
    pane->Action(analysis_cmd::kAnalyze)->trigger();
    ASSERT_TRUE(RunUntil([&] { return held.load(); }));
    const StatusPanes during = frame->Core().StatusPanesNow();
    EXPECT_TRUE(during.progressShown);
    // One of three sessions is done: 33.3 percent, shown as a whole number.
    EXPECT_EQ(during.progress, "33 %");
    pane->UpdateActions();
    EXPECT_TRUE(pane->Action(analysis_cmd::kStopAnalysis)->isVisible());
    EXPECT_FALSE(pane->Action(analysis_cmd::kAnalyze)->isVisible());
    // Stop is given while the thread is held, and the gate opens afterwards. In the other order
    // the run could finish before the stop arrives.
    pane->Action(analysis_cmd::kStopAnalysis)->trigger();
    release = true;
    // The end of the run is waited for, then pending events are handled, so that the checks see
    // the final state.
    ASSERT_TRUE(RunUntil([] { return !AnalysisRunner().IsWorking(); }));
    QApplication::processEvents();
    EXPECT_FALSE(AnalysisBatchState().results);
    // The session already analysed before the stop leaves no partial results.
    EXPECT_EQ(AnalysisRunner().Results(), nullptr);
    EXPECT_FALSE(frame->Core().StatusPanesNow().progressShown);
    // Without the gate the next run goes through, and no reference to held and release remains.
    AnalysisRunner().SetSessionGate({});

    // The full run: the table and the chart come up with its results.
    pane->UpdateActions();
    pane->Action(analysis_cmd::kAnalyze)->trigger();
    // The table view may exist before it has rows, so both are waited for.
    ASSERT_TRUE(RunUntil([] { return CReportView::Current() != nullptr && CReportView::Current()->Grid().RowCount() > 0; }));
    EXPECT_TRUE(AnalysisBatchState().results);
    EXPECT_FALSE(AnalysisBatchState().running);
    GridView& table = CReportView::Current()->Grid();
    // Two groups with three arena parameters and five zone parameters each give 16 rows.
    EXPECT_EQ(table.RowCount(), 2 * (3 + 5));
    struct Expected {
        const char* parameter;
        const char* group;
        const char* mean;
        const char* sd;
        const char* sessions;
    };
    // Dose 1 has distances of 300 and 600: mean 450, and with n - 1 in the divisor a deviation of
    // 212.132. In the zone its sessions have 3 points (120, 150, 180) and 2 points (120, 180), so
    // 3 s and 2 s: mean 2.5, deviation 0.707. A single session has deviation 0, and starting
    // inside the zone counts as one entry.
    for (const Expected& e : {Expected{"Arena: Distance Travelled (px)", "1.00", "450.000", "212.132", "2"},
                              Expected{"Arena: Distance Travelled (px)", "2.00", "0.000", "0.000", "1"},
                              Expected{"Zone 1: Time in Zone (s)", "1.00", "2.500", "0.707", "2"},
                              Expected{"Zone 1: Entries", "2.00", "1.000", "0.000", "1"}}) {
        const int row = TableRow(table, QString::fromLatin1(e.parameter), QString::fromLatin1(e.group));
        ASSERT_GE(row, 0) << e.parameter << " " << e.group;
        EXPECT_EQ(table.Text(row, 2), QString::fromLatin1(e.mean)) << e.parameter;
        EXPECT_EQ(table.Text(row, 3), QString::fromLatin1(e.sd)) << e.parameter;
        EXPECT_EQ(table.Text(row, 4), QString::fromLatin1(e.sessions)) << e.parameter;
    }

    // The chart: picking the zone's time in zone draws the bars 2.5 and 10 of the two doses.
    ASSERT_TRUE(RunUntil([] { return CAnalysisGraphView::Current() != nullptr; }));
    CAnalysisGraphView* chart = CAnalysisGraphView::Current();
    // The chart starts at the first element and parameter.
    EXPECT_EQ(chart->selectedElement, 0);
    EXPECT_EQ(chart->selectedParameter, 0);
    if (QDockWidget* dock = frame->FindPane(CAnalysisGraphPane::kTypeId)->DockingPane()) {
        dock->setFloating(true);
        dock->resize(600, 400);
    }
    QApplication::processEvents();
    // Selecting a row in the parameter grid reaches the open chart without a further command.
    pane->Window()->Grid().SelectItem(pane->Window()->ParameterRow(1, 0));
    EXPECT_EQ(chart->selectedElement, 1);
    EXPECT_EQ(chart->selectedParameter, 0);
    const CAnalysisGraphView::Bars bars = chart->ComputeBars();
    ASSERT_EQ(bars.rects.size(), 2u);
    EXPECT_EQ(bars.title, QStringLiteral("Zone 1: Time in Zone (s)"));
    EXPECT_EQ(bars.names, (std::vector<QString>{QStringLiteral("1.00"), QStringLiteral("2.00")}));
    const QImage image = chart->Chart()->grab().toImage();
    // Bars are in widget coordinates and have to be scaled to the pixels of the image, as with the
    // group tracks.
    const double scale = image.width() / static_cast<double>(chart->Chart()->width());
    auto pixel = [&](int x, int y) { return QColor(image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale))); };
    for (const QRect& bar : bars.rects) {
        // The bar needs some height, or the sample at its centre could hit an edge.
        ASSERT_GT(bar.height(), 4);
        EXPECT_EQ(pixel(bar.center().x(), bar.center().y()), CAnalysisGraphView::BarColour());
        EXPECT_EQ(pixel(bar.left() + 2, bar.top() - 2), QColor(Qt::white)) << "above the bar";
    }
    // The heights follow the means, 2.5 to 10, a ratio of 0.25. The tolerance allows for rounding
    // to whole pixels.
    EXPECT_NEAR(bars.rects[0].height() / static_cast<double>(bars.rects[1].height()), 0.25, 0.02);
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(dir.toStdString());
    EXPECT_TRUE(image.save(dir + QStringLiteral("/analysis_chart.png")));

    // The exports.
    pane->UpdateActions();
    struct Export {
        int command;
        const char* file;
        const char* proposed;
        const char* line;
    };
    // The line breaks at both ends make the search match a whole line. The first is session 1 with
    // 300 px in 10 s, 30 px per second and 3 s in the zone; the second is the mean of 10 s from
    // one session; the third is frame 10 of session 2, at 60 px per second.
    for (const Export& x : {Export{analysis_cmd::kExportResults, "sessions.csv", "Exp_sessions.csv", "\n1,1.00,300,30,10,3,1,4,60,3\n"},
                            Export{analysis_cmd::kExportStatistics, "stats.csv", "Exp_statistics.csv",
                                   "\nZone 1: Time in Zone (s),2.00,10,0,1\n"},
                            Export{analysis_cmd::kSpeedTable, "speed.csv", "Exp_speed.csv", "\n2,10,10.000,60\n"}}) {
        ASSERT_TRUE(pane->Action(x.command)->isEnabled()) << x.command;
        // Answers the save prompt of the next command. The name the prompt proposes is the
        // experiment's name with an ending for the kind of export.
        prompts.files = {root / x.file};
        pane->Action(x.command)->trigger();
        ASSERT_FALSE(prompts.saveRequests.empty());
        EXPECT_EQ(prompts.saveRequests.back().fileName, x.proposed);
        EXPECT_NE(ReadText(root / x.file).find(x.line), std::string::npos) << x.file << ":\n" << ReadText(root / x.file);
    }
}

// The behaviour definitions pane: its toolbar and controls, the grid's columns, the commands offered
// in the file configuration; "Calc behav learning file" halts playback and the progress thread takes
// its signal. The occurrences pane offers its two commands.
TEST_F(AnalysisPanesTest, TheBehaviourPanesCarryTheirCommandsAndTheLearningSignalReachesItsThread)
{
    frame->CommandAction(CBehavPropPane::kTypeId)->trigger();
    auto* pane = dynamic_cast<CBehavPropPane*>(frame->FindPane(CBehavPropPane::kTypeId));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(RunUntil([&] { return pane->View() != nullptr; }));
    EXPECT_EQ(pane->GetTitle(), QStringLiteral("Behavior Definitions"));
    const std::vector<std::pair<int, QString>> expected = {{33250, "Add new behavior definition"},
                                                           {33251, "Delete behavior definition"},
                                                           {33255, "Load behavior definitions"},
                                                           {33258, "Load behavior definitions and ocurrences"},
                                                           {33254, "Save behavior definitions"},
                                                           {33269, "Save parameters of behavioral learning"},
                                                           {33270, "Load parameters of behavioral learning"},
                                                           {33256, "Calc behav learning file"}};
    ASSERT_EQ(Commands(pane->Toolbar()), expected);
    QStringList labels;
    // The labels are widgets in the toolbar without a command number, so the list of commands
    // above does not cover them.
    for (QLabel* l : pane->Toolbar()->findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Prediction Quality:")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Show Prediction:")));
    ASSERT_NE(pane->QualityField(), nullptr);
    EXPECT_TRUE(pane->QualityField()->isReadOnly());
    EXPECT_EQ(pane->QualityField()->width(), 50);
    auto* show = pane->Toolbar()->findChild<QCheckBox*>(QStringLiteral("Command133"));
    auto* second = pane->Toolbar()->findChild<QCheckBox*>(QStringLiteral("Command143"));
    ASSERT_NE(show, nullptr);
    ASSERT_NE(second, nullptr);
    // Whether a widget in a toolbar is shown is decided by the action that wraps it, so that
    // action is looked up and asked. A widget that is not in the toolbar counts as not shown.
    auto shown = [&](QWidget* w) {
        for (QAction* a : pane->Toolbar()->actions())
            if (pane->Toolbar()->widgetForAction(a) == w) return a->isVisible();
        return false;
    };
    EXPECT_TRUE(shown(show));
    EXPECT_FALSE(show->isChecked());
    // The second check box and the progress bar are in the toolbar from the start, but hidden.
    EXPECT_FALSE(shown(second));
    EXPECT_FALSE(shown(pane->ProgressBar()));

    GridView& grid = pane->View()->Grid();
    ASSERT_EQ(grid.ColumnCount(), 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(grid.Model().Heading(c), (QStringList{"Name", "Color", "Code", "Button"}[c]));
    EXPECT_EQ(grid.RowCount(), 0);

    ASSERT_EQ(VideoConfig, kConfigFiles);
    pane->UpdateActions();
    struct Row {
        int id;
        bool enabled;
    };
    // Deleting is offered even though the grid has no rows. Loading learning parameters depends on
    // an engine for source 0 and on tracking mode 1, so its expected state is worked out from the
    // running program.
    for (const Row& r : {Row{33250, true}, Row{33255, true}, Row{33258, true}, Row{33251, true}, Row{33256, true},
                         Row{33270, frame->Core().Engine(0) != nullptr && frame->Core().Control().GetTrackingMode() == 1}})
        EXPECT_EQ(pane->Action(r.id)->isEnabled(), r.enabled) << r.id;

    pane->Action(33256)->trigger();
    // Playback has stopped by the time the command returns.
    EXPECT_FALSE(frame->Core().Playback().IsPlaybackTimerRunning());
    // The thread takes the signal in its own time, so its counter is waited for; one click must
    // give exactly one signal.
    EXPECT_TRUE(RunUntil([&] { return pane->View()->Progress().Taken() == 1; })) << "the progress thread took no signal";

    frame->CommandAction(CBehavOccPropPane::kTypeId)->trigger();
    auto* occurrences = dynamic_cast<CBehavOccPropPane*>(frame->FindPane(CBehavOccPropPane::kTypeId));
    ASSERT_NE(occurrences, nullptr);
    EXPECT_EQ(occurrences->GetTitle(), QStringLiteral("Behavior Ocurrences"));
    ASSERT_EQ(Commands(occurrences->Toolbar()),
              (std::vector<std::pair<int, QString>>{{33265, "Delete selected behavior occurrence"},
                                                    {33266, "Delete all behavior occurrences"}}));
    // Both commands are enabled without a recorded occurrence.
    for (const int id : {33265, 33266}) EXPECT_TRUE(occurrences->Action(id)->isEnabled());
    // The window inside the pane is made later than the pane itself.
    EXPECT_TRUE(RunUntil([] { return CBehavOccPropWnd::Current() != nullptr; }));
}

} // namespace
} // namespace kst::test
