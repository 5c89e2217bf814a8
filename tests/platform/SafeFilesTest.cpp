#include "platform/SafeFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace kst::platform {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int EntryCount(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

using test::FileSizeLimit;

TEST(SafeFilesTest, ReplacingKeepsPermissionsAndLeavesNoTemporaryFile) {
    test::TempFolder dir("kst-safe");
    const std::string path = dir.Write("a.vqst", "old contents");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);

    ASSERT_TRUE(WriteFileReplacing(path, "new contents\r\n"));
    EXPECT_EQ(Slurp(path), "new contents\r\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(EntryCount(dir.Path()), 1);

    const std::string fresh = dir / "new.txt";
    ASSERT_TRUE(WriteFileReplacing(fresh, ""));
    EXPECT_TRUE(fs::is_regular_file(fresh));
    EXPECT_NE(fs::status(fresh).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(SafeFilesTest, FailedWriteKeepsTheOriginalByteIdentical) {
    test::TempFolder dir("kst-safe");
    const std::string original(3000, 'x');
    const std::string path = dir.Write("s.vqst", original);
    {
        FileSizeLimit limit(1024);
        const FileResult r = WriteFileReplacing(path, std::string(4019, 'y'));
        ASSERT_FALSE(r);
        EXPECT_NE(r.message().find(path), std::string::npos);
    }
    EXPECT_EQ(Slurp(path), original);
    EXPECT_EQ(EntryCount(dir.Path()), 1);

    {   // Abandoned writes change nothing either.
        ReplacingFileWriter w;
        ASSERT_TRUE(w.Open(path));
        EXPECT_TRUE(w.Write("partial"));
    }
    EXPECT_EQ(Slurp(path), original);
    EXPECT_EQ(EntryCount(dir.Path()), 1);

    EXPECT_FALSE(WriteFileReplacing(dir.Path().string(), "x")); // a folder is never replaced
    EXPECT_FALSE(WriteFileReplacing(dir / "no/such/folder.txt", "x"));
}

TEST(SafeFilesTest, NewFilesNeverReuseAName) {
    test::TempFolder dir("kst-safe");
    const std::string taken = dir.Write("taken.avi", "keep");
    const std::string link = dir / "dangling.avi";
    fs::create_symlink(dir / "outside.avi", link);
    fs::create_directory(dir / "folder.avi");

    for (const std::string& name : {taken, link, dir / "folder.avi"}) {
        std::FILE* f = nullptr;
        const FileResult r = CreateNewFile(name, "wb", &f);
        EXPECT_FALSE(r) << name;
        EXPECT_EQ(f, nullptr);
    }
    EXPECT_EQ(Slurp(taken), "keep");
    EXPECT_FALSE(fs::exists(dir / "outside.avi")); // nothing was written through the link

    std::FILE* f = nullptr;
    ASSERT_TRUE(CreateNewFile(dir / "fresh.avi", "wb", &f));
    std::fputs("data", f);
    std::fclose(f);
    EXPECT_EQ(Slurp(dir / "fresh.avi"), "data");
}

TEST(SafeFilesTest, OnlyBoundedRegularFilesAreRead) {
    test::TempFolder dir("kst-safe");
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string small = dir.Write("small.bin", std::string(100, 'a'));

    std::string out;
    struct Case { std::string path; bool ok; };
    for (const Case& c : {Case{fifo, false}, Case{dir.Path().string(), false}, Case{"/dev/zero", false},
                          Case{dir / "missing", false}, Case{small, true}}) {
        const FileResult r = ReadRegularFile(c.path, 1000, out);
        EXPECT_EQ(r.ok(), c.ok) << c.path << " " << r.message();
        if (!c.ok) {
            EXPECT_NE(r.message().find(c.path), std::string::npos);
        }
    }
    EXPECT_EQ(out, std::string(100, 'a'));
    EXPECT_FALSE(ReadRegularFile(small, 99, out));
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace kst::platform
