#pragma once
// A deterministic mutator for the mutation tests of binary readers: bit flips, changed bytes,
// inserted and removed runs, int32 fields overwritten with values that make counts and indexes
// interesting, and inputs cut short.
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace kst::test {

inline std::vector<uint8_t> MutateBytes(const std::vector<uint8_t>& seed, std::mt19937& rng)
{
    std::vector<uint8_t> b = seed;
    const int32_t special[] = {0, -1, 1, 2, 3, 4, 5, 100, 101, 0x7fffffff, INT32_MIN, 65535, 10025, 10028, 100000};
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const size_t pos = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 6) {
        case 0:
            if (!b.empty()) b[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (!b.empty()) b[pos] = static_cast<uint8_t>(rng());
            break;
        case 2: b.insert(b.begin() + static_cast<long>(pos), 1 + rng() % 8, static_cast<uint8_t>(rng())); break;
        case 3:
            if (!b.empty())
                b.erase(b.begin() + static_cast<long>(pos),
                        b.begin() + static_cast<long>(std::min(b.size(), pos + 1 + rng() % 16)));
            break;
        case 4:
            if (b.size() >= 4) {
                const int32_t v = special[rng() % std::size(special)];
                const size_t at = rng() % (b.size() - 3);
                for (int i = 0; i < 4; ++i)
                    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
            }
            break;
        default: b.resize(pos); break;
        }
    }
    return b;
}

} // namespace kst::test
