// The calibration file reader under damaged input: valid files mutated byte by byte and field by
// field go through the fuzz target's entry point (under the address sanitizer in the test build).
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "fuzz/ZklFuzzTarget.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    const int32_t special[] = {0, -1, 1, 8, 9, 10, 35, 36, 1056, 1057, 1059, 1064, 1069, 1070, 0x7fffffff, INT32_MIN};
    for (int s = 1 + static_cast<int>(rng() % 3); s > 0; --s) {
        const size_t pos = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 5) {
        case 0:
            if (!b.empty()) b[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: b.insert(b.begin() + static_cast<long>(pos), 1 + rng() % 8, static_cast<uint8_t>(rng())); break;
        case 2:
            if (!b.empty())
                b.erase(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(std::min(b.size(), pos + 1 + rng() % 24)));
            break;
        default:
            if (b.size() >= 4) {
                const size_t at = pos - pos % 4 + 27 % 4; // the records start after 27 header bytes
                const int32_t v = special[rng() % std::size(special)];
                for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
            }
            break;
        }
    }
    return b;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CalibrationFileMutation, DamagedFilesNeverCrashTheReader) {
    // The seeds are those of the fuzzer's corpus.
    test::TempFolder dir("kst3d");
    ASSERT_EQ(fuzz::WriteSeeds(dir.Path().c_str()), 0);
    const std::vector<Bytes> seeds = {ReadAll(dir / "single.zkl"), ReadAll(dir / "chain.zkl"), ReadAll(dir / "older.zkl")};
    for (const Bytes& seed : seeds) ASSERT_FALSE(seed.empty());
    std::mt19937 rng(35);
    for (const Bytes& seed : seeds) {
        fuzz::FuzzCalibrationFile(seed.data(), seed.size());
        for (int i = 0; i < 1500; ++i) {
            const Bytes b = Mutate(seed, rng);
            fuzz::FuzzCalibrationFile(b.data(), b.size());
        }
    }
}

} // namespace
} // namespace kst
