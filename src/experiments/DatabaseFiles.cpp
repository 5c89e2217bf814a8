/*
 * Reads and writes database files, whole or in place, and makes them read-only again once the
 * writing is over. An InPlaceFile is opened, read and written by offset, then closed; between
 * these calls it keeps the stdio handle, the known size and the first write error. That error
 * blocks further writes until the file is opened again.
 */
#include "experiments/DatabaseFiles.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileAttributes.h"
#include "platform/SafeFiles.h"

namespace kst {

platform::FileResult ReadDatabaseFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out)
{
    std::string bytes;
    platform::FileResult r = platform::ReadRegularFile(path, maxBytes, bytes);
    // The caller's buffer changes only when the read succeeds.
    if (r) out.assign(bytes.begin(), bytes.end());
    return r;
}

platform::FileResult WriteDatabaseFile(const std::string& path, std::span<const uint8_t> bytes)
{
    platform::FileResult r = platform::WriteFileReplacing(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!r) return r;
    std::string why;
    // The new content is already in place here, so a failure at this step does not mean that the
    // old file was kept.
    if (!platform::SetReadOnly(path, true, &why)) return platform::FileResult::Fail(path + ": " + why);
    return platform::FileResult::Ok();
}

// A destructor cannot report a failure; callers that need the result call Close themselves.
InPlaceFile::~InPlaceFile() { (void)Close(); }

platform::FileResult InPlaceFile::Open(const std::string& path)
{
    (void)Close();
    struct stat st{};
    // lstat does not follow a symbolic link, so a link fails the regular-file test below.
    if (::lstat(path.c_str(), &st) != 0) return platform::FileResult::FromErrno(path, errno);
    if (!S_ISREG(st.st_mode)) return platform::FileResult::Fail(path + ": not a regular file");
    platform::SetReadOnly(path, false);
    file_ = std::fopen(path.c_str(), "r+b");
    if (file_ == nullptr) {
        // Saved first, because restoring the attribute may change errno.
        const int e = errno;
        platform::SetReadOnly(path, true);
        return platform::FileResult::FromErrno(path, e);
    }
    path_ = path;
    size_ = static_cast<uint64_t>(st.st_size);
    error_ = 0;
    return platform::FileResult::Ok();
}

bool InPlaceFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes)
{
    if (file_ == nullptr || error_ != 0) return false;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
        // EIO stands in when errno is 0, since error_ must be nonzero to mark the failure.
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    // With size 100, writing 20 bytes at 90 gives 110, while writing them at 10 leaves 100.
    size_ = std::max(size_, offset + bytes.size());
    return true;
}

bool InPlaceFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes)
{
    // Subtracting instead of adding avoids overflow: with size 100 and offset 90, 11 bytes are
    // refused.
    if (file_ == nullptr || offset > size_ || bytes.size() > size_ - offset) return false;
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

// Does not look at error_, so it can also run after a failed write; Close still reports that
// write's error.
bool InPlaceFile::Truncate(uint64_t length)
{
    if (file_ == nullptr) return false;
    std::fflush(file_);
    if (::ftruncate(::fileno(file_), static_cast<off_t>(length)) != 0) return false;
    size_ = length;
    return true;
}

platform::FileResult InPlaceFile::Close()
{
    if (file_ == nullptr) return platform::FileResult::Ok();
    int e = error_;
    if (std::fflush(file_) != 0 && e == 0) e = errno;
    // fsync comes after fflush because it covers only what has left the stdio buffer.
    if (e == 0 && ::fsync(::fileno(file_)) != 0) e = errno;
    if (std::fclose(file_) != 0 && e == 0) e = errno;
    file_ = nullptr;
    platform::SetReadOnly(path_, true);
    if (e != 0) return platform::FileResult::FromErrno(path_, e);
    return platform::FileResult::Ok();
}

} // namespace kst
