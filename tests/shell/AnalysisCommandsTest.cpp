// When the session-analysis commands are offered in the camera configuration, where the armed DVR
// and started cameras count.
#include <gtest/gtest.h>

#include "shell/AnalysisCommands.h"

namespace kst::test {
namespace {

// Walks a table in which a row changes at most one condition of a common base and states whether
// one command should then be visible and enabled. The last check leaves the camera configuration
// and expects the evaluation to leave the command alone.
TEST(AnalysisCommands, TheCameraConfigurationOffersByIdleAndFree)
{
    using namespace analysis_cmd;
    // Everything the commands ask for is present here and nothing blocks them, so a row that comes
    // out disabled owes it to its own change. A new condition that a command needs must be met
    // here too, or rows will fail for the wrong reason.
    AnalysisConditions base;
    base.frame.videoConfig = 1;
    base.frame.experiment = true;
    base.frame.sessions = true;
    base.results = true;
    base.groups = true;
    base.elements = true;
    base.variables = true;
    // Zero counts as a chosen variable; the rows without one use -1.
    base.groupingVariable = 0;
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; one with a
        // capture would not convert.
        void (*change)(AnalysisConditions&);
        int id;
        bool visible, enabled;
    };
    // Arming turns off kInterval and kAnalyze but leaves kChart enabled, while started cameras
    // turn kChart off, so the two conditions are distinct. Running hides kAnalyze and shows
    // kStopAnalysis, whereas kViewGroups stays visible and is only disabled.
    const Case cases[] = {
        {"idle", [](AnalysisConditions&) {}, kInterval, true, true},
        {"idle", [](AnalysisConditions&) {}, kAnalyze, true, true},
        {"idle", [](AnalysisConditions&) {}, kExportStatistics, true, true},
        {"armed: not free", [](AnalysisConditions& c) { c.frame.armed = true; }, kInterval, true, false},
        {"armed: not free", [](AnalysisConditions& c) { c.frame.armed = true; }, kAnalyze, true, false},
        {"armed: still idle", [](AnalysisConditions& c) { c.frame.armed = true; }, kChart, true, true},
        {"all cameras started", [](AnalysisConditions& c) { c.frame.allCamStarted = true; }, kChart, true, false},
        {"no variables", [](AnalysisConditions& c) { c.variables = false; }, kGroupingVariable, true, false},
        {"no grouping variable", [](AnalysisConditions& c) { c.groupingVariable = -1; }, kExportStatistics, true, false},
        {"no grouping variable", [](AnalysisConditions& c) { c.groupingVariable = -1; }, kExportResults, true, true},
        {"no groups", [](AnalysisConditions& c) { c.groups = false; }, kExportResults, true, false},
        {"overlay job", [](AnalysisConditions& c) { c.frame.overlayJob = true; }, kAnalyze, true, false},
        {"no elements", [](AnalysisConditions& c) { c.elements = false; }, kAnalyze, true, false},
        {"running", [](AnalysisConditions& c) { c.running = true; }, kAnalyze, false, false},
        {"running", [](AnalysisConditions& c) { c.running = true; }, kStopAnalysis, true, true},
        {"running", [](AnalysisConditions& c) { c.running = true; }, kViewGroups, true, false},
        {"idle", [](AnalysisConditions&) {}, kStopAnalysis, false, false},
        {"wizard open", [](AnalysisConditions& c) { c.frame.wizard = true; }, kViewGroups, true, false},
        // The speed table reads the tracks: sessions are enough, results are not needed.
        {"no results", [](AnalysisConditions& c) { c.results = false; }, kSpeedTable, true, true},
        {"no sessions", [](AnalysisConditions& c) { c.frame.sessions = false; }, kSpeedTable, true, false},
        {"running", [](AnalysisConditions& c) { c.running = true; }, kSpeedTable, true, false},
        {"all cameras started", [](AnalysisConditions& c) { c.frame.allCamStarted = true; }, kSpeedTable, true, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one row's change from reaching the next.
        AnalysisConditions k = base;
        c.change(k);
        const AnalysisCommandState s = EvaluateAnalysisCommand(c.id, k);
        // Expected even for commands that come out hidden: changed says that the evaluation
        // decided about the command, not that it is available.
        EXPECT_TRUE(s.changed);
        EXPECT_EQ(s.visible, c.visible) << c.what << " " << c.id;
        EXPECT_EQ(s.enabled, c.enabled) << c.what << " " << c.id;
    }
    // Only the configuration differs from the base, so it alone accounts for the false result.
    AnalysisConditions none = base;
    none.frame.videoConfig = 0;
    EXPECT_FALSE(EvaluateAnalysisCommand(kGroupingVariable, none).changed) << "another configuration leaves it";
}

} // namespace
} // namespace kst::test
