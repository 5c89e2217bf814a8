/*
 * Hands block copies to memcpy, skipping empty ones, whose pointers may be null.
 */
#include "foundation/FastCopy.h"

#include <cstring>

namespace kst {

void* FastCopy(void* dst, const void* src, size_t n) {
    if (n != 0) {
        std::memcpy(dst, src, n);
    }
    return dst;
}

} // namespace kst
