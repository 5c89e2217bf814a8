#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/Event.h"
#include "platform/Thread.h"
#include "threed/CVistrel.h"

namespace kst {

// The four calibration worker threads, each waiting for all nine events of its set:
//   0 "KesRefCalibeadyEvent%d"          reference step, and the per-camera snapshots
//   1 "KesMultRefFirstCalibeadyEvent%d" main-reference step
//   2 "KesMultRefCalibeadyEvent%d"      multi-reference pair step
//   3 "KesFundCalibeadyEvent%d"         pairwise trial
// A set's events of the sources a step does not wait for are kept set, so a wait for all of them
// completes when the sources asked for a snapshot have delivered it.
class CalibrationWorkers {
public:
    static constexpr int kSets = 4;
    static constexpr int kSlots = CVistrel::kCameras;
    static constexpr uint32_t kWaitMs = 5000;

    explicit CalibrationWorkers(CVistrel& manager);
    ~CalibrationWorkers();
    CalibrationWorkers(const CalibrationWorkers&) = delete;
    CalibrationWorkers& operator=(const CalibrationWorkers&) = delete;

    // Starts the four threads; false (logged) when one could not be started.
    bool Start();
    void Stop();
    bool Running() const { return running_.load(); }

    static int SetOf(SnapshotKind kind);
    static const char* EventBaseName(int set);

    // Prepares a set for the snapshots about to be asked for: the sources the step waits for are
    // reset, every other one set. Call before the requests go out. No cameras: everything reset.
    void Arm(int set);
    void ArmAll();
    // A source delivered its snapshot.
    void Signal(SnapshotKind kind, int source);
    // The sources the set's next step waits for.
    std::vector<int> Participants(int set) const;
    // One step of a set as its thread runs it after a completed wait (tests call it directly).
    void RunStep(int set);
    platform::Event& EventOf(int set, int source) { return *events_[Index(set)][Index(source)]; }

private:
    static size_t Index(int i) { return static_cast<size_t>(i); }
    // Sets the events of the sources the step does not wait for (never resets: a snapshot delivered
    // meanwhile must not be lost).
    void ReleaseOthers(int set);

    CVistrel& manager_;
    std::array<std::array<std::unique_ptr<platform::Event>, kSlots>, kSets> events_;
    std::array<platform::WorkerThread, kSets> threads_;
    std::atomic<bool> running_{false};
};

} // namespace kst
