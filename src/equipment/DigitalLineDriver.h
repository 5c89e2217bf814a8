#pragma once
#include <cstdint>

namespace kst {

// One back end of the digital line slots (0-11 outputs, 12-23 inputs) that DigitalOutputs drives:
// the NI-DAQmx library (DaqmxLineDriver) or the simulated lines that tests inspect
// (SimulatedLineDriver). DigitalOutputs serialises every call, so a back end needs no lock for the
// calls below.
//
// Required: every operation. A call on a slot without a task fails (returns false) and changes
// nothing; no operation throws.
class DigitalLineDriver {
public:
    virtual ~DigitalLineDriver() = default;

    // Whether the driver library is there and whether it found an output device.
    virtual bool IsLibraryLoaded() const = 0;
    virtual bool IsDevicePresent() const = 0;

    // (Re)creates the output task of a slot. activeDrive: push-pull (high-true lines) rather than
    // open collector (low-true lines). False when the task or its channel could not be created;
    // the slot then has no task.
    virtual bool CreateOutputTask(int slot, bool activeDrive) = 0;
    // (Re)creates the input task of a slot; false as above.
    virtual bool CreateInputTask(int slot) = 0;
    // Writes level 0 or 1 on the slot's task. False when the device refused the write.
    virtual bool WriteLevel(int slot, int level) = 0;
    // Optional: reads the level (0/1) of an input slot's task. False when the slot has no input task
    // or the back end cannot read lines.
    virtual bool ReadLevel(int /*slot*/, int& /*level*/) { return false; }
    // Stops and clears every task and lets the library go.
    virtual void Release() = 0;
};

} // namespace kst
