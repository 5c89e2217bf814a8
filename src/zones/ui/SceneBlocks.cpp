/*
 * Stores scene changes in the overlay, one block at a time or as the whole file, starts the
 * experiment-wide follow-up job, and tells which sources must follow a change.
 */
#include "zones/ui/SceneBlocks.h"

#include "engine/SourceSlots.h"
#include "experiments/ExperimentList.h"
#include "shell/MainFrameCore.h"

namespace kst {

OverlaySave WriteSceneBlock(MainFrameCore& core, uint16_t id, int32_t a, int32_t b, int32_t c)
{
    return core.UpdateOverlaySettingsBlock(id, a, b, c);
}

OverlaySave SaveSceneOverlay(MainFrameCore& core)
{
    // Without a store nothing is written and the caller gets NotSaved.
    SettingsStore* store = core.Store();
    return store != nullptr ? store->SaveOverlaySettings() : OverlaySave::NotSaved;
}

void StartSceneOverlayJob(MainFrameCore& core, int kind, int a, int b)
{
    KST_ExperimentList& list = ExperimentDb();
    if (list.CurrentExperiment() == nullptr) {
        return;
    }
    list.SetPendingJob(kind, a, b);
    // Through the main frame, so that its progress panes follow the job.
    core.ApplyPendingChange();
}

std::vector<int> SceneGroupOf(int source)
{
    std::vector<int> group;
    if (!IsTrackingSourceAllowed(source)) {
        return group;
    }
    // Ascending order: with sources 0 to 3 all allowed, source 1 gives 0, 2, 3.
    for (int i = 0; i < kst::SourceCount; ++i) {
        if (i != source && IsTrackingSourceAllowed(i)) {
            group.push_back(i);
        }
    }
    return group;
}

} // namespace kst
