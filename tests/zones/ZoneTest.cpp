/*
 * Builds zones from an ordered list of shapes and checks the single outline that results, along
 * with the answers drawn from it: containment, bounds, centre, handles, dragging and crossings.
 * Shapes are handed over by unique_ptr, so later changes to them go through ShapeAt. Adding a
 * shape updates the outline at once, whereas the tests that read bounds or try a drag call
 * ComputeBounds with a frame size first. The arena tests then follow settings from an arena to its
 * own shapes and its zones, and check the limits and the choice of zone colours. Coordinates are
 * pixels with y growing downwards.
 */
#include "zones/Arena.h"
#include "zones/Zone.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/Random15.h"

namespace kst {
namespace {

// Operation 3, the default in both factories, is the union.
std::unique_ptr<KST_Shape> CircleShape(float x, float y, float r, int op = 3) {
    return std::make_unique<KST_CircleShape>(0, x, y, r, r, 0.0f, op);
}
std::unique_ptr<KST_Shape> RectShape(float x, float y, float hw, float hh, int op = 3) {
    return std::make_unique<KST_RectangleShape>(0, x, y, hw, hh, 0.0f, op);
}

struct Probe {
    int x, y;
    bool inside;
};

// Uses EXPECT, so one wrong probe doesn't hide the others; the label and coordinates in the
// message tell which one failed.
void ExpectContainment(const KST_BasicZOI& zone, std::initializer_list<Probe> probes, const char* what) {
    for (const Probe& p : probes)
        EXPECT_EQ(zone.ContainsPoint(p.x, p.y), p.inside) << what << " at " << p.x << "," << p.y;
}

TEST(ZoneTest, OperationsCombineOverlappingRectangles) {
    // A: x 0..40, y 0..20; B: x 20..60, y 0..20. Probes: only A, overlap, only B, outside.
    const int ops[4] = {0, 1, 2, 3};
    // These tables are indexed by the operation code. With code 0, B is taken from A, which leaves
    // x 0..20: the probe at x 10 is inside, while those at 30 and 50 are not.
    const bool onlyA[4] = {true, false, true, true};
    const bool overlap[4] = {false, true, false, true};
    const bool onlyB[4] = {false, false, true, true};
    const char* names[4] = {"difference", "intersection", "exclusive or", "union"};
    for (int k = 0; k < 4; ++k) {
        KST_BasicZOI zone(0);
        ASSERT_TRUE(zone.AddShape(RectShape(20, 10, 20, 10)));
        ASSERT_TRUE(zone.AddShape(RectShape(40, 10, 20, 10, ops[k])));
        ExpectContainment(zone, {{10, 10, onlyA[k]}, {30, 10, overlap[k]}, {50, 10, onlyB[k]}, {70, 10, false}},
                          names[k]);
    }
}

TEST(ZoneTest, FirstOperationIsIgnoredAndLaterDifferenceSubtractsFromTheResult) {
    KST_BasicZOI single(0);
    // Operation 0 would subtract, but a first shape has nothing before it to subtract from, so it
    // has to count as a plain shape.
    single.AddShape(CircleShape(50, 50, 20, 0));
    ExpectContainment(single, {{50, 50, true}, {80, 50, false}}, "one shape with operation 0");

    KST_BasicZOI three(0);
    three.AddShape(RectShape(20, 10, 20, 10, 0));
    three.AddShape(RectShape(40, 10, 20, 10, 3));      // union: x 0..60
    // This bar spans y -10..30, taller than the union, so it cuts right through and leaves two
    // separate parts.
    three.AddShape(RectShape(30, 10, 5, 20, 0));       // minus x 25..35
    ExpectContainment(three, {{10, 10, true}, {30, 10, false}, {50, 10, true}}, "third shape subtracted");

    // An unknown code on the second shape empties the result, first shape included. The third
    // shape's unknown code adds nothing to that, and the later union starts from the empty outline
    // and makes x 95..105 inside.
    KST_BasicZOI bad(0);
    bad.AddShape(RectShape(20, 10, 20, 10));
    bad.AddShape(RectShape(40, 10, 20, 10, 7));  // unknown operation: nothing at this step
    EXPECT_TRUE(bad.Outline().Empty());
    bad.AddShape(RectShape(100, 10, 5, 5, 9));   // unknown: skipped
    EXPECT_FALSE(bad.ContainsPoint(100, 10));
    bad.AddShape(RectShape(100, 10, 5, 5, 3));
    EXPECT_TRUE(bad.ContainsPoint(100, 10));
}

TEST(ZoneTest, AddingShapeAfterShapeGivesTheOutlineARebuildOfThemAllGives) {
    // Every operation, an unknown one among them, after shapes that overlap, nest and stand apart.
    KST_BasicZOI zone(0);
    const int ops[] = {3, 0, 3, 1, 2, 3, 9, 0, 2, 3, 1, 3};
    int k = 0;
    for (const int op : ops) {
        // The modulo steps scatter the centres within x 30..149 and y 30..119 in a repeatable way;
        // k = 4, for example, lands on (58, 32). Even steps add a circle that grows with k, odd
        // ones a rectangle of fixed size.
        const auto x = static_cast<float>(30 + (k * 37) % 120), y = static_cast<float>(30 + (k * 23) % 90);
        ASSERT_TRUE(zone.AddShape(k % 2 == 0 ? CircleShape(x, y, 25.0f + static_cast<float>(k), op)
                                             : RectShape(x, y, 30, 15, op)));
        ++k;
        // Held by value so that the rebuild on the next line can't alter the outline it is to be
        // compared with.
        const OutlinePolygon added = zone.Outline();
        zone.RebuildOutline();
        const OutlinePolygon& rebuilt = zone.Outline();
        // The size checks are ASSERTs because the loops below index both outlines with the same
        // counters.
        ASSERT_EQ(added.contours.size(), rebuilt.contours.size()) << "after shape " << k;
        for (size_t c = 0; c < added.contours.size(); ++c) {
            EXPECT_EQ(added.contours[c].hole, rebuilt.contours[c].hole);
            ASSERT_EQ(added.contours[c].vertices.size(), rebuilt.contours[c].vertices.size()) << "after shape " << k;
            for (size_t v = 0; v < added.contours[c].vertices.size(); ++v) {
                // Compared exactly, without a tolerance: both ways must give the same vertices in
                // the same order, not just the same area.
                EXPECT_EQ(added.contours[c].vertices[v].x, rebuilt.contours[c].vertices[v].x);
                EXPECT_EQ(added.contours[c].vertices[v].y, rebuilt.contours[c].vertices[v].y);
            }
        }
    }
}

TEST(ZoneTest, RingAndIslandInsideAHole) {
    KST_BasicZOI ring(0);
    ring.AddShape(CircleShape(100, 100, 40));
    ExpectContainment(ring, {{100, 100, true}}, "one circle");
    ring.AddShape(CircleShape(100, 100, 20, 0));
    ASSERT_EQ(ring.Outline().contours.size(), 2u);
    // Distances from the centre decide: 0 lies in the hole of radius 20, 30 lies between the two
    // radii, and 50 is past the outer radius of 40.
    ExpectContainment(ring, {{100, 100, false}, {130, 100, true}, {150, 100, false}}, "ring");

    // Bullseye: the island in the hole is inside again, however the contours are ordered.
    KST_BasicZOI bull(0);
    bull.AddShape(CircleShape(100, 100, 40));
    bull.AddShape(CircleShape(100, 100, 25, 0));
    bull.AddShape(CircleShape(100, 100, 10, 3));
    ASSERT_EQ(bull.Outline().contours.size(), 3u);
    // At distance 18 the point is between the island (10) and the hole's edge (25), at 32 it is in
    // the outer ring, and at 45 it is outside.
    ExpectContainment(bull, {{100, 100, true}, {100, 118, false}, {100, 132, true}, {100, 145, false}}, "bullseye");
    // Starting from 7 shows that the hit test writes its results itself. For a grouped zone the
    // zone is hit as a whole, so no shape index is given (-1) and the count is 1.
    int first = 7, count = 7;
    bull.grouped = true;
    EXPECT_TRUE(bull.HitTestPoint(100.5f, 100.5f, first, count));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 1);
    // A grouped zone respects the hole too: 18.5 below the centre is a miss, reported with count
    // 0.
    EXPECT_FALSE(bull.HitTestPoint(100.5f, 118.5f, first, count));
    EXPECT_EQ(count, 0);
}

TEST(ZoneTest, HoleOfOneShapeOverAnotherZonePart) {
    // A rectangle with a rectangular hole beside a separate rectangle whose box covers the hole is
    // outside wherever the hole is.
    KST_BasicZOI z(0);
    z.AddShape(RectShape(50, 50, 40, 40));
    z.AddShape(RectShape(50, 50, 10, 10, 0));
    // The frame spans 10..90 and its hole 40..60, so (20, 20) is on the frame and x 95 is past its
    // right edge.
    ExpectContainment(z, {{50, 50, false}, {20, 20, true}, {95, 50, false}}, "frame");
}

TEST(ZoneTest, EmptyZoneAndBounds) {
    KST_BasicZOI z(0);
    EXPECT_FALSE(z.ContainsPoint(0, 0));
    // With no shapes there is no box to clip to the frame, and the bounds become -1, which
    // HasValidBounds reports as invalid.
    z.ComputeBounds(640, 480);
    EXPECT_EQ(z.Bounds().maxX, -1);
    EXPECT_EQ(z.Bounds().minY, -1);
    EXPECT_FALSE(z.HasValidBounds());

    // Fractions are dropped: 120.5 becomes 120 and 79.5 becomes 79. The box is then limited to the
    // last pixel of the 640 x 480 frame, so a right edge at 650 becomes 639 and a bottom edge at
    // 485 becomes 479.
    struct Case { float x, y, hw, hh; int maxX, maxY, minX, minY; } cases[] = {
        {100, 100, 20.5f, 10, 120, 110, 79, 90},
        {630, 100, 20, 10, 639, 110, 610, 90},  // past the right border
        {10, 475, 20, 10, 30, 479, 0, 465},      // past the left and bottom borders
    };
    for (const Case& c : cases) {
        KST_BasicZOI b(0);
        b.AddShape(RectShape(c.x, c.y, c.hw, c.hh));
        b.ComputeBounds(640, 480);
        EXPECT_EQ(b.Bounds().maxX, c.maxX) << c.x;
        EXPECT_EQ(b.Bounds().maxY, c.maxY) << c.x;
        EXPECT_EQ(b.Bounds().minX, c.minX) << c.x;
        EXPECT_EQ(b.Bounds().minY, c.minY) << c.x;
        EXPECT_TRUE(b.HasValidBounds());
    }
    // Removing the last shape empties the outline; bounds computed then are -1 again.
    KST_BasicZOI r(0);
    r.AddShape(RectShape(50, 50, 10, 10));
    // Removing the selected shape must also clear the selection, otherwise the index would point
    // at a shape that is gone.
    r.selectedShape = 0;
    r.RemoveShape(5);  // ignored
    EXPECT_EQ(r.ShapeCount(), 1);
    r.RemoveShape(0);
    EXPECT_EQ(r.selectedShape, -1);
    r.ComputeBounds(640, 480);
    EXPECT_FALSE(r.HasValidBounds());
}

TEST(ZoneTest, CentreAndHandlesFollowOuterContours) {
    KST_BasicZOI z(0);
    z.AddShape(RectShape(30, 20, 10, 10));
    z.AddShape(RectShape(90, 60, 10, 20));
    // The boxes are x 20..40, y 10..30 and x 80..100, y 40..80, so together they span 20..100 by
    // 10..80 with the centre at (60, 45). Averaging the two shape centres would give y 40 instead.
    EXPECT_FLOAT_EQ(z.CentreX(), 60.0f);
    EXPECT_FLOAT_EQ(z.CentreY(), 45.0f);
    // Handle 0 is the top left corner of the joint box and handle 4 the bottom right one; handle 3
    // sits at mid height.
    EXPECT_FLOAT_EQ(z.Handles()[0].x, 20.0f);
    EXPECT_FLOAT_EQ(z.Handles()[0].y, 10.0f);
    EXPECT_FLOAT_EQ(z.Handles()[4].x, 100.0f);
    EXPECT_FLOAT_EQ(z.Handles()[4].y, 80.0f);
    EXPECT_FLOAT_EQ(z.Handles()[3].y, 45.0f);
}

TEST(ZoneTest, DragStaysInsideTheFrame) {
    // Bounds 80..120 x 90..110 in a 200 x 150 frame.
    KST_BasicZOI z(0);
    z.AddShape(RectShape(100, 100, 20, 10));
    z.ComputeBounds(200, 150);
    // The arguments are the current point, then the starting point, and their difference is the
    // shift. In the second case +90 turns 80..120 into 170..210, which passes 200.
    struct Case { int x1, y1, x0, y0; bool allowed; } cases[] = {
        {110, 100, 100, 100, true},
        {190, 100, 100, 100, false}, // box would pass the right border
        {20, 100, 100, 100, true},   // 20 left: min x 60, still inside
        {100, 50, 100, 150, false},  // 100 up: top at -10
    };
    for (const Case& c : cases)
        EXPECT_EQ(z.CanMoveBy(c.x1, c.y1, c.x0, c.y0, 200, 150), c.allowed) << c.x1 << "," << c.y1;
    // A zone already over the border may be dragged back, not further out.
    KST_BasicZOI over(0);
    over.AddShape(RectShape(190, 100, 20, 10));
    // Computed for a frame 400 wide so that the right edge stays at 210; with a width of 200 it
    // would be clipped and the zone would no longer count as over the border.
    over.ComputeBounds(400, 150);   // bounds 170..210
    EXPECT_FALSE(over.CanMoveBy(105, 100, 100, 100, 200, 150));
    // Five pixels left gives 165..205, which is still over the border, but the move goes in the
    // right direction and is allowed.
    EXPECT_TRUE(over.CanMoveBy(95, 100, 100, 100, 200, 150));
}

TEST(ZoneTest, SelectionAndNearOutlineShapeByShape) {
    KST_BasicZOI z(0);
    z.AddShape(RectShape(50, 50, 20, 20));
    z.AddShape(RectShape(60, 50, 20, 20));
    int first = -1, count = 0;
    // The shapes span x 30..70 and 40..80. At x 65 both are hit and the lower index is returned
    // with count 2; at x 78 only the second is left.
    EXPECT_TRUE(z.HitTestPoint(65.0f, 50.0f, first, count));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(z.HitTestPoint(78.0f, 50.0f, first, count));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(count, 1);
    // The 9 is a marker: a miss has to overwrite it with -1. The first point is one pixel below y
    // 70, where both shapes have their bottom edge, and the lower index wins.
    int shape = 9;
    EXPECT_TRUE(z.IsNearOutline(60, 71, shape)); // bottom edge of shape 0 (y = 70)
    EXPECT_EQ(shape, 0);
    EXPECT_FALSE(z.IsNearOutline(50, 50, shape));
    EXPECT_EQ(shape, -1);
    // Handles only for a selected shape, vertices only for a freehand polygon, bad indexes -1.
    EXPECT_EQ(z.HitTestShapeHandle(26, 26, 0), -1);
    z.ShapeAt(0)->selected = true;
    EXPECT_EQ(z.HitTestShapeHandle(26, 26, 0), 0);
    // Index 2 is one past the last shape, so the range check needs both ends.
    EXPECT_EQ(z.HitTestShapeHandle(26, 26, 2), -1);
    EXPECT_EQ(z.HitTestShapeHandle(26, 26, -1), -1);
    EXPECT_EQ(z.HitTestShapeVertex(70, 70, 0), -1);
    z.ClearShapeSelection();
    EXPECT_FALSE(z.ShapeAt(0)->selected);
}

TEST(ZoneTest, CrossingTestsIncludeClosingEdges) {
    auto f = std::make_unique<KST_FreehandShape>(0, 0.0f, 3);
    for (auto [x, y] : {std::pair{10.f, 10.f}, {50.f, 10.f}, {50.f, 50.f}, {10.f, 50.f}})
        f->AddPoint(x, y);
    ASSERT_TRUE(f->BuildOutline());
    KST_BasicZOI z(0);
    z.AddShape(std::move(f));
    // Whatever the clipper's vertex order, every side of the square must be found.
    EXPECT_TRUE(z.SegmentCrossesOutline(0, 30, 20, 30));  // left side
    EXPECT_TRUE(z.SegmentCrossesOutline(40, 30, 60, 30)); // right side
    EXPECT_TRUE(z.SegmentCrossesOutline(30, 0, 30, 20));  // top
    EXPECT_TRUE(z.SegmentCrossesOutline(30, 40, 30, 60)); // bottom
    EXPECT_FALSE(z.SegmentCrossesOutline(20, 20, 40, 40));
    // This rectangle covers the same square, x and y 10..50, and the segment cuts its left side,
    // yet the answer is false because the test applies to freehand shapes.
    KST_BasicZOI notFreehand(0);
    notFreehand.AddShape(RectShape(30, 30, 20, 20));
    EXPECT_FALSE(notFreehand.SegmentCrossesOutline(0, 30, 20, 30));

    // Packs x into the low 16 bits and y into the high 16. The mask matters for negative x: -20
    // becomes 0xFFEC, and without it the sign bits would overwrite y.
    auto pack = [](int x, int y) { return static_cast<int32_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu)); };
    // Only edges that cut each other count. A rectangle wholly inside the square and one that
    // encloses it both give false.
    struct Case { int x0, y0, x1, y1; bool crosses; const char* what; } cases[] = {
        {20, 20, 40, 40, false, "inside"},
        {0, 0, 60, 60, false, "around"},
        {40, 20, 60, 40, true, "over the right side"},
        {0, 20, 20, 40, true, "over the left side"},
        {20, 0, 40, 20, true, "over the top"},
        {20, 40, 40, 60, true, "over the bottom"},
        {-20, -20, -10, -10, false, "outside with negative coordinates"},
    };
    for (const Case& c : cases) {
        // p1 top-left, p2 top-right, p3 bottom-right, p4 bottom-left.
        EXPECT_EQ(z.RectangleCrossesOutline(pack(c.x0, c.y0), pack(c.x1, c.y0), pack(c.x1, c.y1), pack(c.x0, c.y1)),
                  c.crosses)
            << c.what;
    }
}

TEST(ZoneTest, DynamicZoneFollowsItsCircle) {
    KST_DynamicZOI d(0);
    EXPECT_EQ(d.Kind(), kZoneDynamic);
    EXPECT_FALSE(d.ContainsPoint(1, 1));
    d.AddShape(CircleShape(1, 1, 100));
    KST_Shape* c = d.ShapeAt(0);
    // Changes the shape directly, so the zone's stored outline stays behind at (1, 1). The hit at
    // (300, 200) therefore has to come from the circle's present position.
    c->x = 300;
    c->y = 200;
    c->Recompute(); // moved by the tracker without an outline rebuild
    EXPECT_TRUE(d.ContainsPoint(300, 200));
    EXPECT_FALSE(d.ContainsPoint(1, 150));
    // With the grouped flag set, the moved circle no longer answers for the zone at this point.
    d.grouped = true;
    EXPECT_FALSE(d.ContainsPoint(300, 200));
}

TEST(ZoneTest, RescaleRebuildsAndClearsSelection) {
    KST_BasicZOI z(0);
    z.AddShape(RectShape(50, 50, 10, 10));
    z.ShapeAt(0)->selected = true;
    // Positions and sizes both double, so the box 40..60 becomes 80..120: 115 is now inside and 50
    // is not.
    z.Rescale(2.0f, 2.0f);
    EXPECT_TRUE(z.ContainsPoint(115, 115));
    EXPECT_FALSE(z.ContainsPoint(50, 50));
    EXPECT_FALSE(z.ShapeAt(0)->selected);
}

TEST(ZoneTest, ColoursAreNeverPureBlack) {
    KST_BasicZOI z(0);
    EXPECT_EQ(z.OutlineColor(), ZoneColor::FromRgb(0, 255, 0));
    EXPECT_EQ(z.FillColor(), ZoneColor::FromRgb(128, 255, 128));
    z.SetOutlineColor(ZoneColor::FromRgb(0, 0, 0));
    z.SetFillColor(ZoneColor::FromRgb(0, 0, 0));
    // A colour with all three channels at 0 is stored with red raised to 1; the setter changes it
    // rather than refusing it.
    EXPECT_EQ(z.OutlineColor(), ZoneColor::FromRgb(1, 0, 0));
    EXPECT_EQ(z.FillColor(), ZoneColor::FromRgb(1, 0, 0));
    // The layer value holds alpha in the top byte, followed by red, green and blue.
    EXPECT_EQ(ZoneColor::FromRgb(0x12, 0x34, 0x56, 0xFF).ToLayerValue(), 0xFF123456u);
}

TEST(ArenaTest, DefaultsAndPropagation) {
    KST_Arena a(2, "Arena");
    EXPECT_EQ(a.Kind(), kZoneArena);
    EXPECT_EQ(a.name, "Arena");
    EXPECT_EQ(a.LineWidth(), 3);
    EXPECT_EQ(a.OutlineColor(), ZoneColor::FromRgb(255, 0, 0));
    EXPECT_GT(a.FillColor().g, 0); // lightened red
    EXPECT_EQ(a.FillColor().r, 255);
    EXPECT_FALSE(a.HasZoneShapes());

    auto zone = std::make_unique<KST_BasicZOI>(2);
    zone->AddShape(RectShape(50, 50, 10, 10));
    ASSERT_TRUE(a.AddZone(std::move(zone)));
    a.AddShape(RectShape(100, 100, 90, 90));
    EXPECT_TRUE(a.HasZoneShapes());
    // The line width is passed on to the zones and leaves the arena's own at 3, unlike the handle
    // margin, which reaches the shapes of both.
    a.SetLineWidth(5);
    EXPECT_EQ(a.LineWidth(), 3);
    EXPECT_EQ(a.ZoneAt(0)->LineWidth(), 5);
    a.SetHandleMargin(6);
    EXPECT_EQ(a.ShapeAt(0)->handleMargin, 6);
    EXPECT_EQ(a.ZoneAt(0)->ShapeAt(0)->handleMargin, 6);

    a.selected = true;
    a.ShapeAt(0)->selected = true;
    a.ZoneAt(0)->selected = true;
    a.ZoneAt(0)->ShapeAt(0)->selected = true;
    a.ClearSelection();
    // The OR makes one flag left set enough to fail, so all four levels must have been cleared.
    EXPECT_FALSE(a.selected || a.ShapeAt(0)->selected || a.ZoneAt(0)->selected || a.ZoneAt(0)->ShapeAt(0)->selected);

    a.Rescale(0.5f, 0.5f);
    // Halving turns the zone's box 40..60 into 20..30, which shows that the arena rescales its
    // zones as well.
    EXPECT_TRUE(a.ZoneAt(0)->ContainsPoint(25, 25));
    EXPECT_FALSE(a.ZoneAt(0)->ContainsPoint(50, 50));

    // Indexes past the end or negative must leave the list alone, as must index 0 once the list is
    // empty.
    a.DeleteZone(3);  // ignored
    a.DeleteZone(-1);
    EXPECT_EQ(a.ZoneCount(), 1);
    a.DeleteZone(0);
    EXPECT_EQ(a.ZoneCount(), 0);
    a.DeleteZone(0);  // empty list: nothing
    for (int k = 0; k < KST_Arena::kMaxZones; ++k)
        ASSERT_TRUE(a.AddZone(std::make_unique<KST_BasicZOI>(2)));
    EXPECT_FALSE(a.AddZone(std::make_unique<KST_BasicZOI>(2)));
    a.DeleteAllZones();
    EXPECT_EQ(a.ZoneCount(), 0);
}

TEST(ArenaTest, ShapeLimit) {
    KST_BasicZOI z(0);
    for (int k = 0; k < KST_BasicZOI::kMaxShapes; ++k)
        ASSERT_TRUE(z.AddShape(RectShape(static_cast<float>(10 + k), 10, 2, 2)));
    // A refused shape leaves the count at the limit.
    EXPECT_FALSE(z.AddShape(RectShape(10, 10, 2, 2)));
    EXPECT_EQ(z.ShapeCount(), KST_BasicZOI::kMaxShapes);
}

TEST(ArenaTest, PickZoneColorGivesDistinctColours) {
    for (bool light : {false, true}) {
        // A fixed seed makes the drawn colours, and so the result, the same on each run.
        platform::SeedRand15(1);
        KST_Arena a(0, "Arena");
        for (int k = 0; k < KST_Arena::kMaxZones; ++k) {
            a.AddZone(std::make_unique<KST_BasicZOI>(0));
            a.PickZoneColor(*a.ZoneAt(k), light);
        }
        for (int i = 0; i < a.ZoneCount(); ++i) {
            const ZoneColor& ci = a.ZoneAt(i)->OutlineColor();
            EXPECT_EQ(ci.a, 255);
            EXPECT_FALSE(ci.r == 0 && ci.g == 0 && ci.b == 0);
            if (light) {
                EXPECT_GE(ci.r, 60);
                EXPECT_GE(ci.g, 60);
                EXPECT_GE(ci.b, 60);
            }
            for (int j = 0; j < i; ++j) {
                const ZoneColor& cj = a.ZoneAt(j)->OutlineColor();
                // Two colours are too close when no channel differs by more than 5: (10, 10, 10)
                // and (15, 12, 8) would fail, while a 16 in one channel would pass.
                EXPECT_FALSE(std::abs(ci.r - cj.r) <= 5 && std::abs(ci.g - cj.g) <= 5 && std::abs(ci.b - cj.b) <= 5)
                    << i << " vs " << j;
            }
        }
    }
    // A drawn colour equal to an existing zone's is drawn again: the same seed would repeat zone 0's
    // colour for zone 1 if the check were missing.
    KST_Arena a(0, "Arena");
    a.AddZone(std::make_unique<KST_BasicZOI>(0));
    a.AddZone(std::make_unique<KST_BasicZOI>(0));
    platform::SeedRand15(7);
    a.PickZoneColor(*a.ZoneAt(0), false);
    platform::SeedRand15(7);
    a.PickZoneColor(*a.ZoneAt(1), false);
    EXPECT_NE(a.ZoneAt(0)->OutlineColor(), a.ZoneAt(1)->OutlineColor());
}

TEST(ZoneColorTest, LightenRaisesLuminanceAndKeepsHue) {
    // Pure red (luminance 120) becomes a lighter red: hue and saturation kept.
    const ZoneColor l = LightenZoneColor(ZoneColor::FromRgb(255, 0, 0));
    // Luminance 120 x 1.5 is 180 of 240. At full saturation that leaves red at its top and raises
    // green and blue equally to about half, which keeps the hue.
    EXPECT_EQ(l.r, 255);
    EXPECT_EQ(l.g, l.b);
    EXPECT_GT(l.g, 100);
    // Grey 100 has luminance 94 -> 141 (x1.5), which is 149 in 0..255.
    const ZoneColor g = LightenZoneColor(ZoneColor::FromRgb(100, 100, 100));
    // 141 x 255 / 240 is 149.8, and the fraction is dropped.
    EXPECT_EQ(g.r, 149);
    EXPECT_EQ(g.g, 149);
    // White stays white.
    EXPECT_EQ(LightenZoneColor(ZoneColor::FromRgb(255, 255, 255)), ZoneColor::FromRgb(255, 255, 255));
}

} // namespace
} // namespace kst
