/*
 * Keeps a sorted list of block positions together with the identity of the file they came from,
 * and uses it to pull event zones out of an overlay. Entries are added in any order, sorted, and
 * then looked up by binary search, so Sort has to come between the last Add and a Find. Binding is
 * separate from the entries: BindFile and Unbind change the recorded path, size and time and leave
 * the list alone.
 */
#include "settings/SettingsChunkIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "foundation/MorvLog.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsBytes.h"

namespace kst {

namespace {

// Accepts regular files only; on failure the outputs keep their values.
bool StatFile(const std::string& path, int64_t& size, int64_t& mtimeNs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<int64_t>(st.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005, so changes within
    // one second can still differ.
    mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

// The one ordering shared by Sort and Find; if they compared differently, the binary search would
// miss entries. Position and size take no part.
auto KeyOf(const ChunkIndexEntry& e) { return std::make_tuple(e.id, e.a, e.b, e.c); }

} // namespace

SettingsChunkIndex& SettingsChunkIndex::Instance() {
    static SettingsChunkIndex index;
    return index;
}

void SettingsChunkIndex::Clear() {
    entries_.clear();
    complete_ = false;
    Unbind();
}

void SettingsChunkIndex::Add(const ChunkIndexEntry& entry) { entries_.push_back(entry); }

void SettingsChunkIndex::Sort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const ChunkIndexEntry& x, const ChunkIndexEntry& y) { return KeyOf(x) < KeyOf(y); });
}

// The pointer goes into entries_, so a later Add, Sort or Clear can invalidate it.
const ChunkIndexEntry* SettingsChunkIndex::Find(uint16_t id, int32_t a, int32_t b, int32_t c) const {
    const ChunkIndexEntry probe{id, a, b, c, 0, 0};
    auto it = std::lower_bound(entries_.begin(), entries_.end(), probe,
                               [](const ChunkIndexEntry& x, const ChunkIndexEntry& y) { return KeyOf(x) < KeyOf(y); });
    // lower_bound gives the first entry not below the probe, which may be another key: looking for
    // event 2 when only 1 and 3 are present lands on 3.
    if (it == entries_.end() || KeyOf(*it) != KeyOf(probe)) return nullptr;
    return &*it;
}

bool SettingsChunkIndex::BindFile(const std::string& path) {
    int64_t size = 0, mtime = 0;
    if (!StatFile(path, size, mtime)) {
        Unbind();
        return false;
    }
    path_ = path;
    fileSize_ = size;
    mtimeNs_ = mtime;
    return true;
}

void SettingsChunkIndex::Unbind() {
    path_.clear();
    // No real file has size -1, so an unbound index cannot match by size.
    fileSize_ = -1;
    mtimeNs_ = -1;
}

bool SettingsChunkIndex::DescribesFile(const std::string& path) const {
    // Paths are compared as text, so another spelling of the same file counts as a different one.
    if (path_.empty() || path != path_) return false;
    int64_t size = 0, mtime = 0;
    return StatFile(path, size, mtime) && size == fileSize_ && mtime == mtimeNs_;
}

int SettingsChunkIndex::RestoreOverlayEventZones(const std::string& path, int source, OverlayEventZoneTarget& target) {
    constexpr int64_t kEventStructSize = 200;
    constexpr size_t kTargetOffset = 80;
    constexpr size_t kZoneOffset = 84;
    // This return comes before the loading flag is set, so a failed scan leaves the flag
    // untouched.
    if (!DescribesFile(path) && !BuildChunkIndex(path, *this)) return 0;
    target.SetLoadingSettings(true);
    int restored = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        const int events = target.GetEventCount(source);
        for (int i = 0; i < events; ++i) {
            if (target.GetEventTarget(source, i) != 6) continue;
            const ChunkIndexEntry* e = Find(10083, source, i, -1);
            // The exact size guarantees that both field offsets lie inside the struct, and a
            // position below 6 leaves no room for the header.
            if (e == nullptr || e->size != kEventStructSize || e->position < 6) continue;
            unsigned char header[6];
            std::vector<uint8_t> data(static_cast<size_t>(kEventStructSize));
            // Starts at the header so that one seek serves both reads. A failure skips this event
            // and the loop goes on, still reaching the fclose and the flag reset below.
            if (std::fseek(f, static_cast<long>(e->position - 6), SEEK_SET) != 0 || std::fread(header, 1, 6, f) != 6 ||
                std::memcmp(header, "KST_", 4) != 0 || std::fread(data.data(), 1, data.size(), f) != data.size())
                continue;
            const ByteView v(data);
            const int zone = v.I32(kZoneOffset);
            if (v.I32(kTargetOffset) != 6) continue;
            // Zones count from 0: with 3 zones, 0 to 2 are accepted. The log shows the source
            // counted from 1, but event and zone from 0.
            if (zone < 0 || zone >= target.GetZoneCount(source)) {
                KST_LOG(0, "C714", "Overlay event %d of source %d names zone %d, which does not exist; not applied", i,
                        source + 1, zone);
                continue;
            }
            target.SetEventZone(source, i, zone);
            ++restored;
        }
        std::fclose(f);
    }
    target.SetLoadingSettings(false);
    return restored;
}

} // namespace kst
