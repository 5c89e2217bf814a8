/*
 * Guards a fixed per-source table with one mutex, so a reader gets the recording flag and the
 * pulse of the same write together, not half of each.
 */
#include "equipment/SyncOutputTable.h"

namespace kst {

void SyncOutputTable::Set(int source, bool recording, int32_t pulse)
{
    if (source < 0 || source >= kSources) {
        return;
    }
    std::lock_guard<std::mutex> g(lock_);
    entries_[static_cast<size_t>(source)] = Entry{static_cast<uint8_t>(recording ? 1 : 0), pulse};
}

SyncOutputTable::Entry SyncOutputTable::Get(int source) const
{
    // An out-of-range source reads as the idle entry: not recording, pulse 9.
    if (source < 0 || source >= kSources) {
        return {};
    }
    std::lock_guard<std::mutex> g(lock_);
    return entries_[static_cast<size_t>(source)];
}

void SyncOutputTable::Reset()
{
    std::lock_guard<std::mutex> g(lock_);
    entries_.fill(Entry{});
}

SyncOutputTable& SyncOutputs()
{
    static SyncOutputTable table;
    return table;
}

} // namespace kst
