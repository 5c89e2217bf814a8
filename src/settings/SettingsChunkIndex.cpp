#include "settings/SettingsChunkIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

namespace kst {

namespace {

bool StatFile(const std::string& path, int64_t& size, int64_t& mtimeNs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<int64_t>(st.st_size);
    mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

auto KeyOf(const ChunkIndexEntry& e) { return std::make_tuple(e.id, e.a, e.b, e.c); }

} // namespace

SettingsChunkIndex& SettingsChunkIndex::Instance() {
    static SettingsChunkIndex index;
    return index;
}

void SettingsChunkIndex::Clear() {
    entries_.clear();
    Unbind();
}

void SettingsChunkIndex::Add(const ChunkIndexEntry& entry) { entries_.push_back(entry); }

void SettingsChunkIndex::Sort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const ChunkIndexEntry& x, const ChunkIndexEntry& y) { return KeyOf(x) < KeyOf(y); });
}

const ChunkIndexEntry* SettingsChunkIndex::Find(uint16_t id, int32_t a, int32_t b, int32_t c) const {
    const ChunkIndexEntry probe{id, a, b, c, 0, 0};
    auto it = std::lower_bound(entries_.begin(), entries_.end(), probe,
                               [](const ChunkIndexEntry& x, const ChunkIndexEntry& y) { return KeyOf(x) < KeyOf(y); });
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
    fileSize_ = -1;
    mtimeNs_ = -1;
}

bool SettingsChunkIndex::DescribesFile(const std::string& path) const {
    if (path_.empty() || path != path_) return false;
    int64_t size = 0, mtime = 0;
    return StatFile(path, size, mtime) && size == fileSize_ && mtime == mtimeNs_;
}

} // namespace kst
