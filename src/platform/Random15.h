#pragma once
#include <atomic>
#include <cstdint>

namespace kst::platform {

// The classic 15-bit linear congruential generator (values 0..32767). The program's colour formulas
// divide by 32767, so they need exactly this range; glibc's rand() goes up to 2^31-1.
class Random15 {
public:
    explicit Random15(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_.store(seed, std::memory_order_relaxed); }
    int Next();

private:
    std::atomic<uint32_t> state_;
};

// The process-wide generator (not seeded at start: the first values are those of seed 1).
Random15& ProcessRandom();
inline int Rand15() { return ProcessRandom().Next(); }
inline void SeedRand15(uint32_t seed) { ProcessRandom().Seed(seed); }

} // namespace kst::platform
