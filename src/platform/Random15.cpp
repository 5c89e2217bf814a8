/*
 * Advances the state by compare-exchange, so threads calling at once each take their own step of
 * the sequence.
 */
#include "platform/Random15.h"

namespace kst::platform {

int Random15::Next() {
    uint32_t cur = state_.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = cur * 214013u + 2531011u;
    } while (!state_.compare_exchange_weak(cur, next, std::memory_order_relaxed));
    // From seed 1 the state becomes 2745024, whose upper half is 41, the first value.
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

Random15& ProcessRandom() {
    static Random15 r(1);
    return r;
}

} // namespace kst::platform
