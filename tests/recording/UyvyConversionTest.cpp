#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "recording/UyvyConversion.h"

namespace kst {
namespace {

// A wide frame is converted eight pixels at a time, a two-pixel frame one pair at a time: both
// must give every pair the same four bytes, at every width (the eights, the pairs after them and
// an odd last column), and leave the padding of both strides alone.
TEST(UyvyConversionTest, EveryWidthGivesEachPairTheBytesOfThePairAlone)
{
    std::mt19937 rng(38);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 640, 641}) {
        const int height = 3;
        const int srcStride = 4 * width + 12, dstStride = 2 * (width + 1) + 6;
        std::vector<uint8_t> src(static_cast<size_t>(srcStride) * height);
        for (uint8_t& b : src) {
            b = static_cast<uint8_t>(byte(rng));
        }
        // Extremes too: black, white and the saturated primaries, where a lane could overflow.
        const uint8_t extremes[][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
        for (int i = 0; i < width && i < 6; ++i) {
            for (int c = 0; c < 3; ++c) {
                src[static_cast<size_t>(4 * i + c)] = extremes[i][c];
            }
        }
        std::vector<uint8_t> dst(static_cast<size_t>(dstStride) * height, 0xAB);
        ConvertBgrxToUyvy(src.data(), srcStride, dst.data(), dstStride, width, height);
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = src.data() + static_cast<size_t>(y) * srcStride;
            const uint8_t* d = dst.data() + static_cast<size_t>(y) * dstStride;
            for (int x = 0; x < width; x += 2) {
                uint8_t pair[4] = {};
                ConvertBgrxToUyvy(s + 4 * x, 8, pair, 4, x + 1 < width ? 2 : 1, 1);
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(d[2 * x + k], pair[k]) << "width " << width << " row " << y << " pixel " << x << " byte " << k;
                }
            }
            const int used = 2 * (width + width % 2);
            for (int k = used; k < dstStride; ++k) {
                ASSERT_EQ(d[k], 0xAB) << "width " << width << " row " << y << ": padding byte " << k;
            }
        }
    }
}

} // namespace
} // namespace kst
