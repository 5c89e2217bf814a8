#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ItemIds.h"

namespace kst {

// The id a new entry of a list of events, combinations or sequences takes (see NextIdAfter).
template <typename T> int32_t NextEventId(const std::vector<std::unique_ptr<T>>& list)
{
    if (list.empty()) return 0;
    return NextIdAfter(list.back()->id, [&](int32_t id) {
        for (const auto& e : list)
            if (e->id == id) return true;
        return false;
    });
}

inline std::string EventIdNumber(int32_t id) { return OneBasedNumber(id); }

} // namespace kst
