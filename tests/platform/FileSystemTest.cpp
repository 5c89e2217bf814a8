/*
 * Checks the read-only attribute, the program and configuration folders, and the process list
 * against real files in temporary folders. Where the result depends on the environment or on
 * /proc, the test supplies its own: ScopedEnv swaps variables for the length of a block, and a
 * folder of made-up process entries stands in for /proc. Only the last test reads the real process
 * list.
 */
#include "platform/FileAttributes.h"
#include "platform/Folders.h"
#include "platform/Processes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "support/TempFolder.h"

namespace kst::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileAttributesTest, ReadOnlySetAndClear) {
    test::TempFolder dir("kst-attr");
    const std::string file = dir.Write("f.txt", "data");
    // Write bits for group and others are added so that the check below proves SetReadOnly removes
    // all three, not just the owner's.
    fs::permissions(file, fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(IsReadOnly(file));
    ASSERT_TRUE(SetReadOnly(file, true));
    EXPECT_TRUE(IsReadOnly(file));
    const auto p = fs::status(file).permissions();
    EXPECT_EQ(p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), fs::perms::none);
    EXPECT_NE(p & fs::perms::owner_read, fs::perms::none); // reading stays allowed
    if (::geteuid() != 0) { // root writes anyway
        // Append mode is used so that an open that succeeds does not empty the file.
        EXPECT_FALSE(std::ofstream(file, std::ios::app).is_open());
    }
    ASSERT_TRUE(SetReadOnly(file, false));
    EXPECT_FALSE(IsReadOnly(file));
    EXPECT_TRUE(std::ofstream(file, std::ios::app) << "more");

    // A missing file is an error for SetReadOnly, with its path in the text, but simply not
    // read-only for IsReadOnly.
    std::string error;
    EXPECT_FALSE(SetReadOnly(dir / "missing", true, &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(IsReadOnly(dir / "missing"));
}

TEST(FoldersTest, ProgramFolderHoldsTheRunningProgram) {
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::exists(folder + fs::path(ExecutablePath()).filename().string()));
    EXPECT_EQ(fs::path(ExecutablePath()).stem().string(), ExecutableBaseName());
}

// Sets an environment variable, or removes it when value is null, and puts the earlier state back
// at the end of the scope. The environment belongs to the whole process, so no other thread should
// be reading it meanwhile.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    // Tells a variable that was unset from one that was set to an empty text, which old_ alone
    // cannot.
    bool had_;
    std::string old_;
};

TEST(FoldersTest, ConfigurationFolderFollowsXdgAndIsCreated) {
    test::TempFolder dir("kst-config");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", dir.Path().c_str());
        const std::string folder = ConfigurationFolder("Atelion");
        EXPECT_EQ(folder, dir.Path().string() + "/Morvane/Config_Atelion/");
        EXPECT_TRUE(fs::is_directory(folder));
        // Each slash in the name turns into an underscore, so "../../etc" becomes the single
        // folder name "Config_.._.._etc" and cannot climb out of the configuration folder.
        EXPECT_EQ(ConfigurationFolder("../../etc"), dir.Path().string() + "/Morvane/Config_.._.._etc/");
    }
    {
        // A relative XDG_CONFIG_HOME is passed over, and the folder goes under .config in HOME
        // instead.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/ignored");
        ScopedEnv home("HOME", dir.Path().c_str());
        EXPECT_EQ(ConfigurationFolder("X"), dir.Path().string() + "/.config/Morvane/Config_X/");
        EXPECT_TRUE(fs::is_directory(dir.Path() / ".config/Morvane/Config_X"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        const std::string folder = ConfigurationFolder("kst-test-no-home");
        // The last match must begin exactly one suffix length before the end, which means that the
        // folder ends with this text.
        EXPECT_EQ(folder.rfind("/.config/Morvane/Config_kst-test-no-home/"),
                  folder.size() - std::string("/.config/Morvane/Config_kst-test-no-home/").size());
        // A search with rfind from position 0 can match only at the start, so a result other than
        // 0 means the folder does not begin that way.
        EXPECT_NE(folder.rfind("//", 0), 0u);
        EXPECT_NE(folder.rfind("/.config/", 0), 0u); // not in the root folder
        std::error_code ec;
        fs::remove(folder, ec);
        // The folder ends in a slash: the first parent_path only drops that slash, the second
        // reaches "Morvane". Removing a folder that still has content fails into ec and leaves it
        // alone.
        fs::remove(fs::path(folder).parent_path().parent_path(), ec); // "Morvane", when left empty
    }
}

TEST(ProcessesTest, EnumeratesBaseNamesOfProgramFiles) {
    test::TempFolder proc("kst-proc");
    auto fakeProcess = [&](const std::string& pid, const std::string& exe) {
        fs::create_directories(proc.Path() / pid);
        if (!exe.empty()) {
            // The link's target need not exist, as a symbolic link may dangle.
            fs::create_symlink(exe, proc.Path() / pid / "exe");
        }
    };
    fakeProcess("12", "/usr/bin/Pralvex");
    // Linux adds " (deleted)" to the link once the program file is gone; the base name must come
    // without it.
    fakeProcess("345", "/opt/lab/Client.exe (deleted)");
    fakeProcess("678", ""); // not readable: skipped
    fakeProcess("self", "/usr/bin/ignored");
    fakeProcess("9x", "/usr/bin/ignored");
    auto list = EnumerateProcesses(1024, proc.Path().string());
    // Folder entries come in no fixed order, so they are sorted before being compared by index.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].pid, 12);
    EXPECT_EQ(list[0].baseName, "Pralvex");
    EXPECT_EQ(list[1].pid, 345);
    EXPECT_EQ(list[1].baseName, "Client.exe");
    // The first argument caps the length of the list: two entries qualify, one is returned.
    EXPECT_EQ(EnumerateProcesses(1, proc.Path().string()).size(), 1u);
    EXPECT_TRUE(EnumerateProcesses(1024, proc / "none").empty());
}

TEST(ProcessesTest, FindsThisProcess) {
    bool found = false;
    // The limit of 1048576 is large so that this process is not cut off the list.
    for (const auto& p : EnumerateProcesses(1u << 20)) {
        found = found || p.pid == ::getpid();
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace kst::platform
