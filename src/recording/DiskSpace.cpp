#include "recording/DiskSpace.h"

#include <sys/statfs.h>

namespace kst {

namespace {

// FAT file systems (vfat, msdos) cap a file at 4 GiB; everything else we record to does not.
constexpr long kMsdosSuperMagic = 0x4d44;

class StatfsDiskSpace final : public DiskSpaceProvider {
public:
    bool Query(const std::string& folder, VolumeSpace& out) override {
        struct statfs st{};
        if (folder.empty() || ::statfs(folder.c_str(), &st) != 0) return false;
        out.totalFreeBytes = static_cast<uint64_t>(st.f_bfree) * static_cast<uint64_t>(st.f_bsize);
        out.availableBytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_bsize);
        out.largeFiles = static_cast<long>(st.f_type) != kMsdosSuperMagic;
        return true;
    }
};

} // namespace

DiskSpaceProvider& SystemDiskSpace() {
    static StatfsDiskSpace provider;
    return provider;
}

} // namespace kst
