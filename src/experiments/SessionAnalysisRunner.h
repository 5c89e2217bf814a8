#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "experiments/SessionAnalysis.h"
#include "platform/PostedMessages.h"
#include "platform/Thread.h"

namespace kst {

// The session analysis message to the main window (0x411): wParam 0 after each session (lParam the
// sessions done), 1 the analysis was stopped, 2 it finished and its results are present.
constexpr uint32_t kMsgAnalysisProgress = platform::kWmUser + 17;
enum AnalysisProgressKind : uint64_t { kAnalysisStep = 0, kAnalysisStopped = 1, kAnalysisFinished = 2 };

// Runs an analysis over the sessions of its input on a worker thread ("analysis") and keeps the
// results of the last one that finished.
//
// The run follows the database's analysis state (AnalysisBatchState): Start sets the running flag
// and both stop requests' go-on flags and clears the results flag; the worker goes on while the
// running flag and the first go-on flag are set, so Stop Analysis (which clears them) ends it at the
// next session or within a few thousand frames; a run that went through every session publishes its
// results, then sets the results flag and clears the running flag. A stopped run publishes nothing.
//
// Threads: Start, Join and the destructor on one controlling thread (the user-interface thread, or
// the tool's); Results and the counters from any thread.
class SessionAnalysisRunner {
public:
    SessionAnalysisRunner() = default;
    ~SessionAnalysisRunner();
    SessionAnalysisRunner(const SessionAnalysisRunner&) = delete;
    SessionAnalysisRunner& operator=(const SessionAnalysisRunner&) = delete;

    // False when a run is still going (a stopped one is joined first). window receives the progress
    // messages (0: none).
    bool Start(AnalysisInput input, platform::ReceiverId window);
    // Waits for the worker to end.
    void Join();
    // Asks a running worker to stop (as Stop Analysis does) and waits for it.
    void Stop();
    bool IsWorking() const { return working_.load(std::memory_order_acquire); }
    int Done() const { return done_.load(std::memory_order_acquire); }
    int Total() const { return total_.load(std::memory_order_acquire); }
    // The last finished run's results and input; null before one finished.
    std::shared_ptr<const AnalysisResults> Results() const;
    std::shared_ptr<const AnalysisInput> Input() const;
    // The results are gone (another experiment, a deleted one).
    void ClearResults();
    // Called on the worker before each session with the sessions done so far (tests hold a run
    // there); taken by the next Start.
    void SetSessionGate(std::function<void(int)> gate) { gate_ = std::move(gate); }

private:
    void Run(std::shared_ptr<const AnalysisInput> input, platform::ReceiverId window, std::function<void(int)> gate);

    std::function<void(int)> gate_;
    platform::WorkerThread thread_;
    std::atomic<bool> working_{false};
    std::atomic<int> done_{0};
    std::atomic<int> total_{0};
    mutable std::mutex mutex_;
    std::shared_ptr<const AnalysisResults> results_;
    std::shared_ptr<const AnalysisInput> input_;
};

// The program's one runner, beside the database's analysis state.
SessionAnalysisRunner& AnalysisRunner();

} // namespace kst
