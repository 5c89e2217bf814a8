#pragma once
#include <cstdint>
#include <string>

namespace kst {

// Free space of the volume that holds a folder.
struct VolumeSpace {
    uint64_t totalFreeBytes = 0;     // free bytes of the volume
    uint64_t availableBytes = 0;     // free bytes the calling user may use
    bool largeFiles = true;          // false on FAT-like volumes, whose files end at 4 GiB
};

// Where the recorder learns how much space is left; tests inject a scripted volume.
class DiskSpaceProvider {
public:
    virtual ~DiskSpaceProvider() = default;
    // False when the volume cannot be queried.
    virtual bool Query(const std::string& folder, VolumeSpace& out) = 0;
};

// The provider of the running system (statfs).
DiskSpaceProvider& SystemDiskSpace();

} // namespace kst
