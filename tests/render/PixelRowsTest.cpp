// The compositor's row routines at every width the vector blocks and their tails meet: an overlay
// row counts as holding something by any colour anywhere in it, never by its fourth byte; and the
// video copied for the screen keeps every colour, turns every pixel opaque and writes nothing past
// the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/LayerBlend.h"

namespace kst {
namespace {

TEST(PixelRowsTest, AnyColourAnywhereMakesARowHoldSomethingAndTheFourthByteNever)
{
    for (int width = 1; width <= 41; ++width) {
        std::vector<uint32_t> row(static_cast<size_t>(width) + 1, 0);
        row[static_cast<size_t>(width)] = 0x00FFFFFFu; // past the row: never read
        EXPECT_TRUE(PixelRowEmpty(reinterpret_cast<const uint8_t*>(row.data()), width)) << width;
        for (int at = 0; at < width; ++at) {
            for (const uint32_t value : {0x00000001u, 0x00000100u, 0x00800000u, 0xFF000000u}) {
                row[static_cast<size_t>(at)] = value;
                EXPECT_EQ(PixelRowEmpty(reinterpret_cast<const uint8_t*>(row.data()), width), value == 0xFF000000u)
                    << "width " << width << ", " << std::hex << value << " at " << std::dec << at;
                row[static_cast<size_t>(at)] = 0;
            }
        }
    }
}

TEST(PixelRowsTest, TheVideoCopiedForTheScreenKeepsItsColoursOpaqueAndWithinItsRows)
{
    std::mt19937 random(7);
    constexpr uint32_t kGuard = 0x5A5A5A5Au;
    for (int width = 1; width <= 41; ++width) {
        constexpr int kRows = 3;
        const int stride = width + 3;
        std::vector<uint32_t> source(static_cast<size_t>(stride) * kRows);
        for (uint32_t& p : source) {
            p = random() & 0x00FFFFFFu; // as decoded: the fourth byte 0
        }
        std::vector<uint32_t> out(source.size(), kGuard);
        CopyVideoRows(reinterpret_cast<const uint8_t*>(source.data()), stride * 4, reinterpret_cast<uint8_t*>(out.data()),
                      stride * 4, width, kRows, true);
        int wrong = 0;
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < stride; ++x) {
                const size_t i = static_cast<size_t>(y) * stride + x;
                wrong += out[i] != (x < width ? source[i] | 0xFF000000u : kGuard) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "width " << width;
    }
}

} // namespace
} // namespace kst
