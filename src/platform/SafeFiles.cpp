/*
 * Replaces, creates and reads files, reporting every refusal or error as a FileResult. A
 * ReplacingFileWriter goes through Open, Write and Commit: Open settles the real destination and
 * creates a temporary file beside it, Write remembers the first failure, and Commit either renames
 * the temporary file into place or removes it. A non-empty temp_ means a temporary file still has
 * to be removed, which lets Abandon run at any point. The free functions open a descriptor first,
 * then wrap it in a stream the caller must close.
 */
#include "platform/SafeFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kst::platform {

FileResult FileResult::FromErrno(const std::string& path, int error) {
    return Fail(path + ": " + std::strerror(error));
}

namespace {

// The mask can only be read by setting it, so the second call puts the old value back.
mode_t CurrentUmask() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "name" gives ".", "/name" gives "/" and "/a/b" gives "/a".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// "<name>.tmp-XXXXXX" beside path, for mkstemp. The name part is shortened so that the temporary
// name stays within the folder's longest name: a file whose own name is already that long can
// still be saved over.
std::string TemporaryNameBeside(const std::string& path) {
    static constexpr std::string_view kSuffix = ".tmp-XXXXXX";
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    long nameMax = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    // The suffix takes 11 bytes: with a limit of 255, room is 244, so a 250-byte name is cut to
    // 244 and the temporary name is exactly 255 long.
    const std::size_t room = static_cast<std::size_t>(nameMax) > kSuffix.size() + 1
                                 ? static_cast<std::size_t>(nameMax) - kSuffix.size()
                                 : 1;
    std::string name = path.substr(0, nameStart) + path.substr(nameStart, std::min(room, path.size() - nameStart));
    return name + std::string(kSuffix);
}

} // namespace

ReplacingFileWriter::~ReplacingFileWriter() { Abandon(); }

FileResult ReplacingFileWriter::Open(const std::string& path) {
    // A writer may be reused: an earlier file that was not committed is dropped first.
    Abandon();
    if (path.empty() || path.back() == '/') return FileResult::FromErrno(path, EISDIR);
    // Saving over a symbolic link replaces the file it names: renaming over the link itself would
    // cut it and leave the file it pointed at as it was. A link to nothing is refused, as writing
    // through it would create a file wherever the link happens to point.
    std::string destination = path;
    struct stat st{};
    // lstat looks at the link itself, where stat would follow it.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            const int e = errno;
            return FileResult::Fail(path + ": symbolic link to a file that cannot be reached (" + std::strerror(e) +
                                    ")");
        }
        destination = resolved;
        std::free(resolved);
    }
    // A destination that does not exist yet fails the stat and is accepted as a new file.
    if (::stat(destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return FileResult::Fail(path + ": not a regular file");
    // Built from the resolved destination, not from path: rename cannot cross file systems, and a
    // link may lead to another one.
    std::string tmpl = TemporaryNameBeside(destination);
    // mkostemp writes the name it chose into tmpl and creates the file for its owner only; Commit
    // sets the final permissions.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return FileResult::FromErrno(path, errno);
    file_ = ::fdopen(fd, "w+b");
    if (file_ == nullptr) {
        // Saved before close and unlink, which may change errno.
        const int e = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        return FileResult::FromErrno(path, e);
    }
    // The members are set only once nothing can fail any more. target_ keeps the caller's path for
    // messages, while destination_ is what gets replaced.
    target_ = path;
    destination_ = std::move(destination);
    temp_ = std::move(tmpl);
    writeFailed_ = false;
    writeErrno_ = 0;
    return FileResult::Ok();
}

bool ReplacingFileWriter::Write(const void* data, std::size_t size) {
    // After one failed write all later ones are refused, so the first error is the one Commit
    // reports.
    if (file_ == nullptr || writeFailed_) return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        writeFailed_ = true;
        writeErrno_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

FileResult ReplacingFileWriter::Commit() {
    if (file_ == nullptr) return FileResult::Fail(target_ + ": nothing to write (file not open)");
    // The first error wins: each later step is skipped once error is set, except the close, which
    // must happen either way.
    int error = writeFailed_ ? writeErrno_ : 0;
    if (error == 0 && std::ferror(file_)) error = errno != 0 ? errno : EIO;
    // The flush hands the stream's buffer to the system and fsync then puts it on the disk; in the
    // other order the buffered bytes would miss the sync. Both come before the rename, so the name
    // never moves to contents that are not stored yet.
    if (error == 0 && std::fflush(file_) != 0) error = errno;
    if (error == 0 && ::fsync(::fileno(file_)) != 0) error = errno;
    if (error == 0) {
        // The replacement keeps the original's permissions (a read-only file stays read-only); a new
        // file gets the usual permissions for the user's umask.
        struct stat st{};
        // With a umask of 022 a new file gets 0644; without this step it would keep the temporary
        // file's owner-only mode.
        const mode_t mode = ::stat(destination_.c_str(), &st) == 0 ? (st.st_mode & 07777)
                                                               : (0666 & ~CurrentUmask());
        if (::fchmod(::fileno(file_), mode) != 0) error = errno;
    }
    const int closed = std::fclose(file_);
    // The stream is gone even when fclose fails, so it must not be closed again by Abandon.
    file_ = nullptr;
    if (error == 0 && closed != 0) error = errno;
    // Rename needs write permission on the folder, not on the old file, which is why a read-only
    // original can be replaced.
    if (error == 0 && ::rename(temp_.c_str(), destination_.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return FileResult::FromErrno(target_, error);
    }
    temp_.clear();
    // Make the rename itself durable.
    const int dir = ::open(FolderOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return FileResult::Ok();
}

// After a Commit both members are already empty, so the destructor's call does nothing.
void ReplacingFileWriter::Abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

FileResult WriteFileReplacing(const std::string& path, std::string_view bytes) {
    ReplacingFileWriter w;
    FileResult opened = w.Open(path);
    if (!opened) return opened;
    // The result can be ignored here, as Commit returns a remembered write error.
    w.Write(bytes);
    return w.Commit();
}

FileResult CreateNewFile(const std::string& path, const char* mode, std::FILE** out) {
    *out = nullptr;
    if (path.empty()) return FileResult::FromErrno(path, ENOENT);
    // The descriptor's access must suit the stream's mode: "w+b" needs O_RDWR, "wb" only O_WRONLY.
    const bool read = std::strchr(mode, '+') != nullptr;
    const int fd = ::open(path.c_str(), (read ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666);
    if (fd < 0) return FileResult::FromErrno(path, errno);
    std::FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) {
        // O_EXCL guarantees that this call created the file, so removing it on failure takes
        // nobody else's.
        const int e = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return FileResult::FromErrno(path, e);
    }
    *out = f;
    return FileResult::Ok();
}

FileResult OpenRegularFile(const std::string& path, std::uint64_t maxBytes, std::FILE** out,
                           std::uint64_t* size) {
    *out = nullptr;
    // O_NONBLOCK so that opening a FIFO without a writer does not wait; cleared again for reading.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileResult::FromErrno(path, errno);
    struct stat st{};
    // Asked of the open descriptor, not of the path, so the checks apply to the very file that
    // will be read.
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return FileResult::FromErrno(path, e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileResult::Fail(path + ": " + (S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file"));
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return FileResult::Fail(path + ": file too large (" + std::to_string(st.st_size) + " bytes, at most " +
                                std::to_string(maxBytes) + ")");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        const int e = errno;
        ::close(fd);
        return FileResult::FromErrno(path, e);
    }
    if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
    *out = f;
    return FileResult::Ok();
}

FileResult ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& out) {
    out.clear();
    std::FILE* f = nullptr;
    std::uint64_t size = 0;
    FileResult opened = OpenRegularFile(path, maxBytes, &f, &size);
    if (!opened) return opened;
    // Bytes appended after the size was taken are not read, so the result stays within maxBytes.
    out.resize(static_cast<std::size_t>(size));
    const std::size_t got = size == 0 ? 0 : std::fread(out.data(), 1, out.size(), f);
    const bool failed = std::ferror(f) != 0;
    // Taken before fclose, which may overwrite errno.
    const int e = errno;
    std::fclose(f);
    if (failed) return FileResult::FromErrno(path, e != 0 ? e : EIO);
    // A file that shrank while we read it is taken as it now is.
    out.resize(got);
    return FileResult::Ok();
}

} // namespace kst::platform
