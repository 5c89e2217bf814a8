#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kst {

// The id a new entry of a list of events, combinations or sequences takes: one past the last
// entry's. A settings file may give an entry any id, INT32_MAX included; after that one the new
// entry takes the lowest id no entry holds.
template <typename T> int32_t NextEventId(const std::vector<std::unique_ptr<T>>& list)
{
    if (list.empty()) return 0;
    const int32_t last = list.back()->id;
    if (last < INT32_MAX) return last + 1;
    for (int32_t id = 0;; ++id) {
        bool taken = false;
        for (const auto& e : list) taken = taken || e->id == id;
        if (!taken) return id;
    }
}

// The number an id shows in names (the id + 1), counted wide for any stored id.
inline std::string EventIdNumber(int32_t id) { return std::to_string(static_cast<int64_t>(id) + 1); }

} // namespace kst
