#pragma once
#include <cstdint>
#include <string>

namespace kst {

// The id a new item of a list (zones, events, combinations, sequences) takes: one past the last
// item's. A settings file may give an item any id, INT32_MAX included; after that one the new item
// takes the lowest id that `taken` says no item holds.
template <typename Taken> int32_t NextIdAfter(int32_t last, Taken&& taken)
{
    if (last < INT32_MAX) return last + 1;
    for (int32_t id = 0;; ++id)
        if (!taken(id)) return id;
}

// The number an id shows in names (the id + 1), counted wide for any stored id.
inline std::string OneBasedNumber(int32_t id) { return std::to_string(static_cast<int64_t>(id) + 1); }

} // namespace kst
