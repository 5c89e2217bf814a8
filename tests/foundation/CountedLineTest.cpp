/*
 * Checks line drawing that keeps a count per pixel of how many segments cover it. Drawing with a
 * non-zero colour raises the count and drawing with colour 0 lowers it, so a pixel is cleared once
 * its last segment has been erased. The tests draw on a small in-memory canvas and then look at
 * pixels and counts.
 */
#include "foundation/CountedLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace kst {
namespace {

// Owns zeroed buffers, and image holds raw pointers into them, so the vectors must not be resized
// while image is in use. Without counts the image gets a null count pointer.
struct Canvas {
    explicit Canvas(int w, int h, bool withCounts = true)
        : pixels(static_cast<size_t>(w * h * 3)), counts(static_cast<size_t>(w * h)) {
        image = CountedImage{pixels.data(), withCounts ? counts.data() : nullptr, w, h};
    }
    // A pixel counts as drawn when one of its bytes is non-zero, so tests must draw with a
    // non-zero colour.
    bool Drawn(int x, int y) const {
        const size_t i = static_cast<size_t>(y * image.width + x) * 3;
        return pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
    }
    int DrawnCount() const {
        int n = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                n += Drawn(x, y);
            }
        }
        return n;
    }
    std::vector<uint8_t> pixels;
    std::vector<uint16_t> counts;
    CountedImage image;
};

TEST(CountedLineTest, PixelTakesColourBytesAndSkipsTheBorder) {
    Canvas c(8, 6);
    PlotPixel(3, 2, c.image, 0x00332211);
    const size_t i = static_cast<size_t>(2 * 8 + 3) * 3;
    EXPECT_EQ(c.pixels[i], 0x11);
    EXPECT_EQ(c.pixels[i + 1], 0x22);
    EXPECT_EQ(c.pixels[i + 2], 0x33);
    EXPECT_EQ(c.counts[2 * 8 + 3], 1);
    // Row 0 and column 0 lie inside the buffer but are skipped too, as are positions at or past
    // the width and height and negative ones.
    for (auto [x, y] : {std::pair{0, 3}, {3, 0}, {8, 3}, {3, 6}, {-1, 2}, {2, -1}}) {
        PlotPixel(x, y, c.image, 0xFFFFFF);
    }
    EXPECT_EQ(c.DrawnCount(), 1);
}

TEST(CountedLineTest, SegmentDrawnTwiceStaysUntilErasedTwice) {
    Canvas c(40, 30);
    DrawLineCounted(2, 3, 30, 20, c.image, 2, 0x0000FF00);
    const int drawn = c.DrawnCount();
    // The segment spans 29 columns, and at width 2 that is about 58 pixels; the bound leaves a
    // little room.
    EXPECT_GT(drawn, 28 * 2 - 1);
    DrawLineCounted(2, 3, 30, 20, c.image, 2, 0x0000FF00);
    DrawLineCounted(2, 3, 30, 20, c.image, 2, 0);
    EXPECT_EQ(c.DrawnCount(), drawn);
    DrawLineCounted(2, 3, 30, 20, c.image, 2, 0);
    EXPECT_EQ(c.DrawnCount(), 0);
    DrawLineCounted(2, 3, 30, 20, c.image, 2, 0); // more erasing than drawing leaves counts at 0
    // The counts are unsigned, so one step below 0 would show up as 65535.
    for (uint16_t n : c.counts) {
        ASSERT_EQ(n, 0);
    }
}

TEST(CountedLineTest, CrossingSegmentKeepsTheSharedPixel) {
    Canvas c(20, 20);
    DrawLineCounted(1, 10, 18, 10, c.image, 1, 0xFF);
    DrawLineCounted(10, 1, 10, 18, c.image, 1, 0xFF);
    // Pixel (10, 10) was covered twice and drops to a count of 1, so it stays, while (5, 10) drops
    // to 0.
    DrawLineCounted(1, 10, 18, 10, c.image, 1, 0);
    EXPECT_TRUE(c.Drawn(10, 10));
    EXPECT_FALSE(c.Drawn(5, 10));
    EXPECT_TRUE(c.Drawn(10, 5));
}

TEST(CountedLineTest, WidthShiftsAcrossTheMainDirection) {
    struct Case {
        // Extra width grows towards larger coordinates: the flat line at y = 5 with width 3 covers
        // rows 5 to 7, and the upright one at x = 5 with width 2 covers columns 5 and 6.
        int x1, y1, x2, y2, width;
        std::vector<std::pair<int, int>> covered, uncovered;
    } cases[] = {
        {2, 5, 12, 5, 3, {{2, 5}, {12, 7}, {7, 6}}, {{7, 4}, {7, 8}, {13, 5}}},
        {5, 2, 5, 12, 2, {{5, 2}, {6, 12}}, {{4, 7}, {7, 7}, {5, 13}}},
        {12, 12, 2, 2, 1, {{2, 2}, {7, 7}, {12, 12}}, {{7, 8}}},
    };
    for (const auto& k : cases) {
        Canvas c(20, 20, false);
        DrawLineCounted(k.x1, k.y1, k.x2, k.y2, c.image, k.width, 0x10);
        for (auto [x, y] : k.covered) {
            EXPECT_TRUE(c.Drawn(x, y)) << x << "," << y;
        }
        for (auto [x, y] : k.uncovered) {
            EXPECT_FALSE(c.Drawn(x, y)) << x << "," << y;
        }
    }
}

TEST(CountedLineTest, WildCoordinatesDrawNothing) {
    Canvas c(20, 20);
    // Part of this segment would cross the canvas, but it is dropped whole and not clipped.
    DrawLineCounted(5, 5, 2000000000, 5, c.image, 1, 0xFF);
    DrawLineCounted(-2000000000, 5, 5, 5, c.image, 1, 0xFF);
    EXPECT_EQ(c.DrawnCount(), 0);
}

} // namespace
} // namespace kst
