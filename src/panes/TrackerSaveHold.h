#pragma once

#include "experiments/ExperimentList.h"
#include "shell/MainFrameCore.h"

namespace kst {

// Holds the automatic overlay saves while a window rebuilds its rows in several steps. Nested holds
// are safe: the experiment list's flag is given back as it was found, so an inner refresh that ends
// does not lift the hold of the outer rebuild still running.
class TrackerSaveHold {
public:
    explicit TrackerSaveHold(MainFrameCore& core)
        : guard_(core.SaveSuppressed()), list_(ExperimentDb()), previous_(list_.IsSaveSuppressed())
    {
        list_.SetSaveSuppressed(true);
    }
    ~TrackerSaveHold() { list_.SetSaveSuppressed(previous_); }
    TrackerSaveHold(const TrackerSaveHold&) = delete;
    TrackerSaveHold& operator=(const TrackerSaveHold&) = delete;

private:
    SaveSuppression::Guard guard_;
    KST_ExperimentList& list_;
    bool previous_;
};

} // namespace kst
