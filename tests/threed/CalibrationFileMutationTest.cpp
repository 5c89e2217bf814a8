// The calibration file reader under damaged input: valid files mutated byte by byte and field by
// field go through the fuzz target's entry point (under the address sanitizer in the test build).
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "fuzz/ZklFuzzTarget.h"
#include "support/TempFolder.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/SimulatedRig.h"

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

Bytes Saved(CVistrel& m, const test::TempFolder& dir, const std::string& name) {
    const std::string path = dir / name;
    EXPECT_TRUE(zkl::SaveCalibration(m, path));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CalibrationFileMutation, DamagedFilesNeverCrashTheReader) {
    test::TempFolder dir("kst3d");
    SimulatedRig rig(3);
    CVistrel single(640, 480, false);
    rig.FillCalibration(single, 10);
    single.SetPairMatrix(0, cv::Matx33d::eye());
    single.SetPairMatrix(2, cv::Matx33d::eye());
    single.SetHasPairwiseCalib(true);
    CVistrel chain(640, 480, false);
    chain.SetCalibType(1);
    chain.SetCalibFrameCount(3);
    rig.FillCalibration(chain, 3);
    chain.SetReferenceTables({0, 1, 2, -1, -1, -1, -1, -1, -1}, {0, 1, 2, -1, -1, -1, -1, -1, -1});
    chain.MutableCamera(1).extrinsics.resize(5 * 6);
    const std::string old = "Morvane calibration file 3D\n8x5\n24.88\n1\n3\n3\n1\n0\nCamera calib param\n"
                            "1 Camera\n1\t0\t320\t0\t1\t240\t0\t0\t1\n0\t0\t0\t0\n"
                            "0\t0\t0\t0\t0\t500\t0\t0\t0\t0\t0\t500\n0\t0\n0\n1 KST_1059\n1\t0\t0\t0\t1\t0\t0\t0\t1\n"
                            "KST_1064\n2\n1\t0\n";
    const std::vector<Bytes> seeds = {Saved(single, dir, "single.zkl"), Saved(chain, dir, "chain.zkl"),
                                      Bytes(old.begin(), old.end())};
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
