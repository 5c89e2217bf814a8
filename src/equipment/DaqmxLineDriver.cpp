/*
 * Drives digital lines through a table of NI-DAQmx functions, with one task and one line per slot.
 * The table is either passed in or resolved from a library by Load, and a device is then chosen by
 * name. A slot needs a successful create call before WriteLevel can use it. libraryLoaded_ gates
 * all of this, and Release ends it by clearing the tasks before the functions and the library go.
 */
#include "equipment/DaqmxLineDriver.h"

#include <type_traits>
#include <vector>

#include "foundation/MorvLog.h"

namespace kst {

// The device list, extended error and read functions may be absent; FindDevice handles a missing
// device list itself.
bool DaqmxEntryPoints::IsComplete() const {
    return createTask && stopTask && clearTask && createDOChan && writeDigitalLines && createDIChan &&
           setDOOutputDriveType;
}

// No library is held on this path, so the code behind the passed functions must stay loaded until
// Release.
DaqmxLineDriver::DaqmxLineDriver(const DaqmxEntryPoints& entries, std::string deviceName) : entries_(entries) {
    libraryLoaded_ = entries_.IsComplete();
    FindDevice(std::move(deviceName));
}

DaqmxLineDriver::~DaqmxLineDriver() { Release(); }

void DaqmxLineDriver::FindDevice(std::string deviceName) {
    devicePresent_ = false;
    deviceName_.clear();
    if (!libraryLoaded_) return;
    // Without a device list the given name is accepted unchecked, and an empty one means no
    // device.
    if (!entries_.getSysDevNames) {
        deviceName_ = std::move(deviceName);
        devicePresent_ = !deviceName_.empty();
        return;
    }
    std::vector<char> names(4096, '\0');
    // DAQmx reports errors as negative codes and warnings as positive ones, so only negatives fail
    // here and below.
    if (entries_.getSysDevNames(names.data(), static_cast<uint32_t>(names.size())) < 0) {
        return;
    }
    names.back() = '\0';
    const std::string list(names.data());
    std::vector<std::string> devices;
    size_t start = 0;
    // "Dev1, Dev2" yields "Dev1" up to the comma at 4, then " Dev2", trimmed, up to the end at 10;
    // start becomes 11 and the loop stops. Empty names are dropped.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(start, comma - start);
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) devices.push_back(name);
        start = comma + 1;
    }
    if (deviceName.empty()) {
        if (!devices.empty()) {
            deviceName_ = devices.front();
            devicePresent_ = true;
        }
        return;
    }
    // The match is exact, including case. A requested device that is not listed leaves none
    // selected rather than falling back to another.
    for (const std::string& d : devices) {
        if (d == deviceName) {
            deviceName_ = deviceName;
            devicePresent_ = true;
        }
    }
}

// The result is never null: after a failure the driver exists with libraryLoaded_ false, so its
// create and write calls return false.
std::unique_ptr<DaqmxLineDriver> DaqmxLineDriver::Load(const std::string& libraryPath, const std::string& deviceName) {
    std::unique_ptr<DaqmxLineDriver> driver(new DaqmxLineDriver());
    ModuleLoadResult loaded = LoadModuleByPath(libraryPath);
    if (!loaded.module) {
        KST_LOG(0, "C423", "The NI-DAQmx library was not loaded: %s.", loaded.error.c_str());
        return driver;
    }
    driver->library_ = std::move(loaded.module);
    DaqmxEntryPoints& e = driver->entries_;
    const LoadedModule& module = *driver->library_;
    auto resolve = [&module](auto& entry, const char* name) {
        // Removing the reference from decltype gives the entry's own function pointer type, so
        // each symbol is cast to the signature it is called with.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(module.Symbol(name));
    };
    resolve(e.getSysDevNames, "DAQmxGetSysDevNames");
    resolve(e.getExtendedErrorInfo, "DAQmxGetExtendedErrorInfo");
    resolve(e.createTask, "DAQmxCreateTask");
    resolve(e.stopTask, "DAQmxStopTask");
    resolve(e.clearTask, "DAQmxClearTask");
    resolve(e.createDOChan, "DAQmxCreateDOChan");
    resolve(e.writeDigitalLines, "DAQmxWriteDigitalLines");
    resolve(e.createDIChan, "DAQmxCreateDIChan");
    resolve(e.readDigitalLines, "DAQmxReadDigitalLines");
    resolve(e.setDOOutputDriveType, "DAQmxSetDOOutputDriveType");
    if (!e.IsComplete()) {
        KST_LOG(0, "C424", "The NI-DAQmx library \"%s\" was not loaded: entry points are missing.", libraryPath.c_str());
        // The pointers are dropped before the module they point into.
        driver->entries_ = DaqmxEntryPoints{};
        driver->library_.reset();
        return driver;
    }
    // Must precede FindDevice, which returns at once while this is false.
    driver->libraryLoaded_ = true;
    driver->FindDevice(deviceName);
    return driver;
}

std::string DaqmxLineDriver::TaskName(int slot) { return "Taskhandle" + std::to_string(slot); }

// Eight lines make a port: slot 10 on "Dev1" becomes "Dev1/port1/line2".
std::string DaqmxLineDriver::ChannelName(const std::string& device, int slot) {
    return device + "/port" + std::to_string(slot / 8) + "/line" + std::to_string(slot % 8);
}

// Callers check the slot range. Setting the handle to null makes a repeated call do nothing.
void DaqmxLineDriver::ClearTask(int slot) {
    if (tasks_[slot] != nullptr) {
        entries_.stopTask(tasks_[slot]);
        entries_.clearTask(tasks_[slot]);
        tasks_[slot] = nullptr;
    }
}

bool DaqmxLineDriver::CreateTask(int slot, bool input, bool activeDrive) {
    if (!libraryLoaded_ || !devicePresent_ || slot < 0 || slot >= kSlotCount) return false;
    // Task names are fixed per slot, so an earlier task must go before its name is used again.
    ClearTask(slot);
    const std::string task = TaskName(slot);
    if (entries_.createTask(task.c_str(), &tasks_[slot]) < 0) {
        // A handle may have been filled in despite the error, so it is cleared too.
        if (tasks_[slot] != nullptr) {
            entries_.stopTask(tasks_[slot]);
            entries_.clearTask(tasks_[slot]);
        }
        tasks_[slot] = nullptr;
        return false;
    }
    const std::string channel = ChannelName(deviceName_, slot);
    const int32_t chan = input ? entries_.createDIChan(tasks_[slot], channel.c_str(), "", kChannelForAllLines)
                               : entries_.createDOChan(tasks_[slot], channel.c_str(), "", kChannelForAllLines);
    if (chan < 0) {
        ClearTask(slot);
        return false;
    }
    // The drive type belongs to the channel, so it is set after the channel exists, and only for
    // outputs. A failure removes the whole task, leaving the slot empty.
    if (!input && entries_.setDOOutputDriveType(tasks_[slot], channel.c_str(),
                                                activeDrive ? kActiveDrive : kOpenCollector) < 0) {
        ClearTask(slot);
        return false;
    }
    return true;
}

bool DaqmxLineDriver::CreateOutputTask(int slot, bool activeDrive) { return CreateTask(slot, false, activeDrive); }

bool DaqmxLineDriver::CreateInputTask(int slot) { return CreateTask(slot, true, false); }

bool DaqmxLineDriver::WriteLevel(int slot, int level) {
    if (!libraryLoaded_ || slot < 0 || slot >= kSlotCount || tasks_[slot] == nullptr) return false;
    const uint8_t data = level != 0 ? 1 : 0;
    // One sample on one line needs a single byte. The auto-start argument is on, so no separate
    // start call is needed.
    return entries_.writeDigitalLines(tasks_[slot], 1, 1, 0.0, 0, &data, nullptr, nullptr) >= 0;
}

// Tasks are cleared while the functions are still callable. A second call, such as the
// destructor's after an explicit one, finds libraryLoaded_ false and skips them.
void DaqmxLineDriver::Release() {
    if (libraryLoaded_) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            ClearTask(slot);
        }
    }
    libraryLoaded_ = false;
    devicePresent_ = false;
    entries_ = DaqmxEntryPoints{};
    library_.reset();
}

} // namespace kst
