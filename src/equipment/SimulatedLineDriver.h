#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "equipment/DigitalLineDriver.h"

namespace kst {

// The line back end of tests and of machines without a device: it records every write with the
// frame it happened in, so a test can compare the level history of each line with what it expects.
class SimulatedLineDriver final : public DigitalLineDriver {
public:
    struct Write {
        int64_t frame = 0;
        int slot = 0;
        int level = 0;
    };
    struct Task {
        int slot = 0;
        bool input = false;
        bool activeDrive = false;
    };

    explicit SimulatedLineDriver(bool libraryLoaded = true, bool devicePresent = true)
        : libraryLoaded_(libraryLoaded), devicePresent_(devicePresent) {}

    bool IsLibraryLoaded() const override { return libraryLoaded_; }
    bool IsDevicePresent() const override { return devicePresent_; }
    bool CreateOutputTask(int slot, bool activeDrive) override;
    bool CreateInputTask(int slot) override;
    bool WriteLevel(int slot, int level) override;
    void Release() override;
    // Input slots read the level the test (or kst-run) last set; nothing is read until then.
    bool ReadLevel(int slot, int& level) override;
    void SetInputLevel(int slot, int level);

    // The frame that later writes are stamped with (the test's or the engine's frame counter).
    void SetFrame(int64_t frame) { frame_.store(frame, std::memory_order_relaxed); }
    // Writes to this slot fail from now on (a device that went away).
    void FailWrites(int slot, bool fail);
    // Task creation for this slot fails from now on.
    void FailTasks(int slot, bool fail);

    std::vector<Write> Writes() const;
    // The levels written to one slot, oldest first.
    std::vector<int> Levels(int slot) const;
    // Levels of one slot with the frame of each write.
    std::vector<std::pair<int64_t, int>> History(int slot) const;
    std::vector<Task> Tasks() const;
    void ClearHistory();

private:
    bool libraryLoaded_;
    bool devicePresent_;
    std::atomic<int64_t> frame_{0};
    mutable std::mutex mutex_; // tests read the history from their own thread
    std::vector<Write> writes_;
    std::vector<Task> tasks_;
    std::set<int> taskSlots_;
    std::set<int> failingWrites_;
    std::set<int> failingTasks_;
    std::map<int, int> inputLevels_;
};

} // namespace kst
