#pragma once
#include <array>
#include <cstdint>
#include <mutex>

namespace kst {

// The process-wide sync-output table: per source, whether its camera's sync line carries the
// recording level and the pulse value it outputs. The recording control writes it on the
// user-interface thread when recordings start and stop; the camera layer's frame path reads its
// own source's entry for every frame. One lock for the whole table, held only to copy an entry.
class SyncOutputTable {
public:
    static constexpr int kSources = 9;
    static constexpr int32_t kIdlePulse = 9;
    struct Entry {
        uint8_t recording = 0;
        int32_t pulse = kIdlePulse;
        bool operator==(const Entry&) const = default;
    };

    // Out-of-range sources are ignored.
    void Set(int source, bool recording, int32_t pulse);
    Entry Get(int source) const;
    // Every entry back to not recording with the idle pulse (a new camera configuration).
    void Reset();

private:
    mutable std::mutex lock_;
    std::array<Entry, kSources> entries_{};
};

SyncOutputTable& SyncOutputs();

} // namespace kst
