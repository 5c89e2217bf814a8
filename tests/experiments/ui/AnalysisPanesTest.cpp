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

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "experiments/AnalysisBatch.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "experiments/ui/AnalysisPanes.h"
#include "foundation/ui/GridView.h"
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

namespace kst::test {
namespace {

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
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
    }
    void TearDown() override
    {
        frame.reset();
        QApplication::processEvents();
        AnalysisBatchState().running = false;
        AnalysisBatchState().results = false;
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
    }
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
    static std::vector<std::pair<int, QString>> Commands(QToolBar* bar)
    {
        std::vector<std::pair<int, QString>> out;
        for (QAction* a : bar->actions())
            if (a->data().toInt() != 0) out.emplace_back(a->data().toInt(), a->text());
        return out;
    }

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
    ASSERT_EQ(VideoConfig, kConfigFiles);

    struct Row {
        int id;
        bool visible, enabled;
    };
    auto expect = [&](const char* when, std::initializer_list<Row> rows) {
        pane->UpdateActions();
        for (const Row& r : rows) {
            QAction* a = pane->Action(r.id);
            ASSERT_NE(a, nullptr) << r.id;
            EXPECT_EQ(a->isVisible(), r.visible) << when << ": " << r.id;
            EXPECT_EQ(a->isEnabled(), r.enabled) << when << ": " << r.id;
        }
    };
    expect("no experiment", {{33342, true, false}, {33312, true, false}, {33340, false, false},
                             {33313, true, false}, {33357, true, false}, {33305, true, false}});
    SelectNewExperiment();
    ExperimentDb().SetMode(1); // Analyze Session Data
    expect("an experiment", {{33342, true, true}, {33340, false, false}, {33313, true, false}, {33304, true, false}});
    AnalysisBatchState().running = true;
    AnalysisBatchState().stopA = true;
    expect("analysis running", {{33342, true, false}, {33312, false, false}, {33340, true, true}, {33313, true, false}});
    frame->UpdateCommandUI();
    pane->Action(analysis_cmd::kStopAnalysis)->trigger();
    EXPECT_FALSE(AnalysisBatchState().running);
    EXPECT_FALSE(AnalysisBatchState().stopA);
    AnalysisBatchState().results = true;
    expect("results present", {{33312, true, false}, {33340, false, false}, {33313, true, true}, {33357, true, true},
                                {33344, true, false}, {33358, true, false}});
    ExperimentDb().SetMode(0); // View Sessions As Recorded
    expect("viewing as recorded", {{33342, true, false}, {33312, false, false}, {33313, true, false}});
    ExperimentDb().SetMode(1);

    // The chart takes the window's selection and fills its view; the table shows its columns.
    pane->Window()->selectedElement = 2;
    pane->Window()->selectedParameter = 5;
    pane->UpdateActions();
    pane->Action(analysis_cmd::kChart)->trigger();
    auto* chartPane = dynamic_cast<CAnalysisGraphPane*>(frame->FindPane(CAnalysisGraphPane::kTypeId));
    ASSERT_NE(chartPane, nullptr);
    EXPECT_EQ(chartPane->GetTitle(), QStringLiteral("Chart"));
    ASSERT_TRUE(RunUntil([&] { return CAnalysisGraphView::Current() != nullptr && CAnalysisGraphView::Current()->isVisible(); }));
    CAnalysisGraphView* chart = CAnalysisGraphView::Current();
    EXPECT_EQ(chart->selectedElement, 2);
    EXPECT_EQ(chart->selectedParameter, 5);
    EXPECT_GE(chart->RefreshCount(), 1);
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
    auto shown = [&](QWidget* w) {
        for (QAction* a : pane->Toolbar()->actions())
            if (pane->Toolbar()->widgetForAction(a) == w) return a->isVisible();
        return false;
    };
    EXPECT_TRUE(shown(show));
    EXPECT_FALSE(show->isChecked());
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
    for (const Row& r : {Row{33250, true}, Row{33255, true}, Row{33258, true}, Row{33251, true}, Row{33256, true},
                         Row{33270, frame->Core().Engine(0) != nullptr && frame->Core().Control().GetTrackingMode() == 1}})
        EXPECT_EQ(pane->Action(r.id)->isEnabled(), r.enabled) << r.id;

    pane->Action(33256)->trigger();
    EXPECT_FALSE(frame->Core().Playback().IsPlaybackTimerRunning());
    EXPECT_TRUE(RunUntil([&] { return pane->View()->Progress().Taken() == 1; })) << "the progress thread took no signal";

    frame->CommandAction(CBehavOccPropPane::kTypeId)->trigger();
    auto* occurrences = dynamic_cast<CBehavOccPropPane*>(frame->FindPane(CBehavOccPropPane::kTypeId));
    ASSERT_NE(occurrences, nullptr);
    EXPECT_EQ(occurrences->GetTitle(), QStringLiteral("Behavior Ocurrences"));
    ASSERT_EQ(Commands(occurrences->Toolbar()),
              (std::vector<std::pair<int, QString>>{{33265, "Delete selected behavior occurrence"},
                                                    {33266, "Delete all behavior occurrences"}}));
    for (const int id : {33265, 33266}) EXPECT_TRUE(occurrences->Action(id)->isEnabled());
    EXPECT_TRUE(RunUntil([] { return CBehavOccPropWnd::Current() != nullptr; }));
}

} // namespace
} // namespace kst::test
