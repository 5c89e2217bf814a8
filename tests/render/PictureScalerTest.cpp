// The linear scaling of a view's picture to its window's size: the filter's rule on a row small
// enough to work out by hand, and every vector form of it against the plain one, byte for byte,
// on pictures of every shape the blocks of eight and their tails meet, whole and a rectangle at a
// time, never writing a byte outside what it was asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/LayerBlend.h"
#include "RecordingViewWindow.h"

namespace kst {
namespace {

using test::Bgra;

TEST(PictureScalerTest, EachOutputPixelMixesTheTwoSourcePixelsAroundItsCentre)
{
    // Source centres at 0.5 and 1.5; four outputs centred at 0.25, 0.75, 1.25 and 1.75 source
    // pixels: the first and last repeat the edges, the middle two lie a quarter and three quarters
    // of the way (weights 64 and 192 of 256, rounded down).
    const std::vector<uint32_t> row = {Bgra(0, 100, 255), Bgra(200, 0, 1)};
    for (const PixelUnits units : {PixelUnits::kPlain, PixelUnits::kWidest}) {
        std::vector<uint32_t> out(4, 0);
        PictureScaler scaler;
        ASSERT_TRUE(scaler.SetSizes(2, 1, 4, 1));
        scaler.Scale(reinterpret_cast<const uint8_t*>(row.data()), 8, reinterpret_cast<uint8_t*>(out.data()), 16, 0, 0, 4,
                     1, units);
        EXPECT_EQ(out[0], Bgra(0, 100, 255));
        EXPECT_EQ(out[1], Bgra(50, 75, 191));
        EXPECT_EQ(out[2], Bgra(150, 25, 64));
        EXPECT_EQ(out[3], Bgra(200, 0, 1));
    }
}

TEST(PictureScalerTest, EveryVectorFormGivesThePlainBytesAndWritesOnlyItsRectangle)
{
    struct Case {
        int width, height, outWidth, outHeight;
    };
    const Case cases[] = {
        {640, 480, 960, 720}, // the usual enlargement: every block within eight source pixels
        {640, 480, 480, 360}, // a reduction: the blocks spread wider
        {640, 480, 700, 525}, {640, 480, 1280, 960}, {640, 480, 97, 61},
        {13, 7, 100, 3},      // source rows shorter than a block, output rows with tails
        {9, 9, 8, 8},   {7, 3, 20, 5}, {8, 2, 31, 4}, {2, 1, 4, 1},
        {1, 1, 5, 5},   {1, 10, 3, 20}, {10, 1, 17, 2}, // one column or one row: no pair to the right or below
    };
    std::mt19937 random(53);
    constexpr uint32_t kGuard = 0xA5A5A5A5u;
    constexpr int kPad = 5; // pixels right of every output row
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " -> " << c.outWidth << "x" << c.outHeight);
        std::vector<uint32_t> source(static_cast<size_t>(c.width) * c.height);
        for (uint32_t& p : source) {
            p = random() | 0xFF000000u;
        }
        const auto* s = reinterpret_cast<const uint8_t*>(source.data());
        const int stride = c.outWidth + kPad;
        auto scale = [&](PixelUnits units, int left, int top, int right, int bottom) {
            // Rows of the rectangle with guard pixels past their ends, and a guard row below.
            const int w = right - left, h = bottom - top;
            std::vector<uint32_t> out(static_cast<size_t>(stride) * (h + 1), kGuard);
            PictureScaler scaler;
            EXPECT_TRUE(scaler.SetSizes(c.width, c.height, c.outWidth, c.outHeight));
            scaler.Scale(s, c.width * 4, reinterpret_cast<uint8_t*>(out.data()), stride * 4, left, top, right, bottom,
                         units);
            int overrun = 0;
            for (int y = 0; y <= h; ++y) {
                for (int x = y < h ? w : 0; x < stride; ++x) {
                    overrun += out[static_cast<size_t>(y) * stride + x] != kGuard ? 1 : 0;
                }
            }
            EXPECT_EQ(overrun, 0) << "pixels written outside the rectangle";
            return out;
        };
        const std::vector<uint32_t> plain = scale(PixelUnits::kPlain, 0, 0, c.outWidth, c.outHeight);
        for (const PixelUnits units : {PixelUnits::kSse2, PixelUnits::kAvx2, PixelUnits::kWidest}) {
            if (!PixelUnitsAvailable(units)) {
                continue;
            }
            SCOPED_TRACE(::testing::Message() << "units " << static_cast<int>(units));
            EXPECT_EQ(scale(units, 0, 0, c.outWidth, c.outHeight), plain);
            // A rectangle away from every edge (the blocks of eight start where it starts), and
            // the last columns and rows alone.
            struct Part {
                int left, top, right, bottom;
            };
            for (const Part p : {Part{c.outWidth / 3, c.outHeight / 4, c.outWidth - c.outWidth / 5, c.outHeight / 2 + 1},
                                 Part{c.outWidth - 1, c.outHeight - 2 > 0 ? c.outHeight - 2 : 0, c.outWidth, c.outHeight}}) {
                if (p.left >= p.right || p.top >= p.bottom) {
                    continue;
                }
                const std::vector<uint32_t> part = scale(units, p.left, p.top, p.right, p.bottom);
                int differ = 0;
                for (int y = p.top; y < p.bottom; ++y) {
                    for (int x = p.left; x < p.right; ++x) {
                        differ += part[static_cast<size_t>(y - p.top) * stride + (x - p.left)] !=
                                          plain[static_cast<size_t>(y) * stride + x]
                                      ? 1
                                      : 0;
                    }
                }
                EXPECT_EQ(differ, 0) << "the rectangle at " << p.left << "," << p.top << " differs from the whole";
            }
        }
    }
}

} // namespace
} // namespace kst
