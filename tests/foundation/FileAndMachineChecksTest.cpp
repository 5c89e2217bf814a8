/*
 * Checks file and folder tests against a temporary directory, and process lookup against the
 * running test program itself. Both parts use real system state, so the expected results come from
 * things the test created or knows to be present.
 */
#include "foundation/FileChecks.h"
#include "foundation/MachineChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/Folders.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

TEST(FileChecksTest, FilesAndFolders) {
    test::TempFolder dir("kst-files");
    const std::string file = dir.Write("a file.txt", "x");
    std::filesystem::create_directory(dir.Path() / "sub");
    std::filesystem::create_symlink(dir.Path() / "missing", dir.Path() / "dangling");
    struct Case {
        std::string path;
        bool exists, folder;
    } cases[] = {
        {file, true, false},
        {dir / "sub", true, true},
        {dir / "sub/", true, true},
        {dir / "missing", false, false},
        {dir / "dangling", true, false}, // the link itself has attributes
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
        EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
    }
}

TEST(MachineChecksTest, ProcessNamesMatchWholeAndCaseSensitive) {
    const std::string self = std::filesystem::path(platform::ExecutablePath()).filename().string();
    ASSERT_FALSE(self.empty());
    std::string upper = self;
    // The unsigned char parameter matters, since toupper is undefined for negative values other
    // than EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // Without a lower-case letter in the program's name the case check below would prove nothing.
    ASSERT_NE(upper, self);
    EXPECT_TRUE(IsProcessRunning(self));
    EXPECT_FALSE(IsProcessRunning(upper));
    // A name one character short must not match as a prefix.
    EXPECT_FALSE(IsProcessRunning(self.substr(0, self.size() - 1)));
    EXPECT_FALSE(IsProcessRunning(""));
    EXPECT_FALSE(IsWindows7());
}

} // namespace
} // namespace kst
