/*
 * Keeps a table of slot states beside a replaceable back end and turns a request such as active or
 * idle into the level that the slot's mode calls for. Attach fills the tables, ConfigureOutputLine
 * or CreateInputTask gives a slot its task, and only then can a level reach the device through
 * WriteLocked. Queries answer from recorded state, except IsInputActive, which reads the device.
 * The mutex is not recursive, so public methods that build on other public methods call them
 * without holding it, while the helpers ending in Locked expect it to be held.
 */
#include "equipment/DigitalOutputs.h"

#include "foundation/MorvLog.h"

namespace kst {

DigitalOutputs::~DigitalOutputs() { Detach(); }

DigitalOutputs& DigitalOutputs::Instance() {
    static DigitalOutputs outputs;
    return outputs;
}

// The narrower input range 16-21 is tested before 12-23, so the last test only catches what is
// left: 12-15 and 22-23. Slot 18 gives kInputActiveLow, slot 13 gives kInputActiveHigh, and 24
// gives -1.
int DigitalOutputs::DefaultMode(int slot) {
    if (slot >= 0 && slot <= 5) return kOutputActiveLow;
    if (slot >= 6 && slot <= 11) return kOutputActiveHigh;
    if (slot >= 16 && slot <= 21) return kInputActiveLow;
    if (slot >= 12 && slot <= 23) return kInputActiveHigh;
    return -1;
}

void DigitalOutputs::Attach(std::unique_ptr<DigitalLineDriver> driver) {
    // Detach takes the mutex itself, so it has to run before the lock below. The old back end has
    // then released its tasks before the new one is installed.
    Detach();
    std::lock_guard<std::mutex> lock(mutex_);
    driver_ = std::move(driver);
    if (!driver_) {
        return;
    }
    libraryLoaded_ = driver_->IsLibraryLoaded();
    devicePresent_ = libraryLoaded_ && driver_->IsDevicePresent();
    // Both early returns leave lineCount_ at 0, so HasSlot rejects every number. The back end
    // itself stays owned until Detach releases it.
    if (!libraryLoaded_) {
        KST_LOG(0, "C989", "NI-DAQmx drivers are probably not installed on your computer. Output lines for the tracking events will be ignored.");
        return;
    }
    if (!devicePresent_) {
        KST_LOG(0, "C990", "No digital output device found. Output lines for the tracking events will be ignored.");
        return;
    }
    lineCount_ = kSlotCount;
    modes_.resize(kSlotCount);
    levels_.assign(kSlotCount, 0);
    inUse_.assign(kSlotCount, 0);
    unavailable_.assign(kSlotCount, 0);
    failureLogged_.assign(kSlotCount, 0);
    hasTask_.assign(kSlotCount, 0);
    for (int s = 0; s < kSlotCount; ++s) {
        modes_[s] = DefaultMode(s);
        levels_[s] = (modes_[s] == kOutputActiveLow || modes_[s] == kInputActiveLow) ? 1 : 0;
    }
}

// A second call finds no back end and only clears empty tables. With lineCount_ at 0, later calls
// fail the HasSlot test before they could use the empty driver_.
void DigitalOutputs::Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (driver_) {
        driver_->Release();
        driver_.reset();
    }
    libraryLoaded_ = false;
    devicePresent_ = false;
    lineCount_ = 0;
    modes_.clear();
    levels_.clear();
    inUse_.clear();
    unavailable_.clear();
    failureLogged_.clear();
    hasTask_.clear();
}

bool DigitalOutputs::IsLibraryLoaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return libraryLoaded_;
}

bool DigitalOutputs::IsDevicePresent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devicePresent_;
}

int DigitalOutputs::GetLineCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devicePresent_ ? lineCount_ : 0;
}

int DigitalOutputs::GetLineMode(int line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return HasSlot(line) ? modes_[line] : -1;
}

bool DigitalOutputs::IsLineActive(int line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!HasSlot(line) || levels_.empty()) return false;
    if (modes_[line] == kOutputActiveHigh) return levels_[line] == 1;
    if (modes_[line] == kOutputActiveLow) return levels_[line] == 0;
    return false;
}

bool DigitalOutputs::IsInputActive(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!HasSlot(slot) || slot < kFirstInputSlot || driver_ == nullptr) return false;
    int level = 0;
    // A failed read has to return here: level still holds 0, which would pass for active on an
    // active-low slot.
    if (!driver_->ReadLevel(slot, level)) return false;
    return modes_[slot] == kInputActiveLow ? level == 0 : level != 0;
}

int DigitalOutputs::GetLineLevel(int line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return HasSlot(line) ? levels_[line] : -1;
}

bool DigitalOutputs::IsLineAvailable(int line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devicePresent_ && HasSlot(line) && unavailable_[line] == 0;
}

// The caller holds mutex_ and has checked the slot. A later successful write does not clear
// failureLogged_, so a line that fails, recovers and fails again is still logged once until the
// tables are rebuilt. Input slots have no name but "N/A", so the slot number identifies them in
// the log.
void DigitalOutputs::MarkFailedLocked(int line, const char* what) {
    unavailable_[line] = 1;
    if (failureLogged_[line] == 0) {
        failureLogged_[line] = 1;
        KST_LOG(0, "C422", "The digital line \"%s\" (slot %d) is not available: the device refused the %s.",
                GetLineName(line).c_str(), line, what);
    }
}

// The caller holds mutex_ and has checked the device and the slot, because driver_ and the tables
// are used here without a test.
void DigitalOutputs::WriteLocked(int line, int level) {
    // Putting every line to rest also reaches the lines no event uses, which have no task: there is
    // nothing to drive there, and nothing the device refused.
    if (hasTask_[line] == 0) return;
    if (!driver_->WriteLevel(line, level)) {
        MarkFailedLocked(line, "write");
        return;
    }
    levels_[line] = static_cast<uint8_t>(level);
    unavailable_[line] = 0;
}

void DigitalOutputs::SetLineActive(int line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!devicePresent_ || !HasSlot(line)) return;
    if (modes_[line] == kOutputActiveHigh) {
        WriteLocked(line, 1);
    } else if (modes_[line] == kOutputActiveLow) {
        WriteLocked(line, 0);
    }
}

void DigitalOutputs::SetLineIdle(int line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!devicePresent_ || !HasSlot(line)) return;
    if (modes_[line] == kOutputActiveHigh) {
        WriteLocked(line, 0);
    } else if (modes_[line] == kOutputActiveLow) {
        WriteLocked(line, 1);
    }
}

// Takes no lock of its own, since GetLineCount and SetLineIdle each take it; another thread may
// therefore change a line between two steps. Slots in an input mode are visited too, but
// SetLineIdle writes nothing for them.
void DigitalOutputs::SetAllIdle() {
    const int count = GetLineCount();
    for (int line = 0; line < count; ++line) {
        SetLineIdle(line);
    }
}

void DigitalOutputs::RestoreLine(int state, int line) {
    if (state == 0 || state == 2) {
        SetLineIdle(line);
    } else if (state == 1) {
        SetLineActive(line);
    }
}

// Rewrites the recorded levels only. The device keeps its present levels; SetAllIdle is the call
// that drives the lines.
void DigitalOutputs::ResetStates() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (levels_.empty() || modes_.empty()) return;
    for (size_t s = 0; s < levels_.size(); ++s) {
        levels_[s] = (modes_[s] == kOutputActiveLow || modes_[s] == kInputActiveLow) ? 1 : 0;
    }
}

// Changes the table entry only: no task is recreated and no level is written. ConfigureOutputLine
// and CreateInputTask put the default mode back, so a different mode has to be set after them.
void DigitalOutputs::SetLineMode(int line, int mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (HasSlot(line) && mode >= kOutputActiveLow && mode <= kInputActiveHigh) {
        modes_[line] = mode;
    }
}

// The inner block ends before SetLineIdle because that call locks the same mutex and would
// otherwise deadlock. If the device then refuses the idle write, the line becomes unavailable
// again although its task exists.
void DigitalOutputs::ConfigureOutputLine(int line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!devicePresent_ || !HasSlot(line) || line >= kOutputLineCount) return;
        modes_[line] = DefaultMode(line);
        hasTask_[line] = driver_->CreateOutputTask(line, modes_[line] == kOutputActiveHigh) ? 1 : 0;
        if (hasTask_[line] == 0) {
            MarkFailedLocked(line, "output task");
            return;
        }
        unavailable_[line] = 0;
    }
    SetLineIdle(line);
}

// The default mode and idle level are recorded even when the task cannot be created; hasTask_ then
// stays 0.
void DigitalOutputs::CreateInputTask(int slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!devicePresent_ || !HasSlot(slot) || slot < kFirstInputSlot) return;
    modes_[slot] = DefaultMode(slot);
    levels_[slot] = modes_[slot] == kInputActiveLow ? 1 : 0;
    hasTask_[slot] = driver_->CreateInputTask(slot) ? 1 : 0;
    if (hasTask_[slot] == 0) {
        MarkFailedLocked(slot, "input task");
        return;
    }
    unavailable_[slot] = 0;
}

// The back end and its tasks stay in place, but no slot can be reached any more until Attach
// rebuilds the tables.
void DigitalOutputs::FreeLineArrays() {
    std::lock_guard<std::mutex> lock(mutex_);
    modes_.clear();
    levels_.clear();
    inUse_.clear();
    unavailable_.clear();
    failureLogged_.clear();
    hasTask_.clear();
    lineCount_ = 0;
}

void DigitalOutputs::SetLineInUse(int line, bool inUse) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (HasSlot(line)) inUse_[line] = inUse ? 1 : 0;
}

bool DigitalOutputs::IsLineInUse(int line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return HasSlot(line) && inUse_[line] != 0;
}

std::string DigitalOutputs::GetLineName(int line) {
    if (line >= 0 && line <= 5) return "LTO" + std::to_string(6 - line);
    if (line >= 6 && line <= 11) return "HTO" + std::to_string(12 - line);
    return "N/A";
}

int DigitalOutputs::LineToItemData(int line) {
    if (line >= 0 && line <= 5) return 7 - line;   // LTO1 (line 5) first
    if (line >= 6 && line <= 11) return 19 - line; // HTO1 (line 11) after LTO6
    return 1;
}

int DigitalOutputs::PositionToLine(int position) {
    if (position >= 0 && position <= 5) return 5 - position;
    if (position >= 6 && position <= 11) return 17 - position;
    return -1;
}

// Slots 21 down to 12 come first, then 23 and 22, so position 0 gives 21 and position 9 gives 12.
// InputSlotToItemData has to keep the same order.
int DigitalOutputs::InputPositionToSlot(int position) {
    if (position >= 0 && position <= 9) return 21 - position;
    if (position == 10) return 23;
    if (position == 11) return 22;
    return -1;
}

// Gives the position from InputPositionToSlot plus 2: slot 21 (position 0) gives 2, slot 12
// (position 9) gives 11 and slot 23 (position 10) gives 12.
int DigitalOutputs::InputSlotToItemData(int slot) {
    if (slot >= 12 && slot <= 21) return 23 - slot;
    if (slot == 23) return 12;
    if (slot == 22) return 13;
    return 1;
}

} // namespace kst
