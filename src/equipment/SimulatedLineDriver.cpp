/*
 * Stands in for a line device by keeping its tasks, levels and writes in memory. A slot needs a
 * successfully created task before it can be written or read, and failures can be switched on per
 * slot. One mutex guards the containers, while the frame number is a separate atomic that each
 * write picks up as its stamp.
 */
#include "equipment/SimulatedLineDriver.h"

namespace kst {

bool SimulatedLineDriver::CreateOutputTask(int slot, bool activeDrive) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failingTasks_.count(slot) != 0) {
        // A failed creation also takes away the task the slot had before, so later writes and
        // reads fail.
        taskSlots_.erase(slot);
        return false;
    }
    // tasks_ logs each creation, so a slot set up twice appears twice; taskSlots_ holds it once.
    tasks_.push_back({slot, false, activeDrive});
    taskSlots_.insert(slot);
    return true;
}

bool SimulatedLineDriver::CreateInputTask(int slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failingTasks_.count(slot) != 0) {
        taskSlots_.erase(slot);
        return false;
    }
    tasks_.push_back({slot, true, false});
    taskSlots_.insert(slot);
    return true;
}

bool SimulatedLineDriver::WriteLevel(int slot, int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A refused write leaves no trace in the history. The direction of the task is not checked.
    if (taskSlots_.count(slot) == 0 || failingWrites_.count(slot) != 0) {
        return false;
    }
    writes_.push_back({frame_.load(std::memory_order_relaxed), slot, level});
    return true;
}

bool SimulatedLineDriver::ReadLevel(int slot, int& level) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (taskSlots_.count(slot) == 0) {
        return false;
    }
    const auto it = inputLevels_.find(slot);
    if (it == inputLevels_.end()) {
        return false; // never driven: neither level is known
    }
    level = it->second;
    return true;
}

void SimulatedLineDriver::SetInputLevel(int slot, int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Any non-zero level is stored as 1, so 5 reads back as 1. No task is needed yet; the level
    // waits for one.
    inputLevels_[slot] = level != 0 ? 1 : 0;
}

void SimulatedLineDriver::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the tasks go: history, input levels and failure settings outlast a release.
    taskSlots_.clear();
}

void SimulatedLineDriver::FailWrites(int slot, bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fail) {
        failingWrites_.insert(slot);
    } else {
        failingWrites_.erase(slot);
    }
}

// An existing task keeps working; the setting counts at the next creation.
void SimulatedLineDriver::FailTasks(int slot, bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fail) {
        failingTasks_.insert(slot);
    } else {
        failingTasks_.erase(slot);
    }
}

std::vector<SimulatedLineDriver::Write> SimulatedLineDriver::Writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can go through it while writes continue.
    return writes_;
}

std::vector<int> SimulatedLineDriver::Levels(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> out;
    for (const Write& w : writes_) {
        if (w.slot == slot) {
            out.push_back(w.level);
        }
    }
    return out;
}

// Writes at one level are not merged: level 1 in frames 3 and 4 gives (3, 1) and (4, 1).
std::vector<std::pair<int64_t, int>> SimulatedLineDriver::History(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<int64_t, int>> out;
    for (const Write& w : writes_) {
        if (w.slot == slot) {
            out.emplace_back(w.frame, w.level);
        }
    }
    return out;
}

std::vector<SimulatedLineDriver::Task> SimulatedLineDriver::Tasks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_;
}

// Empties the logs only; slots with a task stay usable.
void SimulatedLineDriver::ClearHistory() {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
    tasks_.clear();
}

} // namespace kst
