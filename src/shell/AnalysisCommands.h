#pragma once
#include "shell/CommandStates.h"

namespace kst {

class MainFrameCore;

// The session-analysis toolbar of the Analysis Parameters pane.
namespace analysis_cmd {
constexpr int kInterval = 33342;
constexpr int kGroupingVariable = 33304;
constexpr int kAnalyze = 33312;
constexpr int kStopAnalysis = 33340;
constexpr int kViewGroups = 33305;
constexpr int kChart = 33313;
constexpr int kTable = 33357;
constexpr int kExportResults = 33344;
constexpr int kExportStatistics = 33358;
constexpr int kSpeedTable = 33375;
} // namespace analysis_cmd

// What the analysis commands' rules read beside the frame's conditions.
struct AnalysisConditions {
    FrameConditions frame;
    bool running = false;        // an analysis runs
    bool results = false;        // results of an analysis are present
    bool groups = false;         // the database holds a session group
    bool variables = false;      // the current experiment defines session variables
    bool elements = false;       // there is at least one analysis element
    int groupingVariable = -1;   // of the current experiment
    bool mainWindow = true;
};

// When each analysis command is offered. changed false: in a video configuration other than
// cameras or files the rule leaves the control as it is.
struct AnalysisCommandState {
    bool visible = true;
    bool enabled = true;
    bool changed = true;
};
AnalysisCommandState EvaluateAnalysisCommand(int id, const AnalysisConditions& c);

// The conditions of the running program.
AnalysisConditions CurrentAnalysisConditions(MainFrameCore& core);

// Ends a running analysis: the running flag and both stop requests cleared.
void StopAnalysis();

} // namespace kst
