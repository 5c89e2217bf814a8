/*
 * Tests file replacement that either succeeds whole or leaves the earlier file as it was, creation
 * that refuses a name already taken, and reads limited to regular files of bounded size. The
 * saving tests read the bytes back and count the folder's entries, because a leftover temporary
 * file would raise the count. Failures are provoked with a file-size limit and a full file system,
 * so the error paths run against real system calls.
 */
#include "platform/SafeFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/FileSizeLimit.h"
#include "support/FullFileSystem.h"
#include "support/TempFolder.h"

namespace kst::platform {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps \r\n as written. A file that cannot be opened also reads as empty, so an empty
// result does not prove that the file exists.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts direct entries only, hidden ones included; a subfolder or a link, even a dangling one,
// counts as one.
int EntryCount(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

using test::FileSizeLimit;

TEST(SafeFilesTest, ReplacingKeepsPermissionsAndLeavesNoTemporaryFile) {
    test::TempFolder dir("kst-safe");
    const std::string path = dir.Write("a.vqst", "old contents");
    // The owner may not write this file, so an ordinary user could not save by opening it in
    // place. The replacement has to take on these permissions, not the defaults of a new file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);

    ASSERT_TRUE(WriteFileReplacing(path, "new contents\r\n"));
    EXPECT_EQ(Slurp(path), "new contents\r\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(EntryCount(dir.Path()), 1);

    const std::string fresh = dir / "new.txt";
    ASSERT_TRUE(WriteFileReplacing(fresh, ""));
    EXPECT_TRUE(fs::is_regular_file(fresh));
    // With no earlier file to copy permissions from, the result must still be writable by its
    // owner.
    EXPECT_NE(fs::status(fresh).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(SafeFilesTest, FailedWriteKeepsTheOriginalByteIdentical) {
    test::TempFolder dir("kst-safe");
    const std::string original(3000, 'x');
    const std::string path = dir.Write("s.vqst", original);
    {
        // 1024 is below the 4019 bytes to be written, so the save has to fail. The limit has its
        // own scope because the later writes must not depend on it.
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
        // No finishing call follows, so leaving the scope abandons the write; the entry count
        // below would show a temporary file that the destructor left.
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
    // The link's target does not exist, so an existence check that follows links would call this
    // name free, and opening it for writing would create the file outside.avi.
    fs::create_symlink(dir / "outside.avi", link);
    fs::create_directory(dir / "folder.avi");

    for (const std::string& name : {taken, link, dir / "folder.avi"}) {
        std::FILE* f = nullptr;
        const FileResult r = CreateNewFile(name, "wb", &f);
        EXPECT_FALSE(r) << name;
        // On refusal the pointer stays null, so the caller has nothing to close.
        EXPECT_EQ(f, nullptr);
    }
    EXPECT_EQ(Slurp(taken), "keep");
    EXPECT_FALSE(fs::exists(dir / "outside.avi")); // nothing was written through the link

    std::FILE* f = nullptr;
    ASSERT_TRUE(CreateNewFile(dir / "fresh.avi", "wb", &f));
    std::fputs("data", f);
    // The caller owns the stream. Closing it also flushes the buffered text, which the next read
    // depends on.
    std::fclose(f);
    EXPECT_EQ(Slurp(dir / "fresh.avi"), "data");
}

TEST(SafeFilesTest, OnlyBoundedRegularFilesAreRead) {
    test::TempFolder dir("kst-safe");
    // Opening a pipe for reading normally blocks until a writer comes, so a reader that does not
    // guard against it would hang here.
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string small = dir.Write("small.bin", std::string(100, 'a'));

    std::string out;
    struct Case { std::string path; bool ok; };
    // The readable file comes last, so its bytes are what the check after the loop finds in the
    // buffer. /dev/zero never ends, so reading until end of file would not finish.
    for (const Case& c : {Case{fifo, false}, Case{dir.Path().string(), false}, Case{"/dev/zero", false},
                          Case{dir / "missing", false}, Case{small, true}}) {
        const FileResult r = ReadRegularFile(c.path, 1000, out);
        EXPECT_EQ(r.ok(), c.ok) << c.path << " " << r.message();
        if (!c.ok) {
            EXPECT_NE(r.message().find(c.path), std::string::npos);
        }
    }
    EXPECT_EQ(out, std::string(100, 'a'));
    // 100 bytes against a limit of 99. The buffer still holds the earlier read, so finding it
    // empty shows that a refusal clears it.
    EXPECT_FALSE(ReadRegularFile(small, 99, out));
    EXPECT_TRUE(out.empty());
}


// On a disk with no byte left, the replacement fails with the system's reason and the earlier file
// stays as it was, whether the writer fails at a write, at the flush or at the close.
TEST(SafeFilesTest, FullDiskKeepsTheEarlierFileAndSaysWhy) {
    const std::string original = "earlier contents\r\n" + std::string(5000, 'e');
    // The first callback writes the earlier file and the second tries to replace it. The result is
    // 0 on success, 1 to 4 for the check that failed, or negative when no small file system could
    // be set up.
    const int result = test::RunOnFullFileSystem(
        [&](const std::string& dir) {
            std::FILE* f = std::fopen((dir + "/layout.xml").c_str(), "wb");
            std::fwrite(original.data(), 1, original.size(), f);
            std::fclose(f);
        },
        [&](const std::string& dir) {
            const std::string path = dir + "/layout.xml";
            // Small enough to stay in the stream's buffer until the flush, and larger than a page.
            for (const std::size_t size : {std::size_t{10}, std::size_t{100000}}) {
                const FileResult r = WriteFileReplacing(path, std::string(size, 'n'));
                if (r) return 1;
                // Compared for equality, so an error number changed by clean-up before the message
                // is built would show.
                if (r.message() != path + ": " + std::strerror(ENOSPC)) {
                    std::fprintf(stderr, "message: %s\n", r.message().c_str());
                    return 2;
                }
                if (Slurp(path) != original) return 3;
                if (EntryCount(dir) != 2) return 4; // the file and the filler, no temporary left
            }
            return 0;
        });
    if (result < 0) GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(result, 0);
}

// Saving over a symbolic link replaces the file it names and keeps the link; a link to nothing is
// refused and creates nothing.
TEST(SafeFilesTest, SymbolicLinksAreWrittenThroughOrRefused) {
    test::TempFolder dir("kst-safe");
    fs::create_directory(dir / "real");
    const std::string real = dir.Write("real/settings.vqst", "old");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string link = dir / "link.vqst";
    // The relative target counts from the link's own folder, not from the current directory, so
    // the writer must resolve it that way.
    fs::create_symlink("real/settings.vqst", link);

    ASSERT_TRUE(WriteFileReplacing(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/settings.vqst");
    EXPECT_EQ(Slurp(real), "new");
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A temporary file could be left beside the target or beside the link, so both folders are
    // counted: the settings file alone in one, the subfolder and the link in the other.
    EXPECT_EQ(EntryCount(dir / "real"), 1);
    EXPECT_EQ(EntryCount(dir.Path()), 2);

    const std::string dangling = dir / "dangling.vqst";
    fs::create_symlink(dir / "nowhere.vqst", dangling);
    const FileResult r = WriteFileReplacing(dangling, "x");
    EXPECT_FALSE(r);
    EXPECT_NE(r.message().find(dangling), std::string::npos) << r.message();
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(fs::exists(dir / "nowhere.vqst"));

    const std::string toFolder = dir / "folder-link";
    fs::create_directory_symlink(dir / "real", toFolder);
    EXPECT_FALSE(WriteFileReplacing(toFolder, "x"));
    EXPECT_EQ(Slurp(real), "new");
}

// A file whose name is as long as the file system allows is saved over like any other: the
// temporary name beside it must not be longer.
TEST(SafeFilesTest, LongestNamesCanBeSavedOver) {
    test::TempFolder dir("kst-safe");
    // At NAME_MAX any added suffix is too long, and at NAME_MAX - 5 any suffix of more than five
    // characters is. The one-character name covers the other end, where there is nothing to cut.
    for (const std::size_t length : {std::size_t{NAME_MAX}, std::size_t{NAME_MAX - 5}, std::size_t{1}}) {
        const std::string path = dir.Write(std::string(length, 'L'), "old");
        ASSERT_TRUE(WriteFileReplacing(path, "new")) << length;
        EXPECT_EQ(Slurp(path), "new");
        EXPECT_EQ(EntryCount(dir.Path()), 1);
        // Removed so that the next round's entry count is 1 again.
        fs::remove(path);
    }
}

} // namespace
} // namespace kst::platform
