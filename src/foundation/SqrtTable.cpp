/*
 * Fills one shared table of square roots on first use; SqrtTable triggers the fill itself, so
 * callers need no separate build call.
 */
#include "foundation/SqrtTable.h"

#include <array>
#include <cmath>
#include <mutex>

namespace kst {

namespace {
std::array<float, kSqrtTableSize> gTable{};
std::once_flag gBuilt;
} // namespace

void BuildSqrtTable() {
    // Threads that arrive during the fill wait here until it is complete.
    std::call_once(gBuilt, [] {
        for (size_t i = 0; i < kSqrtTableSize; ++i) {
            gTable[i] = static_cast<float>(std::sqrt(static_cast<double>(i)));
        }
    });
}

std::span<const float, kSqrtTableSize> SqrtTable() {
    BuildSqrtTable();
    return std::span<const float, kSqrtTableSize>(gTable);
}

} // namespace kst
