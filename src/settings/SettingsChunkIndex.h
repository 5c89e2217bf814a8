#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kst {

struct ChunkIndexEntry {
    uint16_t id = 0;
    int32_t a = -1;
    int32_t b = -1;
    int32_t c = -1;
    int64_t position = 0; // of the struct, just after the 6-byte block header
    int64_t size = 0;     // struct size in bytes
};

// What restoring the zones of photometry events from the overlay reads and sets.
class OverlayEventZoneTarget {
public:
    virtual ~OverlayEventZoneTarget() = default;
    virtual int GetEventCount(int source) const = 0;
    virtual int GetEventTarget(int source, int event) const = 0;
    virtual int GetZoneCount(int source) const = 0;
    virtual void SetEventZone(int source, int event, int zone) = 0;
    virtual void SetLoadingSettings(bool loading) = 0; // the experiment list's flag
};

// Where the blocks of one binary settings file lie, for rewriting single blocks in place. The index
// remembers which file it describes (path, size, modification time); an update checks that the
// file is still the one indexed before it trusts a position.
class SettingsChunkIndex {
public:
    static SettingsChunkIndex& Instance(); // the process-wide index of the current overlay file

    void Clear();
    void Add(const ChunkIndexEntry& entry);
    // Whether the index reaches the end of its file. A file read or scanned only up to a damaged
    // or unknown block is not complete: a block appended to it would never be read.
    bool IsComplete() const { return complete_; }
    void SetComplete(bool complete) { complete_ = complete; }
    // Ascending by (id, a, b, c), ids unsigned and keys signed; equal keys keep their order.
    void Sort();
    // The first entry in sorted order with exactly this id and key, or nullptr.
    const ChunkIndexEntry* Find(uint16_t id, int32_t a, int32_t b, int32_t c) const;
    const std::vector<ChunkIndexEntry>& Entries() const { return entries_; }

    // Ties the index to a file as it is now on disk; false when the file cannot be examined.
    bool BindFile(const std::string& path);
    void Unbind();
    // True when the index is bound to this path and the file's size and modification time are
    // still those recorded at binding.
    bool DescribesFile(const std::string& path) const;
    const std::string& BoundPath() const { return path_; }

    // For every tracking event of the source with target 6 whose block the index holds, sets the
    // zone stored in the overlay file at path (when the stored target is 6 too and the zone is one
    // of the source's zones). Nothing else is applied. Gives the number of zones set.
    int RestoreOverlayEventZones(const std::string& path, int source, OverlayEventZoneTarget& target);

private:
    std::vector<ChunkIndexEntry> entries_;
    bool complete_ = false;
    std::string path_;
    int64_t fileSize_ = -1;
    int64_t mtimeNs_ = -1;
};

} // namespace kst
