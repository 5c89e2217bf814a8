#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "equipment/DigitalLineDriver.h"
#include "equipment/ModuleLoader.h"

namespace kst {

// Entry points of the NI-DAQmx driver library that the line code needs, in the library's own
// calling convention (negative results are errors). Filled from the library at run time, or by
// tests with fakes.
struct DaqmxEntryPoints {
    using TaskHandle = void*;
    // Device discovery (comma-separated device names) and error text; not used by the line code.
    int32_t (*getSysDevNames)(char* data, uint32_t bufferSize) = nullptr;
    int32_t (*getExtendedErrorInfo)(char* errorString, uint32_t bufferSize) = nullptr;
    int32_t (*createTask)(const char* taskName, TaskHandle* task) = nullptr;
    int32_t (*stopTask)(TaskHandle task) = nullptr;
    int32_t (*clearTask)(TaskHandle task) = nullptr;
    int32_t (*createDOChan)(TaskHandle task, const char* lines, const char* nameToAssign, int32_t lineGrouping) = nullptr;
    int32_t (*writeDigitalLines)(TaskHandle task, int32_t samplesPerChannel, uint32_t autoStart, double timeout,
                                 uint32_t dataLayout, const uint8_t* data, int32_t* samplesWritten,
                                 uint32_t* reserved) = nullptr;
    int32_t (*createDIChan)(TaskHandle task, const char* lines, const char* nameToAssign, int32_t lineGrouping) = nullptr;
    int32_t (*readDigitalLines)(TaskHandle task, int32_t samplesPerChannel, double timeout, uint32_t fillMode,
                                uint8_t* data, uint32_t arraySize, int32_t* samplesRead, int32_t* bytesPerSample,
                                uint32_t* reserved) = nullptr;
    int32_t (*setDOOutputDriveType)(TaskHandle task, const char* channel, int32_t driveType) = nullptr;

    // The entries the line code calls are all there.
    bool IsComplete() const;
};

// The NI-DAQmx back end of the digital lines: one task per slot, named "Taskhandle<n>", whose
// channel is "<device>/port<n / 8>/line<n % 8>". Every result of the library is checked.
class DaqmxLineDriver final : public DigitalLineDriver {
public:
    static constexpr int kSlotCount = 24;
    static constexpr int32_t kChannelForAllLines = 1;
    static constexpr int32_t kActiveDrive = 12573;
    static constexpr int32_t kOpenCollector = 12574;

    // Uses a table that is already filled (tests, or a library loaded elsewhere). An empty device
    // name asks the library for its devices and takes the first; the device counts as present when
    // the library lists it (or, without a discovery entry, when a name was given).
    DaqmxLineDriver(const DaqmxEntryPoints& entries, std::string deviceName);
    ~DaqmxLineDriver() override;
    DaqmxLineDriver(const DaqmxLineDriver&) = delete;
    DaqmxLineDriver& operator=(const DaqmxLineDriver&) = delete;

    // Loads the library from an absolute path (LoadModuleByPath: owned by root or the user, not
    // writable by group or others) and resolves its entry points.
    // Never null: a driver whose library is not loaded when anything failed (logged as C994).
    static std::unique_ptr<DaqmxLineDriver> Load(const std::string& libraryPath, const std::string& deviceName);

    bool IsLibraryLoaded() const override { return libraryLoaded_; }
    bool IsDevicePresent() const override { return devicePresent_; }
    bool CreateOutputTask(int slot, bool activeDrive) override;
    bool CreateInputTask(int slot) override;
    bool WriteLevel(int slot, int level) override;
    void Release() override;

    bool WriteLow(int slot) { return WriteLevel(slot, 0); }
    bool WriteHigh(int slot) { return WriteLevel(slot, 1); }
    const std::string& GetDeviceName() const { return deviceName_; }

    static std::string TaskName(int slot);
    static std::string ChannelName(const std::string& device, int slot);

private:
    DaqmxLineDriver() = default;
    bool CreateTask(int slot, bool input, bool activeDrive);
    void ClearTask(int slot);
    void FindDevice(std::string deviceName);

    DaqmxEntryPoints entries_;
    std::unique_ptr<LoadedModule> library_;
    std::string deviceName_;
    bool libraryLoaded_ = false;
    bool devicePresent_ = false;
    std::array<DaqmxEntryPoints::TaskHandle, kSlotCount> tasks_{};
};

} // namespace kst
