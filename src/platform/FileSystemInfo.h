#pragma once
#include <cstdint>
#include <string>

namespace kst::platform {

struct FileSystemInfo {
    uint64_t freeBytes = 0;  // available to this user
    uint64_t totalFreeBytes = 0; // free on the volume, including what only root may use
    uint64_t totalBytes = 0;
    uint64_t typeMagic = 0;  // statfs f_type
    std::string typeName;    // "ext4", "xfs", "btrfs", "vfat", "exfat", "ntfs", "tmpfs", ... or "unknown"
    // False where a single file cannot reach 4 GiB (FAT): recorders must cut their files earlier.
    bool largeFiles = true;
};

// Free space and type of the file system that holds path. False, with the path and the system's
// reason in error, when it cannot be asked.
bool QueryFileSystem(const std::string& path, FileSystemInfo& out, std::string* error = nullptr);

// The name and large-file ability of a statfs type number.
std::string FileSystemTypeName(uint64_t magic);
bool FileSystemHasLargeFiles(uint64_t magic);

} // namespace kst::platform
