/*
 * Decides when the session-analysis commands are shown and enabled. CurrentAnalysisConditions
 * gathers the frame state, the batch flags and the experiment database into one
 * AnalysisConditions, and EvaluateAnalysisCommand turns that and a command id into a state without
 * touching anything shared. StopAnalysis clears batch flags, one of which the next gathering
 * reads.
 */
#include "shell/AnalysisCommands.h"

#include "experiments/AnalysisBatch.h"
#include "experiments/ExperimentList.h"
#include "shell/MainFrameCore.h"

namespace kst {

AnalysisCommandState EvaluateAnalysisCommand(int id, const AnalysisConditions& c)
{
    using namespace analysis_cmd;
    const FrameConditions& f = c.frame;
    const bool e = f.experiment, r = c.running, p = c.results, g = c.groups, j = f.overlayJob;
    // The mode is not "View Sessions As Recorded".
    const bool m = f.mode != 0;
    // Arming is left out here and added in free, so charts, tables and exports stay available
    // while armed. fileFree also drops the camera-start test.
    const bool idle = !f.allCamStarted && !f.allRecording && c.mainWindow && !f.wizard;
    const bool free = idle && !f.armed;
    const bool fileFree = !f.allRecording && c.mainWindow && !f.wizard;
    AnalysisCommandState s;
    switch (id) {
    case kInterval:
        s.enabled = e && !r && ((f.Cameras() && free) || (f.Files() && m && fileFree));
        break;
    case kGroupingVariable:
        if (!(e && !r)) {
            s.enabled = false;
        } else if (f.Cameras()) {
            s.enabled = free && c.variables;
        } else if (f.Files()) {
            s.enabled = c.variables && m;
        } else {
            s.changed = false;
        }
        break;
    case kAnalyze:
        // Hidden during a run, which is just when the stop command shows, and in a file
        // configuration with mode 0.
        s.visible = !r && (!f.Files() || m);
        s.enabled = s.visible && e && !j && c.elements &&
                    ((f.Cameras() && free) || (f.Files() && fileFree && m));
        break;
    case kStopAnalysis:
        s.visible = r;
        break;
    case kViewGroups:
        s.enabled = e && f.sessions && !r && (!f.Cameras() || free);
        break;
    case kChart:
    case kTable:
        s.enabled = e && !r && p && !j && ((f.Cameras() && idle) || (f.Files() && !f.allRecording && m));
        break;
    case kExportResults:
    case kExportStatistics:
        s.enabled = e && !r && p && g && !j && ((f.Cameras() && idle) || (f.Files() && !f.allRecording));
        if (id == kExportStatistics) {
            // Without a grouping variable, index -1, results can be exported but statistics
            // cannot.
            s.enabled = s.enabled && c.groupingVariable >= 0 && (!f.Files() || m);
        }
        break;
    case kSpeedTable:
        // The speed table reads the sessions' tracks, not the results: it needs sessions, no
        // running analysis or job, and the sources not all recording.
        s.enabled = e && f.sessions && !r && !j && ((f.Cameras() && idle) || (f.Files() && !f.allRecording));
        break;
    default:
        s.changed = false;
        break;
    }
    // Needed for the stop command, whose branch leaves enabled at its default of true.
    if (!s.visible) {
        s.enabled = false;
    }
    return s;
}

// Without a current experiment, variables stays false and groupingVariable -1; mainWindow keeps
// its default of true.
AnalysisConditions CurrentAnalysisConditions(MainFrameCore& core)
{
    AnalysisConditions c;
    c.frame = core.Conditions();
    const AnalysisBatch& batch = AnalysisBatchState();
    c.running = batch.running.load();
    c.results = batch.results.load();
    KST_ExperimentList& db = ExperimentDb();
    c.groups = !db.Groups().empty();
    c.elements = db.GetAnalysisElements().Count() > 0;
    if (const KST_Experiment* e = db.CurrentExperiment()) {
        c.variables = !e->sessionVariableDefs.empty();
        c.groupingVariable = e->groupingVariable;
    }
    return c;
}

// Only changes flags and does not wait. running is cleared first, so another thread can briefly
// see it false with a stop request still set.
void StopAnalysis()
{
    AnalysisBatch& batch = AnalysisBatchState();
    batch.running.store(false);
    batch.stopA.store(false);
    batch.stopB.store(false);
}

} // namespace kst
