#pragma once
#include <cstddef>

namespace kst {

// Copies exactly n bytes between non-overlapping blocks of any alignment; returns dst.
// The library memcpy already picks streaming stores for frame-sized blocks (bench/FastCopyBench).
void* FastCopy(void* dst, const void* src, size_t n);

} // namespace kst
