#include "zones/RasterDraw.h"

#include <cmath>

#include <gtest/gtest.h>

#include "zones/ZoneTestImages.h"

namespace kst {
namespace {

using testing::CompareGolden;
using testing::Layer32;

constexpr uint32_t kInk = 0xFF00FF00u;

int CountInk(const Layer32& l, uint32_t ink = kInk) {
    int n = 0;
    for (uint32_t p : l.pixels)
        n += p == ink ? 1 : 0;
    return n;
}

TEST(ClipSegmentTest, Cases) {
    struct Case { int x1, y1, x2, y2; int ex1, ey1, ex2, ey2; const char* what; } cases[] = {
        {-10, 5, -3, 8, -1, -1, -1, -1, "wholly left"},
        {-10, 5, 10, 5, 0, 5, 10, 5, "clipped at the left edge"},
        {10, 5, 150, 5, 10, 5, 99, 5, "clipped at the right edge"},
        {50, -10, 50, 10, 50, 0, 50, 10, "clipped at the top"},
        {20, 20, 30, 40, 20, 20, 30, 40, "inside: unchanged"},
        {99, 10, 120, 40, -1, -1, -1, -1, "both at or past the last column"},
        {10, 120, 30, 200, -1, -1, -1, -1, "wholly below"},
    };
    for (const Case& c : cases) {
        int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ClipSegmentToFrame(x1, y1, x2, y2, 100, 100);
        EXPECT_EQ(x1, c.ex1) << c.what;
        EXPECT_EQ(y1, c.ey1) << c.what;
        EXPECT_EQ(x2, c.ex2) << c.what;
        EXPECT_EQ(y2, c.ey2) << c.what;
    }
}

TEST(DrawLineTest, EndsInsideOrNothing) {
    Layer32 l(100, 50);
    DrawLine(0, 0, 99, 49, l.View(), kInk, false);
    EXPECT_EQ(CountInk(l), 100); // one pixel per step of the longer axis, both ends drawn
    EXPECT_EQ(l.At(0, 0), kInk);
    EXPECT_EQ(l.At(99, 49), kInk);
    Layer32 out(100, 50);
    DrawLine(10, 10, 100, 10, out.View(), kInk, false); // end at x = W
    DrawLine(10, 10, 20, -1, out.View(), kInk, false);
    EXPECT_EQ(CountInk(out), 0);
    Layer32 half(50, 25);
    DrawLine(20, 10, 60, 10, half.View(), kInk, true);
    EXPECT_EQ(CountInk(half), 21);
    EXPECT_EQ(half.At(10, 5), kInk);
    EXPECT_EQ(half.At(30, 5), kInk);
}

TEST(DrawThickLineTest, ParallelLinesAndCaps) {
    struct Case { int t; int pixels; } cases[] = {
        {1, 11}, // one line, caps of radius 0 draw nothing
        {3, 33}, // three rows 9..11; caps of radius 1 are the end pixels themselves
    };
    for (const Case& c : cases) {
        Layer32 l(40, 20);
        DrawThickLine(10, 10, 20, 10, l.View(), c.t, kInk, false, false);
        EXPECT_EQ(CountInk(l), c.pixels) << c.t;
    }
    Layer32 three(40, 20);
    DrawThickLine(10, 10, 20, 10, three.View(), 3, kInk, false, false);
    for (int y : {9, 10, 11})
        for (int x = 10; x <= 20; ++x)
            EXPECT_EQ(three.At(x, y), kInk) << x << "," << y;

    Layer32 skip(40, 20);
    DrawThickLine(10, 10, 20, 10, skip.View(), 3, kInk, true, false);
    EXPECT_EQ(CountInk(skip), 0);
    // Partly outside: the visible part is drawn, nothing is written outside the buffer (ASan).
    Layer32 edge(40, 20);
    DrawThickLine(-10, 5, 10, 5, edge.View(), 1, kInk, false, false);
    EXPECT_EQ(CountInk(edge), 11);
    DrawThickLine(-50, -50, 90, 90, edge.View(), 9, kInk, false, false);
    // A vertical line is thickened in x.
    Layer32 v(20, 40);
    DrawThickLine(10, 10, 10, 20, v.View(), 3, kInk, false, false);
    EXPECT_EQ(v.At(9, 15), kInk);
    EXPECT_EQ(v.At(11, 15), kInk);
    EXPECT_NE(v.At(12, 15), kInk);
}

TEST(DrawRectangleOutlineTest, FourEdgesAndHalfResolution) {
    Layer32 l(40, 40);
    DrawRectangleOutline(20, 20, 10, 5, l.View(), 1, kInk, false);
    EXPECT_EQ(0, CompareGolden("rect-outline", 40, 40, [&](int x, int y) { return l.At(x, y); }, [](int x, int y) {
        const bool onX = (x == 10 || x == 30) && y >= 15 && y <= 25;
        const bool onY = (y == 15 || y == 25) && x >= 10 && x <= 30;
        return onX || onY ? kInk : 0u;
    }));
    Layer32 h(20, 20);
    DrawRectangleOutline(20, 20, 10, 6, h.View(), 1, kInk, true);
    EXPECT_EQ(h.At(5, 7), kInk);  // corner (10, 14) halved
    EXPECT_EQ(h.At(15, 13), kInk); // corner (30, 26) halved
    EXPECT_EQ(h.At(10, 10), 0u);
}

TEST(DiscTest, FilledAndRingedDiscs) {
    Layer32 l(40, 40);
    FillDisc(20.0, 20.0, l.View(), kInk, 5.0, false);
    CompareGolden("disc", 40, 40, [&](int x, int y) { return l.At(x, y); },
                  [](int x, int y) { return (x - 20) * (x - 20) + (y - 20) * (y - 20) < 25 ? kInk : 0u; });
    // Ring: pixels with r^2 - d^2 < 2r - 1 (about one pixel from the edge) in the ring colour.
    constexpr uint32_t kInner = 0xFFFFFFFFu;
    Layer32 r(40, 40);
    DrawDot(20.0, 20.0, r.View(), kInk, 5.0, kInner, false);
    EXPECT_EQ(r.At(20, 20), kInner);
    EXPECT_EQ(r.At(22, 22), kInner);  // d^2 = 8: 25 - 8 = 17 >= 9
    EXPECT_EQ(r.At(24, 20), kInner);  // d^2 = 16: 25 - 16 = 9 is not below 9
    EXPECT_EQ(r.At(20, 24), r.At(24, 20));
    EXPECT_EQ(r.At(23, 23), kInk);    // d^2 = 18: 7 < 9
    EXPECT_EQ(r.At(25, 20), 0u);      // d^2 = 25: outside
    // Half resolution: centre and radius halved.
    Layer32 h(20, 20);
    FillDisc(20.0, 20.0, h.View(), kInk, 6.0, true);
    EXPECT_EQ(CountInk(h), CountInk([&] { Layer32 f(20, 20); FillDisc(10.0, 10.0, f.View(), kInk, 3.0, false); return f; }()));
    // A disc over the corner writes only inside.
    Layer32 c(10, 10);
    FillDisc(0.0, 0.0, c.View(), kInk, 4.0, false);
    EXPECT_EQ(c.At(0, 0), kInk);
}

TEST(CoverageTest, SquareCountsRowsElevenToTwentyColumnsTenToTwenty) {
    const PointD square[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    for (bool hole : {false, true}) {
        CoverageCounts counts(40, 40);
        FillPolygonCounts(4, square, 0, 39, counts, hole);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool in = y >= 11 && y <= 20 && x >= 10 && x <= 20;
                ASSERT_EQ(counts.At(x, y).outer, in && !hole ? 1 : 0) << x << "," << y;
                ASSERT_EQ(counts.At(x, y).hole, in && hole ? 1 : 0) << x << "," << y;
            }
    }
}

TEST(CoverageTest, RowRangeBordersAndClipping) {
    // Only the given rows are scanned.
    const PointD square[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    CoverageCounts part(40, 40);
    FillPolygonCounts(4, square, 15, 16, part, false);
    EXPECT_EQ(part.At(15, 14).outer, 0);
    EXPECT_EQ(part.At(15, 15).outer, 1);
    EXPECT_EQ(part.At(15, 17).outer, 0);
    // A polygon past every border: row 0 and column 0 are never counted, the rest is clipped.
    const PointD big[4] = {{-50, -50}, {100, -50}, {100, 100}, {-50, 100}};
    CoverageCounts all(20, 10);
    FillPolygonCounts(4, big, -100, 200, all, false);
    int total = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            total += all.At(x, y).outer;
    EXPECT_EQ(total, 19 * 9);
    EXPECT_EQ(all.At(0, 5).outer, 0);
    EXPECT_EQ(all.At(5, 0).outer, 0);
    // Degenerate input does nothing.
    CoverageCounts none(20, 10);
    FillPolygonCounts(2, big, 0, 9, none, false);
    FillPolygonCounts(4, nullptr, 0, 9, none, false);
    EXPECT_EQ(none.At(5, 5).outer, 0);
    // Sizes beyond the limit give an empty table that every routine accepts.
    CoverageCounts huge(CoverageCounts::kMaxSide + 1, 2);
    EXPECT_TRUE(huge.Empty());
    FillPolygonCounts(4, big, 0, 9, huge, false);
}

TEST(CoverageTest, FillFromCountsPaintsOuterOverHole) {
    CoverageCounts counts(8, 4);
    counts.Touch(1, 2);
    counts.At(1, 1) = {1, 2};   // more holes: clear
    counts.At(2, 1) = {2, 2};   // equal: clear (a hole exactly cancels its outer contour)
    counts.At(3, 1) = {2, 1};   // island in a hole: fill
    counts.At(4, 1) = {1, 0};
    counts.At(0, 2) = {1, 0};   // column 0 is never painted
    constexpr uint32_t kOld = 0x12345678u, kFill = 0xFF00FF00u, kClear = 0x01000000u;
    Layer32 l(8, 4, kOld);
    FillFromCounts(counts, l.View(), kFill, kClear);
    EXPECT_EQ(l.At(1, 1), kClear);
    EXPECT_EQ(l.At(2, 1), kClear);
    EXPECT_EQ(l.At(3, 1), kFill);
    EXPECT_EQ(l.At(4, 1), kFill);
    EXPECT_EQ(l.At(5, 1), kOld); // uncovered keeps its value
    EXPECT_EQ(l.At(0, 2), kOld);
    Layer32 all(8, 4, kOld);
    PaintCoverageAll(counts, all.View(), kFill, kClear);
    EXPECT_EQ(all.At(5, 1), kClear); // uncovered is outside
    EXPECT_EQ(all.At(3, 1), kFill);
    EXPECT_EQ(all.At(0, 0), kOld);
    // A layer smaller than the table is refused rather than overrun.
    Layer32 small(4, 4, kOld);
    FillFromCounts(counts, small.View(), kFill, kClear);
    EXPECT_EQ(small.At(3, 1), kOld);
}

TEST(DigitLabelTest, OneAndTwoDigits) {
    const DigitLabelTransforms one = BuildDigitLabelTransforms(10, 20, 2, 7);
    EXPECT_FALSE(one.hasSecond);
    const Vec3f p = Matrix3x3::Transform(one.first, {1, 1, 1});
    EXPECT_FLOAT_EQ(p.x, 12.0f); // scaled first, then placed
    EXPECT_FLOAT_EQ(p.y, 22.0f);
    const DigitLabelTransforms two = BuildDigitLabelTransforms(10, 20, 2, 12);
    ASSERT_TRUE(two.hasSecond);
    const Vec3f q = Matrix3x3::Transform(two.second, {1, 1, 1});
    EXPECT_FLOAT_EQ(q.x, 17.0f);
    EXPECT_FLOAT_EQ(q.y, 22.0f);
    EXPECT_FLOAT_EQ(Square(-3.0f), 9.0f);
}

} // namespace
} // namespace kst
