#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "equipment/DigitalLineDriver.h"

namespace kst {

// The twelve digital output lines ("LTO1".."LTO6" on lines 5..0, "HTO1".."HTO6" on lines 11..6) and
// the twelve input slots (12-23) of the program. Keeps each slot's mode, the level last written to
// it and whether an event, combination or input event uses it, and drives the slots through a
// DigitalLineDriver back end.
//
// Without a back end, library or device every operation does nothing and every query answers
// "inactive"; events keep working without lines. A write that the device refuses leaves the
// recorded level unchanged (so the next start or stop tries again), marks the line unavailable and
// is logged once per line.
//
// Thread safety: every member may be called from any thread; one internal lock serialises the
// back end and the tables. Frame threads drive disjoint lines (a line serves one record).
class DigitalOutputs {
public:
    static constexpr int kSlotCount = 24;
    static constexpr int kOutputLineCount = 12;
    static constexpr int kFirstInputSlot = 12;

    // Modes of a slot.
    static constexpr int kOutputActiveLow = 0;
    static constexpr int kOutputActiveHigh = 1;
    static constexpr int kInputActiveLow = 2;
    static constexpr int kInputActiveHigh = 3;

    DigitalOutputs() = default;
    ~DigitalOutputs();
    DigitalOutputs(const DigitalOutputs&) = delete;
    DigitalOutputs& operator=(const DigitalOutputs&) = delete;

    // The process-wide lines, from start to exit.
    static DigitalOutputs& Instance();

    // Installs a back end (nullptr: none). With library and device the 24 slots exist, output lines
    // get the mode of their group, input slots theirs, and every level its idle value (nothing is
    // written until a line is configured). Logs C989 (no library) or C990 (no device) once.
    void Attach(std::unique_ptr<DigitalLineDriver> driver);
    // Releases every task and the back end; afterwards no lines.
    void Detach();

    bool IsLibraryLoaded() const;
    bool IsDevicePresent() const;
    int GetLineCount() const;
    int GetLineMode(int line) const; // -1 for a slot that does not exist
    bool IsLineActive(int line) const;
    // Level last written (0/1), -1 for a slot that does not exist.
    int GetLineLevel(int line) const;
    // Input slots 12-23: whether the line stands at its active level now (read from the device by the
    // slot's input mode); false when it cannot be read.
    bool IsInputActive(int slot) const;
    // False after the device refused a task or a write on the line, until a write succeeds.
    bool IsLineAvailable(int line) const;

    void SetLineActive(int line);
    void SetLineIdle(int line);
    void ResetLine(int line) { SetLineIdle(line); }
    void SetAllIdle();
    // state 0 or 2: idle; 1: active; other states: nothing.
    void RestoreLine(int state, int line);
    void ResetStates();

    void SetLineMode(int line, int mode);
    // Lines 0-5 active low, 6-11 active high; (re)creates the line's task and sets it idle.
    void ConfigureOutputLine(int line);
    // Slots 12-23: sets the slot's input mode and (re)creates its input task.
    void CreateInputTask(int slot);
    void FreeLineArrays();

    // Whether an event, combination or input event holds the slot.
    void SetLineInUse(int line, bool inUse);
    bool IsLineInUse(int line) const;

    static std::string GetLineName(int line);
    static int LineToItemData(int line);
    static int PositionToLine(int position);
    static int InputPositionToSlot(int position);
    static int InputSlotToItemData(int slot);
    // Mode a slot takes when it is configured (outputs by group, inputs by the slot table).
    static int DefaultMode(int slot);

private:
    bool HasSlot(int line) const { return line >= 0 && line < lineCount_ && line < static_cast<int>(modes_.size()); }
    void WriteLocked(int line, int level);
    void MarkFailedLocked(int line, const char* what);

    mutable std::mutex mutex_;
    std::unique_ptr<DigitalLineDriver> driver_;
    bool libraryLoaded_ = false;
    bool devicePresent_ = false;
    int lineCount_ = 0;
    std::vector<int> modes_;
    std::vector<uint8_t> levels_;
    std::vector<uint8_t> inUse_;
    std::vector<uint8_t> unavailable_;
    std::vector<uint8_t> failureLogged_;
    // Whether the slot has a task on the device: a line no event configured has none and is not driven.
    std::vector<uint8_t> hasTask_;
};

} // namespace kst
