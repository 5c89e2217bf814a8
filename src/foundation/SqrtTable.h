#pragma once
#include <cstddef>
#include <span>

namespace kst {

// sqrt(i) for i = 0 .. 255^2, in single precision: the trackers look up distances of colour
// differences instead of computing them.
constexpr size_t kSqrtTableSize = 65026;

// Fills the process-wide table; later calls (from any thread) do nothing.
void BuildSqrtTable();
// The table; BuildSqrtTable has run when this returns.
std::span<const float, kSqrtTableSize> SqrtTable();

} // namespace kst
