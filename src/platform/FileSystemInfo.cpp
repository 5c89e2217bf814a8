/*
 * Asks statfs about the volume that holds a path and turns block counts into bytes and the type
 * number into a name and a large-file flag. The name and the flag come from one constant table,
 * searched separately by two lookups that can also be called on their own. A failed query leaves
 * the caller's structure unchanged.
 */
#include "platform/FileSystemInfo.h"

#include <cerrno>
#include <cstring>
#include <sys/statfs.h>

namespace kst::platform {

namespace {
struct KnownType {
    uint64_t magic;
    const char* name;
    bool largeFiles;
};
constexpr KnownType kTypes[] = {
    {0xEF53, "ext4", true},        {0x58465342, "xfs", true},      {0x9123683E, "btrfs", true},
    {0x01021994, "tmpfs", true},   {0x4D44, "vfat", false},        {0x2011BAB0, "exfat", true},
    {0x7366746E, "ntfs", true},    {0x5346544E, "ntfs", true},     {0x65735546, "fuseblk", true},
    {0x6969, "nfs", true},         {0xFF534D42, "cifs", true},     {0xFE534D42, "smb2", true},
    {0x794C7630, "overlay", true}, {0x2FC12FC1, "zfs", true},      {0x9660, "iso9660", true},
    {0x15013346, "udf", true},     {0xF2F52010, "f2fs", true},     {0x01021997, "9p", true},
};
} // namespace

std::string FileSystemTypeName(uint64_t magic) {
    for (const KnownType& t : kTypes) {
        if (t.magic == magic) {
            return t.name;
        }
    }
    return "unknown";
}

bool FileSystemHasLargeFiles(uint64_t magic) {
    for (const KnownType& t : kTypes) {
        if (t.magic == magic) {
            return t.largeFiles;
        }
    }
    // A type missing from the table is taken to hold large files, so an unlisted file system does
    // not force shorter recordings.
    return true;
}

bool QueryFileSystem(const std::string& path, FileSystemInfo& out, std::string* error) {
    struct statfs st{};
    if (path.empty() || ::statfs(path.c_str(), &st) != 0) {
        if (error != nullptr) {
            *error = path + ": " + std::strerror(path.empty() ? ENOENT : errno);
        }
        return false;
    }
    // Widened before multiplying: 2,000,000 blocks of 4096 bytes are 8,192,000,000 bytes, too many
    // for 32 bits.
    out.freeBytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_bsize);
    out.totalBytes = static_cast<uint64_t>(st.f_blocks) * static_cast<uint64_t>(st.f_bsize);
    out.totalFreeBytes = static_cast<uint64_t>(st.f_bfree) * static_cast<uint64_t>(st.f_bsize);
    // Where f_type is a signed 32-bit value, 0x9123683E would widen to 0xFFFFFFFF9123683E and miss
    // its table entry; the inner cast prevents the sign extension.
    out.typeMagic = static_cast<uint64_t>(static_cast<uint32_t>(st.f_type));
    out.typeName = FileSystemTypeName(out.typeMagic);
    out.largeFiles = FileSystemHasLargeFiles(out.typeMagic);
    return true;
}

} // namespace kst::platform
