#pragma once
#include <atomic>

namespace kst {

// The state of the experiment database's session analysis: whether it runs, the two stop requests
// the running analysis looks at, and whether results of a finished analysis are present.
struct AnalysisBatch {
    std::atomic<bool> running{false};
    std::atomic<bool> stopA{false};
    std::atomic<bool> stopB{false};
    std::atomic<bool> results{false};
};

// The process's one analysis state, beside the experiment database.
AnalysisBatch& AnalysisBatchState();

} // namespace kst
