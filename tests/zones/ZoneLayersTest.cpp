#include "zones/ArenaLayers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "zones/ZoneTestImages.h"

namespace kst {
namespace {

using testing::CompareGolden;
using testing::Layer32;

std::unique_ptr<KST_Shape> Rect(float x, float y, float hw, float hh, int op = 3) {
    return std::make_unique<KST_RectangleShape>(0, x, y, hw, hh, 0.0f, op);
}
std::unique_ptr<KST_Shape> Circle(float x, float y, float r, int op = 3) {
    return std::make_unique<KST_CircleShape>(0, x, y, r, r, 0.0f, op);
}

// Rectangle x 20..80, y 20..80 with the hole x 40..60, y 40..60. With the span rule (rows below the
// top edge down to the bottom edge, columns between the crossings) that is rows 21..80, columns
// 20..80, minus rows 41..60, columns 40..60.
bool InFrame(int x, int y) {
    const bool outer = y >= 21 && y <= 80 && x >= 20 && x <= 80;
    const bool hole = y >= 41 && y <= 60 && x >= 40 && x <= 60;
    return outer && !hole;
}

TEST(ArenaLayerTest, RectangleWithRectangularHole) {
    KST_Arena arena(0, "Arena");
    arena.AddShape(Rect(50, 50, 30, 30));
    arena.AddShape(Rect(50, 50, 10, 10, 0));
    arena.ComputeBounds(100, 100);
    cv::Mat mask(100, 100, CV_8UC1, cv::Scalar(7));
    cv::Mat colour(100, 100, CV_8UC4, cv::Scalar(7, 7, 7, 7));
    bool inUse = true;
    ASSERT_TRUE(DrawArenaLayer(&arena, mask, colour, inUse));
    EXPECT_EQ(0, CompareGolden("arena-mask", 100, 100, [&](int x, int y) { return uint32_t{mask.at<uint8_t>(y, x)}; },
                               [](int x, int y) { return InFrame(x, y) ? 255u : 0u; }));
    EXPECT_EQ(0, CompareGolden("arena-colour", 100, 100, [&](int x, int y) { return colour.at<uint32_t>(y, x); },
                               [](int x, int y) { return InFrame(x, y) ? 0xFFFFFFFFu : 0u; }));
    EXPECT_FALSE(inUse); // no zone yet
    auto zone = std::make_unique<KST_BasicZOI>(0);
    zone->AddShape(Rect(30, 30, 5, 5));
    arena.AddZone(std::move(zone));
    ASSERT_TRUE(DrawArenaLayer(&arena, mask, colour, inUse));
    EXPECT_TRUE(inUse);
}

TEST(ArenaLayerTest, EmptyArenaAndBadImages) {
    KST_Arena arena(0, "Arena");
    arena.AddZone(std::make_unique<KST_BasicZOI>(0));
    cv::Mat mask(50, 60, CV_8UC1, cv::Scalar(9));
    cv::Mat colour(50, 60, CV_8UC4, cv::Scalar(9, 9, 9, 9));
    bool inUse = true;
    ASSERT_TRUE(DrawArenaLayer(&arena, mask, colour, inUse));
    EXPECT_EQ(cv::countNonZero(mask), 0);
    EXPECT_EQ(cv::countNonZero(colour.reshape(1)), 0);
    EXPECT_FALSE(inUse);
    // No arena, or images that do not match: nothing is touched.
    mask.setTo(9);
    EXPECT_FALSE(DrawArenaLayer(nullptr, mask, colour, inUse));
    cv::Mat wrong(50, 60, CV_8UC3);
    EXPECT_FALSE(DrawArenaLayer(&arena, mask, wrong, inUse));
    cv::Mat smaller(40, 60, CV_8UC4);
    EXPECT_FALSE(DrawArenaLayer(&arena, mask, smaller, inUse));
    EXPECT_EQ(mask.at<uint8_t>(10, 10), 9);
}

TEST(ZoneLayerTest, ZonesUnionAndOverlappingContours) {
    KST_Arena arena(0, "Arena");
    for (float x : {30.0f, 50.0f}) {
        auto z = std::make_unique<KST_BasicZOI>(0);
        z->AddShape(Rect(x, 30, 15, 10));
        arena.AddZone(std::move(z));
    }
    arena.AddZone(std::make_unique<KST_BasicZOI>(0)); // no contours: skipped
    cv::Mat layer(60, 80, CV_8UC1, cv::Scalar(3));
    ASSERT_TRUE(DrawZoneLayer(&arena, layer));
    EXPECT_EQ(0, CompareGolden("zone-layer", 80, 60, [&](int x, int y) { return uint32_t{layer.at<uint8_t>(y, x)}; },
                               [](int x, int y) { return y >= 21 && y <= 40 && x >= 15 && x <= 65 ? 255u : 0u; }));
    // Each zone gets a fresh table: a later zone's hole clears the layer even where an earlier zone
    // lies (its counts must not linger in the reused table).
    KST_Arena holed(0, "Arena");
    auto a = std::make_unique<KST_BasicZOI>(0);
    a->AddShape(Rect(40, 30, 10, 10));
    holed.AddZone(std::move(a));
    auto b = std::make_unique<KST_BasicZOI>(0);
    b->AddShape(Rect(40, 30, 30, 20));
    b->AddShape(Rect(40, 30, 5, 5, 0));
    holed.AddZone(std::move(b));
    ASSERT_TRUE(DrawZoneLayer(&holed, layer));
    EXPECT_EQ(layer.at<uint8_t>(30, 40), 0);   // in b's hole, inside a
    EXPECT_EQ(layer.at<uint8_t>(30, 33), 255); // in a and b, outside the hole
    EXPECT_EQ(layer.at<uint8_t>(15, 40), 255);
    // Two overlapping outer contours in one table: the overlap counts twice and is inside.
    OutlinePolygon two;
    two.contours.push_back({false, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}});
    two.contours.push_back({false, {{20, 20}, {40, 20}, {40, 40}, {20, 40}}});
    CoverageCounts counts(50, 50);
    AddOutline(two, counts);
    EXPECT_EQ(counts.At(25, 25).outer, 2);
    cv::Mat mask(50, 50, CV_8UC1, cv::Scalar(0));
    FillCoverage(counts, mask, nullptr);
    EXPECT_EQ(mask.at<uint8_t>(25, 25), 255);
    EXPECT_EQ(mask.at<uint8_t>(35, 15), 0);
    // Rounding half up: a contour at 9.5 starts at column 10.
    OutlinePolygon frac;
    frac.contours.push_back({false, {{9.5, 9.5}, {20.4, 9.5}, {20.4, 20.4}, {9.5, 20.4}}});
    CoverageCounts fc(50, 50);
    AddOutline(frac, fc);
    EXPECT_EQ(fc.At(9, 15).outer, 0);
    EXPECT_EQ(fc.At(10, 15).outer, 1);
    EXPECT_EQ(fc.At(20, 15).outer, 1);
    EXPECT_EQ(fc.At(21, 15).outer, 0);
}

constexpr uint32_t kBefore = 0x11111111u;
constexpr uint32_t kClearValue = 0x01010101u;

ZoneDrawStyle Style() {
    ZoneDrawStyle s;
    s.clearValue = kClearValue;
    s.handleColor = 0xFFFF0000u;
    s.innerDotColor = 0xFFFFFFFFu;
    return s;
}

// Distance from (100, 100) of a pixel, for circles whose 32-gon edge is not on whole pixels: pixels
// within 2 of the radius are not compared.
double Dist(int x, int y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

TEST(ZoneDrawTest, RingFillWithClearedCentre) {
    KST_BasicZOI z(0);
    z.grouped = true;
    z.fillOn = true;
    z.outlineOn = false;
    z.AddShape(Circle(100, 100, 40));
    z.AddShape(Circle(100, 100, 20, 0));
    Layer32 l(200, 200, kBefore);
    z.Draw(l.View(), Style(), false);
    const uint32_t fill = z.FillColor().ToLayerValue();
    EXPECT_EQ(0, CompareGolden(
                     "ring", 200, 200, [&](int x, int y) { return l.At(x, y); },
                     [&](int x, int y) {
                         const double d = Dist(x, y, 100, 100);
                         return d < 20 ? kClearValue : d < 40 ? fill : kBefore;
                     },
                     [](int x, int y) {
                         const double d = Dist(x, y, 100, 100);
                         return std::fabs(d - 20) < 2 || std::fabs(d - 40) < 2;
                     }));
    // With the outline on, both the outer contour and the hole are traced.
    z.outlineOn = true;
    z.fillOn = false;
    Layer32 o(200, 200, kBefore);
    z.Draw(o.View(), Style(), false);
    const uint32_t line = z.OutlineColor().ToLayerValue();
    for (auto [x, y] : {std::pair{140, 100}, {60, 100}, {120, 100}, {100, 80}})
        EXPECT_EQ(o.At(x, y), line) << x << "," << y;
    EXPECT_EQ(o.At(130, 100), kBefore);
    EXPECT_EQ(o.At(100, 100), kBefore);
}

TEST(ZoneDrawTest, HalfResolutionCircleMatchesTheHalvedCircle) {
    KST_BasicZOI big(0);
    big.fillOn = true;
    big.outlineOn = false;
    big.AddShape(Circle(100, 100, 40));
    KST_BasicZOI small(0);
    small.fillOn = true;
    small.outlineOn = false;
    small.AddShape(Circle(50, 50, 20));
    Layer32 half(100, 100, kBefore);
    Layer32 direct(100, 100, kBefore);
    big.Draw(half.View(), Style(), true);
    small.Draw(direct.View(), Style(), false);
    const uint32_t fill = big.FillColor().ToLayerValue();
    EXPECT_EQ(0, CompareGolden("half-circle", 100, 100, [&](int x, int y) { return half.At(x, y); },
                               [&](int x, int y) { return direct.At(x, y); }));
    EXPECT_EQ(0, CompareGolden(
                     "half-circle-shape", 100, 100, [&](int x, int y) { return half.At(x, y); },
                     [&](int x, int y) { return Dist(x, y, 50, 50) < 20 ? fill : kBefore; },
                     [](int x, int y) { return std::fabs(Dist(x, y, 50, 50) - 20) < 2; }));
}

TEST(ZoneDrawTest, OutlinesFillAndHandlesByMode) {
    auto makeZone = [](bool outline, bool fill) {
        auto z = std::make_unique<KST_BasicZOI>(0);
        z->outlineOn = outline;
        z->fillOn = fill;
        z->AddShape(Rect(30, 30, 15, 15));
        z->AddShape(Rect(50, 30, 15, 15)); // overlaps the first: x 35..45
        return z;
    };
    const uint32_t outline = makeZone(true, false)->OutlineColor().ToLayerValue();
    const uint32_t fill = makeZone(true, false)->FillColor().ToLayerValue();
    {
        // Outline only: both shapes' outlines, the overlap included (the left side of the second at x 35).
        auto z = makeZone(true, false);
        Layer32 l(100, 60, kBefore);
        z->Draw(l.View(), Style(), false);
        EXPECT_EQ(l.At(35, 30), outline);
        EXPECT_EQ(l.At(45, 30), outline);
        EXPECT_EQ(l.At(40, 30), kBefore);
    }
    {
        // Outline and fill: the combined area filled, every outline drawn over it.
        auto z = makeZone(true, true);
        Layer32 l(100, 60, kBefore);
        z->Draw(l.View(), Style(), false);
        EXPECT_EQ(l.At(40, 25), fill);
        EXPECT_EQ(l.At(35, 30), outline);
    }
    {
        // Neither: only the handles of a selected shape.
        auto z = makeZone(false, false);
        z->ShapeAt(0)->selected = true;
        Layer32 l(100, 60, kBefore);
        z->Draw(l.View(), Style(), false);
        int changed = 0;
        for (uint32_t p : l.pixels)
            changed += p != kBefore ? 1 : 0;
        EXPECT_GT(changed, 0);
        EXPECT_EQ(l.At(40, 25), kBefore);
        const Vec3f h0 = z->ShapeAt(0)->Handles()[0];
        EXPECT_NE(l.At(static_cast<int>(h0.x), static_cast<int>(h0.y)), kBefore);
    }
    {
        // Grouped outline: the combined outline only, so nothing at the inner side at x 35.
        auto z = makeZone(true, false);
        z->grouped = true;
        Layer32 l(100, 60, kBefore);
        z->Draw(l.View(), Style(), false);
        EXPECT_EQ(l.At(35, 30), kBefore);
        EXPECT_EQ(l.At(15, 30), outline);
        EXPECT_EQ(l.At(65, 30), outline);
    }
}

TEST(ZoneDrawTest, OpenPolygonAndVertexMark) {
    KST_BasicZOI z(0);
    auto f = std::make_unique<KST_FreehandShape>(0, 0.0f, 3);
    f->AddPoint(10.7f, 10.2f);
    f->AddPoint(40.0f, 10.0f);
    f->AddPoint(40.0f, 40.0f);
    z.AddShape(std::move(f));
    z.SetLineWidth(1);
    Layer32 l(60, 60, 0);
    z.DrawWithOpenPolygon(l.View(), Style(), true, false);
    const uint32_t outline = z.OutlineColor().ToLayerValue();
    EXPECT_EQ(l.At(10, 10), outline); // floor of 10.7
    EXPECT_EQ(l.At(40, 25), outline);
    EXPECT_EQ(l.At(25, 25), 0u);      // open: no closing segment
    EXPECT_NE(l.At(40, 37), 0u);      // end dot of size 4 at the last point
    Layer32 m(60, 60, 0);
    z.DrawVertexMark(m.View(), Style(), 0, 0, false); // not built yet: no vertices
    z.DrawVertexMark(m.View(), Style(), -1, 0, false);
    z.DrawVertexMark(m.View(), Style(), 3, 0, false);
    EXPECT_EQ(std::count(m.pixels.begin(), m.pixels.end(), 0u), 3600);
}

TEST(ZoneDrawTest, DynamicCircleOnTheTrackingImage) {
    KST_DynamicZOI d(0);
    d.AddShape(Circle(1, 1, 10));
    d.SetOutlineColor(ZoneColor::FromRgb(10, 20, 30));
    cv::Mat img(60, 60, CV_8UC3, cv::Scalar(0, 0, 0));
    const int32_t centre = (30 << 16) | 25;
    d.outlineOn = false;
    d.DrawCircleAt(img, centre);
    EXPECT_EQ(cv::countNonZero(img.reshape(1)), 0);
    d.outlineOn = true;
    d.DrawCircleAt(img, centre);
    EXPECT_EQ(img.at<cv::Vec3b>(30, 35), cv::Vec3b(30, 20, 10)); // (25 + 10, 30), blue first
    EXPECT_EQ(img.at<cv::Vec3b>(30, 25), cv::Vec3b(0, 0, 0));
}

} // namespace
} // namespace kst

namespace kst {
namespace {

TEST(DamagedGeometryTest, HugeAndNanCoordinatesNeverOverflow) {
    // Values a damaged settings file could hold; under UBSan any overflowing conversion fails here.
    struct Case { float x, y, hw, hh; } cases[] = {
        {5e8f, 5e8f, 2e9f, 2e9f}, {1e30f, -1e30f, 1e30f, 1e30f}, {NAN, 10.0f, 5.0f, 5.0f}, {50.0f, 50.0f, INFINITY, 5.0f},
    };
    for (const Case& c : cases) {
        KST_Arena arena(0, "Arena");
        auto zone = std::make_unique<KST_BasicZOI>(0);
        zone->AddShape(std::make_unique<KST_RectangleShape>(0, c.x, c.y, c.hw, c.hh, 0.0f, 3));
        zone->fillOn = true;
        const KST_Shape& s = *zone->ShapeAt(0);
        (void)s.ContainsPoint(10, 10);
        (void)s.IsNearOutline(10, 10);
        (void)zone->ContainsPoint(10, 10);
        zone->ComputeBounds(100, 100);
        arena.AddShape(std::make_unique<KST_RectangleShape>(0, c.x, c.y, c.hw, c.hh, 0.0f, 3));
        arena.AddZone(std::move(zone));
        testing::Layer32 l(100, 100);
        arena.ZoneAt(0)->Draw(l.View(), ZoneDrawStyle{}, false);
        arena.ShapeAt(0)->DrawOutline(l.View(), 3, 0xFFFFFFFFu, false);
        cv::Mat mask(100, 100, CV_8UC1), colour(100, 100, CV_8UC4), zones(100, 100, CV_8UC1);
        bool inUse = false;
        EXPECT_TRUE(DrawArenaLayer(&arena, mask, colour, inUse));
        EXPECT_TRUE(DrawZoneLayer(&arena, zones));
    }
}

} // namespace
} // namespace kst
