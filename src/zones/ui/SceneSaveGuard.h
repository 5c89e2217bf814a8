#pragma once
#include "experiments/ExperimentList.h"

namespace kst {

// Holds the experiment list's automatic saves for a multi-step change of the scene and gives the
// previous state back on every way out of the scope, so an early return or a refused step never
// leaves later saves silently skipped.
class ScopedSaveSuppression {
public:
    ScopedSaveSuppression() : previous_(ExperimentDb().IsSaveSuppressed()) { ExperimentDb().SetSaveSuppressed(true); }
    ~ScopedSaveSuppression() { ExperimentDb().SetSaveSuppressed(previous_); }
    ScopedSaveSuppression(const ScopedSaveSuppression&) = delete;
    ScopedSaveSuppression& operator=(const ScopedSaveSuppression&) = delete;

private:
    bool previous_;
};

} // namespace kst
