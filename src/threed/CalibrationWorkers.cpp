/*
 * Runs the calibration steps on worker threads, one per event set, each waiting until all the
 * events of its set are set. Arm prepares a set before a request goes out, Signal then sets one
 * event for each snapshot delivered, and the last awaited one completes the wait. The thread then
 * calls RunStep, which takes one of the manager's locks and runs the step that fits the current
 * phase. Participants decides from the manager's state which sources count, so that state must be
 * up to date before Arm is called.
 */
#include "threed/CalibrationWorkers.h"

#include <algorithm>

#include "foundation/MorvLog.h"
#include "threed/CalibrationSteps.h"
#include "threed/ThreeDGeometry.h"

namespace kst {

namespace {

constexpr const char* kBaseNames[CalibrationWorkers::kSets] = {
    "KesRefCalibeadyEvent", "KesMultRefFirstCalibeadyEvent", "KesMultRefCalibeadyEvent", "KesFundCalibeadyEvent"};
constexpr const char* kThreadNames[CalibrationWorkers::kSets] = {"calib-ref", "calib-mainref", "calib-pair",
                                                                 "calib-fund"};

} // namespace

CalibrationWorkers::CalibrationWorkers(CVistrel& manager) : manager_(manager) {
    for (auto& set : events_)
        for (auto& e : set) e = std::make_unique<platform::Event>(false, false);
}

// The threads use this object and its events, so they are joined before the members go.
CalibrationWorkers::~CalibrationWorkers() { Stop(); }

const char* CalibrationWorkers::EventBaseName(int set) { return set >= 0 && set < kSets ? kBaseNames[set] : ""; }

// Camera snapshots share set 0 with the reference ones; RunStep tells them apart by the phase
// flags.
int CalibrationWorkers::SetOf(SnapshotKind kind) {
    switch (kind) {
    case SnapshotKind::kReference:
    case SnapshotKind::kCamera: return 0;
    case SnapshotKind::kMainReference: return 1;
    case SnapshotKind::kPair: return 2;
    case SnapshotKind::kPairwise: return 3;
    }
    return 0;
}

bool CalibrationWorkers::Start() {
    if (running_.load()) return true;
    for (int set = 0; set < kSets; ++set) {
        // set is captured by value because the loop goes on changing it while the thread runs.
        const bool ok = threads_[Index(set)].Start(kThreadNames[set], [this, set](std::stop_token stop) {
            std::vector<platform::Event*> waitOn;
            for (auto& e : events_[Index(set)]) waitOn.push_back(e.get());
            while (!stop.stop_requested()) {
                // The timeout lets a thread notice a stop even if its events never complete. The
                // second test keeps a wait completed by Stop from running a step.
                if (platform::WaitForAll(waitOn, kWaitMs) == platform::kWaitTimeout || stop.stop_requested()) continue;
                RunStep(set);
            }
        });
        if (!ok) {
            KST_LOG(0, "C775", "3D calibration worker \"%s\" could not be started", kThreadNames[set]);
            // Joins the threads already started, so a failed start leaves none running.
            Stop();
            return false;
        }
    }
    running_.store(true);
    return true;
}

void CalibrationWorkers::Stop() {
    // The stop is requested before the events are set, so a thread woken by them finds the request
    // and leaves.
    for (auto& t : threads_) t.RequestStop();
    for (auto& set : events_)
        for (auto& e : set) e->Set();
    for (auto& t : threads_) t.Join();
    running_.store(false);
    // Reset only after the joins: events left set from the wake-up would complete the first wait
    // after a restart.
    for (auto& set : events_)
        for (auto& e : set) e->Reset();
}

std::vector<int> CalibrationWorkers::Participants(int set) const {
    std::vector<int> out;
    const auto used = [&](int c) { return manager_.IsUsedInCalibration(c); };
    switch (set) {
    case 0:
        // The camera phase waits for one camera at a time, the reference step for all used ones.
        if (manager_.Get(CVistrel::kCameraPhase)) {
            const int c = manager_.GetCurrentCamera();
            if (used(c)) out.push_back(c);
        } else {
            for (int c = 0; c < kSlots; ++c)
                if (used(c)) out.push_back(c);
        }
        break;
    case 1:
        for (int c = 0; c < kSlots; ++c)
            if (used(c)) out.push_back(c);
        break;
    case 2: {
        const int a = manager_.GetPairFirst(), b = manager_.GetPairSecond();
        if (used(a)) out.push_back(a);
        // A pair naming the same camera twice lists it once.
        if (b != a && used(b)) out.push_back(b);
        break;
    }
    case 3: {
        const int k = manager_.GetPairIndex();
        if (k >= 0 && k < CVistrel::kPairs) {
            const auto [a, b] = ThreeDGeometry::PairTable()[Index(k)];
            if (used(a)) out.push_back(a);
            if (used(b)) out.push_back(b);
        }
        break;
    }
    default: break;
    }
    return out;
}

void CalibrationWorkers::Arm(int set) {
    if (set < 0 || set >= kSets) return;
    const std::vector<int> waited = Participants(set);
    auto& events = events_[Index(set)];
    // Resets first: were the others set while a participant still held an old signal, the worker
    // would see every event set and run its step on pictures that were never asked for.
    for (int s = 0; s < kSlots; ++s)
        if (waited.empty() || std::find(waited.begin(), waited.end(), s) != waited.end()) events[Index(s)]->Reset();
    // With nobody to wait for, setting the others would set every event and start a step at once.
    // Otherwise, for a pair of cameras 1 and 4, all events but those two are set now, and the wait
    // completes when both have signalled.
    if (waited.empty()) return;
    for (int s = 0; s < kSlots; ++s)
        if (std::find(waited.begin(), waited.end(), s) == waited.end()) events[Index(s)]->Set();
}

void CalibrationWorkers::ArmAll() {
    for (int set = 0; set < kSets; ++set) Arm(set);
}

void CalibrationWorkers::ReleaseOthers(int set) {
    const std::vector<int> waited = Participants(set);
    if (waited.empty()) return;
    for (int s = 0; s < kSlots; ++s)
        if (std::find(waited.begin(), waited.end(), s) == waited.end()) events_[Index(set)][Index(s)]->Set();
}

void CalibrationWorkers::Signal(SnapshotKind kind, int source) {
    if (source < 0 || source >= kSlots) return;
    events_[Index(SetOf(kind))][Index(source)]->Set();
}

// Sets 0 to 2 share the first lock, so their steps never overlap here; set 3 takes the second.
void CalibrationWorkers::RunStep(int set) {
    platform::RecursiveLock& lock = set == 3 ? manager_.SecondLock() : manager_.FirstLock();
    platform::ScopedLock guard(lock);
    CalibrationSteps steps(manager_);
    bool again = false;
    switch (set) {
    case 0:
        if (manager_.Get(CVistrel::kCameraPhase)) {
            steps.CameraStep();
        } else if (manager_.Get(CVistrel::kReferencePhase)) {
            steps.ReferenceStep();
        }
        // The phases are read again because the step may have ended the procedure; the other
        // events are then left alone.
        again = manager_.Get(CVistrel::kReferencePhase) || manager_.Get(CVistrel::kCameraPhase);
        break;
    case 1:
        if (manager_.Get(CVistrel::kMultiRefPhase)) steps.MainReferenceStep();
        again = manager_.Get(CVistrel::kMultiRefPhase);
        break;
    case 2:
        if (manager_.Get(CVistrel::kMultiRefPhase)) steps.PairStep();
        again = manager_.Get(CVistrel::kMultiRefPhase);
        break;
    case 3:
        if (manager_.Get(CVistrel::kPairwisePhase)) steps.PairwiseTrial();
        again = manager_.Get(CVistrel::kPairwisePhase);
        break;
    default: break;
    }
    if (again) ReleaseOthers(set);
}

} // namespace kst
