/*
 * Answers free-space queries for the volume of a folder through the platform layer, using one
 * shared provider object.
 */
#include "recording/DiskSpace.h"

#include "platform/FileSystemInfo.h"

namespace kst {

namespace {

class SystemVolume final : public DiskSpaceProvider {
public:
    bool Query(const std::string& folder, VolumeSpace& out) override {
        platform::FileSystemInfo info;
        if (folder.empty() || !platform::QueryFileSystem(folder, info)) return false;
        out.totalFreeBytes = info.totalFreeBytes;
        out.availableBytes = info.freeBytes;
        out.largeFiles = info.largeFiles;
        return true;
    }
};

} // namespace

DiskSpaceProvider& SystemDiskSpace() {
    // Built on the first call, which C++ makes thread-safe; later calls return the same object.
    static SystemVolume provider;
    return provider;
}

} // namespace kst
