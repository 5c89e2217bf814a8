#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/FileResult.h"

namespace kst {

// File access of the experiment database. Its files are kept read-only between writes: a whole
// file is replaced through a temporary file and made read-only again; a file changed in place has
// its read-only attribute lifted only while it is open. Folders never get the attribute.

// The whole file, at most maxBytes (regular files only).
platform::FileResult ReadDatabaseFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out);
// Replaces (or creates) the whole file; read-only afterwards.
platform::FileResult WriteDatabaseFile(const std::string& path, std::span<const uint8_t> bytes);

// A database file opened for update ("r+b"). Writes are checked; Close flushes, closes and
// restores the read-only attribute, and reports the first failure.
class InPlaceFile {
public:
    InPlaceFile() = default;
    ~InPlaceFile();
    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;

    platform::FileResult Open(const std::string& path);
    uint64_t Size() const { return size_; }
    bool WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
    // Reads exactly bytes.size() bytes at offset; false for a short read.
    bool ReadAt(uint64_t offset, std::span<uint8_t> bytes);
    // Cuts the file back to length (undoing an append).
    bool Truncate(uint64_t length);
    platform::FileResult Close();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    int error_ = 0;
};

} // namespace kst
