/*
 * Runs DaqmxLineDriver against a table of fake library functions and checks the exact calls it
 * makes. FakeTable fills the table with captureless lambdas, which reach the running test's
 * FakeDaqmx through one global pointer that the fixture sets before the test body and clears after
 * it. Apart from the device listing, the fake functions turn their arguments into a line of text
 * and hand it to Result, which records it and picks the return code. Tests compare those lines or
 * make a named call fail. The last test uses no fake and gives Load real paths.
 */
#include "equipment/DaqmxLineDriver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kst {
namespace {

// A recording stand-in for the driver library.
struct FakeDaqmx {
    std::vector<std::string> calls;
    std::map<std::string, int> failing; // call name -> error to return
    std::string devices = "Dev1, Dev2";
    int nextTask = 1;
};
FakeDaqmx* fake = nullptr;

int32_t Result(const std::string& call) {
    fake->calls.push_back(call);
    // Only the first word is the key into failing: "do 1 Dev1/port0/line2 [] 1" is looked up as
    // "do". The call is recorded before this lookup, so a failing call still shows up in calls.
    auto it = fake->failing.find(call.substr(0, call.find(' ')));
    return it == fake->failing.end() ? 0 : it->second;
}
std::string TaskText(void* t) { return std::to_string(reinterpret_cast<intptr_t>(t)); }

DaqmxEntryPoints FakeTable() {
    DaqmxEntryPoints e;
    // Does not go through Result, so listing devices leaves no entry in calls and cannot be made
    // to fail through failing.
    e.getSysDevNames = [](char* data, uint32_t size) -> int32_t {
        std::snprintf(data, size, "%s", fake->devices.c_str());
        return 0;
    };
    // The handle is a counter value cast to a pointer. Counting starts at 1, so a handle is never
    // null, and a number is used up even when "create" is set to fail.
    e.createTask = [](const char* name, DaqmxEntryPoints::TaskHandle* task) -> int32_t {
        *task = reinterpret_cast<void*>(static_cast<intptr_t>(fake->nextTask++));
        return Result(std::string("create ") + name);
    };
    e.stopTask = [](DaqmxEntryPoints::TaskHandle t) { return Result("stop " + TaskText(t)); };
    e.clearTask = [](DaqmxEntryPoints::TaskHandle t) { return Result("clear " + TaskText(t)); };
    e.createDOChan = [](DaqmxEntryPoints::TaskHandle t, const char* lines, const char* name, int32_t grouping) {
        return Result("do " + TaskText(t) + " " + lines + " [" + name + "] " + std::to_string(grouping));
    };
    e.createDIChan = [](DaqmxEntryPoints::TaskHandle t, const char* lines, const char*, int32_t grouping) {
        return Result("di " + TaskText(t) + " " + lines + " " + std::to_string(grouping));
    };
    e.writeDigitalLines = [](DaqmxEntryPoints::TaskHandle t, int32_t samples, uint32_t autoStart, double timeout,
                             uint32_t layout, const uint8_t* data, int32_t* written, uint32_t* reserved) {
        // The trailing " !" appears if either of the last two pointers is not null, so an expected
        // line without it also checks that the driver passes null for both.
        return Result("write " + TaskText(t) + " " + std::to_string(samples) + " " + std::to_string(autoStart) + " " +
                      std::to_string(timeout) + " " + std::to_string(layout) + " " + std::to_string(data[0]) +
                      (written || reserved ? " !" : ""));
    };
    e.setDOOutputDriveType = [](DaqmxEntryPoints::TaskHandle t, const char* chan, int32_t type) {
        return Result("drive " + TaskText(t) + " " + chan + " " + std::to_string(type));
    };
    return e;
}

class DaqmxLineDriverTest : public ::testing::Test {
protected:
    void SetUp() override { fake = &daqmx; }
    // Objects local to a test body are destroyed before TearDown runs, so a driver declared there
    // can still reach the fake from its destructor.
    void TearDown() override { fake = nullptr; }
    FakeDaqmx daqmx;
};

TEST_F(DaqmxLineDriverTest, TasksChannelsAndWrites) {
    DaqmxLineDriver d(FakeTable(), "Dev1");
    ASSERT_TRUE(d.IsLibraryLoaded());
    ASSERT_TRUE(d.IsDevicePresent());
    EXPECT_EQ(DaqmxLineDriver::TaskName(13), "Taskhandle13");
    EXPECT_EQ(DaqmxLineDriver::ChannelName("Dev1", 13), "Dev1/port1/line5");

    EXPECT_TRUE(d.CreateOutputTask(2, false));
    EXPECT_TRUE(d.CreateOutputTask(9, true));
    EXPECT_TRUE(d.WriteHigh(9));
    EXPECT_TRUE(d.CreateInputTask(13));
    // Task numbers follow creation order: slots 2, 9 and 13 get tasks 1, 2 and 3. A slot splits
    // into port and line by eights, so 13 = 8 + 5 gives port1/line5. The write entry reads as task
    // 2, one sample, autostart 1, timeout 0, layout 0, level 1.
    const std::vector<std::string> expected = {
        "create Taskhandle2", "do 1 Dev1/port0/line2 [] 1", "drive 1 Dev1/port0/line2 12574",
        "create Taskhandle9", "do 2 Dev1/port1/line1 [] 1", "drive 2 Dev1/port1/line1 12573",
        "write 2 1 1 0.000000 0 1",
        "create Taskhandle13", "di 3 Dev1/port1/line5 1",
    };
    EXPECT_EQ(daqmx.calls, expected);

    // Re-creating a slot's task first stops and clears the old one.
    daqmx.calls.clear();
    EXPECT_TRUE(d.CreateOutputTask(2, false));
    EXPECT_EQ(daqmx.calls[0], "stop 1");
    EXPECT_EQ(daqmx.calls[1], "clear 1");

    daqmx.calls.clear();
    d.Release(); // slots 2 (its new task 4), 9 and 13
    // Release goes through the slots in ascending order, not in order of task number, which is why
    // task 4 in slot 2 comes first.
    EXPECT_EQ(daqmx.calls, (std::vector<std::string>{"stop 4", "clear 4", "stop 2", "clear 2", "stop 3", "clear 3"}));
    EXPECT_FALSE(d.WriteLow(9));
}

TEST_F(DaqmxLineDriverTest, FailuresAreReportedAndLeaveNoTask) {
    DaqmxLineDriver d(FakeTable(), "");
    EXPECT_EQ(d.GetDeviceName(), "Dev1"); // first device the library lists
    struct Case {
        const char* failingCall;
        bool created;
    };
    for (const Case c : {Case{"create", false}, Case{"do", false}, Case{"drive", false}}) {
        daqmx.failing = {{c.failingCall, -200220}};
        EXPECT_EQ(d.CreateOutputTask(4, true), c.created) << c.failingCall;
        // With the injected error gone, the write below can fail only because slot 4 holds no
        // task.
        daqmx.failing.clear();
        EXPECT_FALSE(d.WriteHigh(4)) << c.failingCall; // no task left behind
    }
    ASSERT_TRUE(d.CreateOutputTask(4, true));
    daqmx.failing = {{"write", -50103}};
    EXPECT_FALSE(d.WriteHigh(4));
    EXPECT_FALSE(d.WriteLevel(40, 1));
}

TEST_F(DaqmxLineDriverTest, DeviceMustBeListedAndTableComplete) {
    EXPECT_FALSE(DaqmxLineDriver(FakeTable(), "Dev9").IsDevicePresent());
    daqmx.devices = "";
    EXPECT_FALSE(DaqmxLineDriver(FakeTable(), "").IsDevicePresent());
    DaqmxEntryPoints partial = FakeTable();
    // One null entry is enough for the whole table to count as not loaded. Creating a task is then
    // refused although the functions it needs are present.
    partial.writeDigitalLines = nullptr;
    DaqmxLineDriver d(partial, "Dev1");
    EXPECT_FALSE(d.IsLibraryLoaded());
    EXPECT_FALSE(d.CreateOutputTask(1, false));
}

TEST(DaqmxLineDriverLoadTest, UnsafeOrForeignLibraryIsNotLoaded) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kst_daqmx_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path lib = dir / "libfake.so";
    std::ofstream(lib) << "not a library";
    struct Case {
        std::string path;
        mode_t mode;
    };
    // In order: a bare file name, a file that group and others may write, a file with ordinary
    // permissions whose text is no library, and a path where nothing exists.
    const Case cases[] = {{"libfake.so", 0644}, {lib.string(), 0666}, {lib.string(), 0644}, {(dir / "none.so").string(), 0644}};
    for (const Case& c : cases) {
        ::chmod(lib.c_str(), c.mode);
        auto driver = DaqmxLineDriver::Load(c.path, "Dev1");
        // Load hands back a driver object even when loading fails. Callers learn of the failure
        // from IsLibraryLoaded, not from a null pointer.
        ASSERT_NE(driver, nullptr);
        EXPECT_FALSE(driver->IsLibraryLoaded()) << c.path;
        EXPECT_FALSE(driver->IsDevicePresent()) << c.path;
        EXPECT_FALSE(driver->CreateOutputTask(0, false)) << c.path;
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace kst
