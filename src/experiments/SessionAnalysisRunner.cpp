/*
 * Runs one analysis at a time on a worker thread, steered by flags in the shared batch state that
 * are polled before and after each session and handed to the computation as its keep-going test.
 * Start resets flags and counters and then launches Run, which reads each track, computes its
 * values and collects them in a private result object. That object becomes visible under the mutex
 * only once the loop has ended without a stop, so readers never see a partial run.
 */
#include "experiments/SessionAnalysisRunner.h"

#include "experiments/AnalysisBatch.h"
#include "experiments/DatabaseFiles.h"
#include "foundation/MorvLog.h"

namespace kst {

namespace {

bool GoOn()
{
    const AnalysisBatch& b = AnalysisBatchState();
    return b.running.load(std::memory_order_acquire) && b.stopA.load(std::memory_order_acquire);
}

// The session's own scene file when it can be read, else the default scene.
SceneFile SceneFor(const AnalysisSession& s, const SceneFile& fallback)
{
    // A failed read or parse falls through to the default scene without a log line; the error text
    // is dropped.
    if (!s.scenePath.empty()) {
        std::vector<uint8_t> bytes;
        SceneFile scene;
        std::string error;
        if (ReadDatabaseFile(s.scenePath, kMaxSceneFileBytes, bytes) && ParseSceneFile(bytes, scene, error)) return scene;
    }
    return fallback;
}

} // namespace

SessionAnalysisRunner::~SessionAnalysisRunner() { Stop(); }

void SessionAnalysisRunner::Stop()
{
    // The shared flag is touched only while a run is working, so stopping an idle runner leaves
    // the batch state as it was.
    if (working_.load(std::memory_order_acquire)) AnalysisBatchState().stopA.store(false);
    Join();
}

bool SessionAnalysisRunner::Start(AnalysisInput input, platform::ReceiverId window)
{
    if (working_.load(std::memory_order_acquire) && GoOn()) return false;
    Join();
    AnalysisBatch& b = AnalysisBatchState();
    // Only the flag is cleared here. results_ keeps the previous finished run until a new one
    // replaces it or ClearResults drops it.
    b.results.store(false);
    b.stopA.store(true);
    b.stopB.store(true);
    b.running.store(true);
    done_.store(0);
    total_.store(static_cast<int>(input.sessions.size()));
    // Flags, counters and working_ must be set before the thread starts: the worker tests GoOn
    // before its first session and would otherwise end at once.
    working_.store(true, std::memory_order_release);
    auto shared = std::make_shared<const AnalysisInput>(std::move(input));
    if (!thread_.Start("analysis", [this, shared, window, gate = gate_](std::stop_token) { Run(shared, window, gate); })) {
        working_.store(false);
        b.running.store(false);
        return false;
    }
    return true;
}

void SessionAnalysisRunner::Join() { thread_.Join(); }

void SessionAnalysisRunner::Run(std::shared_ptr<const AnalysisInput> input, platform::ReceiverId window,
                                std::function<void(int)> gate)
{
    auto results = std::make_shared<AnalysisResults>();
    results->elements = input->elements;
    results->groups = input->groups;
    bool stopped = false;
    std::vector<TrackSample> track;
    for (const AnalysisSession& s : input->sessions) {
        if (gate) gate(done_.load());
        if (!GoOn()) {
            stopped = true;
            break;
        }
        std::string error;
        SessionParameterValues values;
        if (ReadSessionTrack(s.trackPath, s.videoPath, track, error)) {
            values = ComputeSessionParameters(*input, SceneFor(s, input->defaultScene), track, GoOn);
        } else {
            KST_LOG(0, "C660", "Session %d left out of the analysis: %s", s.id, error.c_str());
            results->errors.push_back(error);
        }
        // A stop during the computation leaves incomplete values, so this second test discards
        // them before they are stored.
        if (!GoOn()) {
            stopped = true;
            break;
        }
        if (!values.empty()) {
            results->sessions.push_back(s);
            results->values.push_back(std::move(values));
        }
        // Unreadable sessions count as done too: with three sessions and the second unreadable,
        // done_ reaches 3 while results hold two sessions and one error.
        const int done = done_.fetch_add(1) + 1;
        if (window != 0) platform::Post(window, kMsgAnalysisProgress, kAnalysisStep, done);
    }
    AnalysisBatch& b = AnalysisBatchState();
    if (!stopped) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            results_ = std::move(results);
            input_ = input;
        }
        b.results.store(true);
        KST_LOG(0, "C661", "Analysis of %d session(s) finished", done_.load());
    } else {
        KST_LOG(0, "C662", "Analysis stopped after %d of %d session(s)", done_.load(), total_.load());
    }
    b.running.store(false);
    // Cleared before the final message is posted, so its receiver finds the runner idle and can
    // start again.
    working_.store(false, std::memory_order_release);
    if (window != 0) platform::Post(window, kMsgAnalysisProgress, stopped ? kAnalysisStopped : kAnalysisFinished, 0);
}

std::shared_ptr<const AnalysisResults> SessionAnalysisRunner::Results() const
{
    // The lock covers copying the pointer; the caller's copy keeps the results alive after
    // ClearResults or a later run.
    std::lock_guard<std::mutex> g(mutex_);
    return results_;
}

std::shared_ptr<const AnalysisInput> SessionAnalysisRunner::Input() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return input_;
}

void SessionAnalysisRunner::ClearResults()
{
    std::lock_guard<std::mutex> g(mutex_);
    results_.reset();
    input_.reset();
}

SessionAnalysisRunner& AnalysisRunner()
{
    // The analysis state outlives the runner, whose destructor still stops a run.
    AnalysisBatchState();
    static SessionAnalysisRunner runner;
    return runner;
}

} // namespace kst
