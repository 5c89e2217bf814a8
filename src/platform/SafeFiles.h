#pragma once
#include "platform/FileResult.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kst::platform {

// Replaces a whole file without ever leaving it half written: everything goes to a temporary file
// in the same folder, every write, the flush, the sync and the close are checked, and only then is
// the temporary file renamed over the original. On any failure (a full disk, a write error) the
// original stays byte-identical and the temporary file is removed. A read-only original is written
// (the attribute is lifted for the replacement only) and the new file is read-only again, on every
// path. A symbolic link is written through: the file it names is replaced and the link stays; a
// link to nothing is refused. Abandoned without Commit, nothing changes.
class ReplacingFileWriter {
public:
    ReplacingFileWriter() = default;
    ~ReplacingFileWriter();
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Creates the temporary file beside path.
    FileResult Open(const std::string& path);
    // The temporary file, for writers that take a FILE*. Errors written through it are caught by
    // Commit (ferror).
    std::FILE* Handle() const { return file_; }
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Checks every write, flushes, syncs, closes and renames over the target. Success only after
    // the rename.
    FileResult Commit();
    // Removes the temporary file; the target is untouched.
    void Abandon();

    const std::string& TargetPath() const { return target_; }

private:
    std::string target_;
    std::string destination_; // target_, or the file a symbolic link at target_ names
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool writeFailed_ = false;
    int writeErrno_ = 0;
};

// One-call form of ReplacingFileWriter.
FileResult WriteFileReplacing(const std::string& path, std::string_view bytes);

// Creates a new file that no directory entry holds yet: O_CREAT | O_EXCL | O_NOFOLLOW, so an
// existing file, folder or even a dangling symbolic link at the name counts as taken and is never
// written through. mode is an fopen mode ("wb", "w", "w+b"). On success *out owns the stream.
FileResult CreateNewFile(const std::string& path, const char* mode, std::FILE** out);

// Opens a file for reading only when it is a regular file (a FIFO, a device or a folder is refused
// without blocking) no larger than maxBytes. *size receives its size.
FileResult OpenRegularFile(const std::string& path, std::uint64_t maxBytes, std::FILE** out,
                           std::uint64_t* size = nullptr);
// Reads a whole regular file of at most maxBytes.
FileResult ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& out);

} // namespace kst::platform
