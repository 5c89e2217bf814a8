#include "zones/Shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

namespace kst {
namespace {

TEST(Matrix3x3Test, RowVectorConventionAppliesLeftFactorFirst) {
    // Scale then translate: (1, 2) -> (2, 6) -> (12, 26). The other order would give (22, 66).
    const Matrix3x3 m = Matrix3x3::Multiply(Matrix3x3::Scale(2, 3), Matrix3x3::Translation(10, 20));
    const Vec3f p = Matrix3x3::Transform(m, {1, 2, 1});
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 26.0f);
    EXPECT_FLOAT_EQ(p.w, 1.0f);
    // A quarter turn takes the x axis to the y axis (y pointing down the frame).
    const Vec3f r = Matrix3x3::Transform(Matrix3x3::Rotation(static_cast<float>(M_PI / 2)), {1, 0, 1});
    EXPECT_NEAR(r.x, 0.0f, 1e-6);
    EXPECT_NEAR(r.y, 1.0f, 1e-6);
    // w = 0 is a direction: translation does not move it.
    const Vec3f d = Matrix3x3::Transform(Matrix3x3::Translation(5, 5), {1, 1, 0});
    EXPECT_FLOAT_EQ(d.x, 1.0f);
    EXPECT_FLOAT_EQ(d.y, 1.0f);
}

TEST(ShapeTest, CircleOutlineAndHandles) {
    const KST_CircleShape c(0, 50.0f, 60.0f, 20.0f, 20.0f, 0.0f, 3);
    ASSERT_EQ(c.VertexCount(), 32);
    const auto& v = c.Contour().vertices;
    EXPECT_NEAR(v[0].x, 70.0, 1e-4);
    EXPECT_NEAR(v[0].y, 60.0, 1e-4);
    EXPECT_NEAR(v[8].x, 50.0, 1e-4);
    EXPECT_NEAR(v[8].y, 80.0, 1e-4);
    EXPECT_FALSE(c.Contour().hole);
    EXPECT_EQ(c.operation, 3);
    // Handles: the box grown by the margin of 4, from the top-left corner clockwise.
    const float expected[8][2] = {{26, 36}, {50, 36}, {74, 36}, {74, 60}, {74, 84}, {50, 84}, {26, 84}, {26, 60}};
    for (int h = 0; h < 8; ++h) {
        EXPECT_NEAR(c.Handles()[h].x, expected[h][0], 1e-4) << h;
        EXPECT_NEAR(c.Handles()[h].y, expected[h][1], 1e-4) << h;
    }
    EXPECT_STREQ(c.GetTypeName(), "Circle");
}

TEST(ShapeTest, RectangleOutlineOrderAndRotation) {
    const KST_RectangleShape r(0, 100.0f, 100.0f, 10.0f, 5.0f, 0.0f, 3);
    const double expected[4][2] = {{110, 105}, {90, 105}, {90, 95}, {110, 95}};
    ASSERT_EQ(r.VertexCount(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(r.Contour().vertices[k].x, expected[k][0]);
        EXPECT_DOUBLE_EQ(r.Contour().vertices[k].y, expected[k][1]);
    }
    // Turned a quarter: the long side is vertical; handle 0 turns with the shape.
    const KST_RectangleShape t(0, 100.0f, 100.0f, 10.0f, 5.0f, static_cast<float>(M_PI / 2), 3);
    EXPECT_NEAR(t.Contour().vertices[0].x, 95.0, 1e-4);
    EXPECT_NEAR(t.Contour().vertices[0].y, 110.0, 1e-4);
    EXPECT_NEAR(t.Handles()[0].x, 109.0, 1e-4); // (-14, -9) turned by 90 degrees is (9, -14)
    EXPECT_NEAR(t.Handles()[0].y, 86.0, 1e-4);
}

TEST(ShapeTest, EllipseAspectFollowsRecomputeButCircleKeepsItsOwn) {
    KST_EllipseShape e(0, 0, 0, 10, 5, 0, 3);
    EXPECT_FLOAT_EQ(e.Aspect(), 0.5f);
    e.halfHeight = 20;
    e.Recompute();
    EXPECT_FLOAT_EQ(e.Aspect(), 2.0f);
    const KST_EllipseShape flat(0, 0, 0, 0, 5, 0, 3);
    EXPECT_FLOAT_EQ(flat.Aspect(), 1.0f);
    KST_CircleShape c(0, 0, 0, 10, 10, 0, 3);
    c.halfHeight = 30;
    c.Recompute();
    EXPECT_FLOAT_EQ(c.Aspect(), 1.0f);
}

TEST(ShapeTest, RescaleKeepsEverySizeAtLeastOne) {
    KST_RectangleShape r(0, 100, 50, 0.5f, 8, 0, 3);
    r.Rescale(1, 1);
    EXPECT_FLOAT_EQ(r.halfWidth, 1.0f);
    r.Rescale(0.001f, 0.001f);
    EXPECT_FLOAT_EQ(r.x, 1.0f);
    EXPECT_FLOAT_EQ(r.y, 1.0f);
    EXPECT_FLOAT_EQ(r.halfWidth, 1.0f);
    EXPECT_FLOAT_EQ(r.halfHeight, 1.0f);
    EXPECT_DOUBLE_EQ(r.Contour().vertices[0].x, 2.0); // the outline followed
    r.Rescale(2, 3);
    EXPECT_FLOAT_EQ(r.x, 2.0f);
    EXPECT_FLOAT_EQ(r.halfHeight, 3.0f);
}

TEST(ShapeTest, ContainsPointHalfOpenRuleAndClosingEdge) {
    // Rectangle x 90..110, y 95..105.
    const KST_RectangleShape r(0, 100, 100, 10, 5, 0, 3);
    struct Case { int x, y; bool inside; } cases[] = {
        {100, 95, true},   // level with the smaller y of the vertical edges: counts
        {100, 105, false}, // level with the larger y: does not
        {100, 100, true},
        {109, 100, true},  // next to the closing edge (3 -> 0, x = 110)
        {110, 100, false}, {89, 100, false}, {100, 94, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.ContainsPoint(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(ShapeTest, NearOutlineLeavesOutTheClosingEdge) {
    // Edges: 0 (110,105)->1 (90,105) bottom, 1->2 left, 2->3 (90,95)->(110,95) top; 3->0 closing (right).
    const KST_RectangleShape r(0, 100, 100, 10, 5, 0, 3);
    struct Case { int x, y; bool near; } cases[] = {
        {100, 108, true}, {100, 109, false}, // bottom edge, tolerance 3
        {87, 100, true},  {86, 100, false},  // left edge
        {100, 92, true},                     // top edge
        {112, 100, false},                   // right edge is the closing edge
        {100, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.IsNearOutline(c.x, c.y), c.near) << c.x << "," << c.y;
    // A slanted edge: the freehand triangle's first edge from (0, 0) to (40, 20).
    KST_FreehandShape f(0, 0, 3);
    for (auto [x, y] : {std::pair{0.f, 0.f}, {40.f, 20.f}, {0.f, 40.f}})
        f.AddPoint(x, y);
    ASSERT_TRUE(f.BuildOutline());
    EXPECT_TRUE(f.IsNearOutline(20, 12));
    EXPECT_FALSE(f.IsNearOutline(20, 14));
}

TEST(ShapeTest, VertexAndHandleHitTolerances) {
    const KST_RectangleShape r(0, 100, 100, 10, 5, 0, 3);
    EXPECT_EQ(r.HitTestVertex(110.0f + 3.9f, 105.0f), 0);
    EXPECT_EQ(r.HitTestVertex(110.0f + 4.0f, 105.0f), -1); // strict
    EXPECT_EQ(r.HitTestVertex(90.0f, 95.0f - 3.0f), 2);
    // Handle 0 at (86, 91), handle 4 at (114, 109).
    EXPECT_EQ(r.HitTestHandle(86 - 4, 91 + 4), 0); // inclusive
    EXPECT_EQ(r.HitTestHandle(86 - 5, 91), -1);
    EXPECT_EQ(r.HitTestHandle(114, 109), 4);
    EXPECT_FALSE(r.IsVertexMoved(111.0f, 106.0f, 0));
    EXPECT_TRUE(r.IsVertexMoved(111.5f, 105.0f, 0));
    EXPECT_FALSE(r.IsVertexMoved(0, 0, 9)); // bad index
}

TEST(ShapeTest, CanMoveToOnlyBackTowardTheInside) {
    // Box half sizes 14 x 9 with the margin; frame 200 x 150.
    KST_RectangleShape r(0, 100, 100, 10, 5, 0, 3);
    EXPECT_TRUE(r.CanMoveTo(120, 80, 200, 150));
    r.x = 190; // over the right border
    r.Recompute();
    EXPECT_TRUE(r.CanMoveTo(189, 100, 200, 150));
    EXPECT_FALSE(r.CanMoveTo(191, 100, 200, 150));
    r.x = 5; // over the left border
    r.Recompute();
    EXPECT_TRUE(r.CanMoveTo(6, 100, 200, 150));
    EXPECT_FALSE(r.CanMoveTo(4, 100, 200, 150));
    r.x = 100;
    r.y = 145; // over the bottom
    r.Recompute();
    EXPECT_TRUE(r.CanMoveTo(100, 144, 200, 150));
    EXPECT_FALSE(r.CanMoveTo(100, 146, 200, 150));
}

TEST(ShapeTest, TypeNames) {
    EXPECT_STREQ(ShapeTypeName(0), "Circle");
    EXPECT_STREQ(ShapeTypeName(1), "Ellipse");
    EXPECT_STREQ(ShapeTypeName(2), "Rectangle");
    EXPECT_STREQ(ShapeTypeName(3), "Polygon");
    EXPECT_STREQ(ShapeTypeName(5), "N/A");
    EXPECT_STREQ(ShapeTypeName(-1), "N/A");
}

TEST(SegmentCrossingTest, Cases) {
    struct Case { float px, py, qx, qy, ax, ay, bx, by; bool cross; const char* what; } cases[] = {
        {0, 0, 10, 10, 0, 10, 10, 0, true, "an X"},
        {0, 0, 10, 0, 5, 0, 5, 5, true, "touching at an end"},
        {0, 0, 10, 0, 5, 1, 5, 5, false, "short of the segment"},
        {0, 0, 10, 0, 0, 5, 10, 5, false, "parallel"},
        {0, 0, 10, 0, 5, 0, 15, 0, false, "collinear overlap"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentsCross(c.px, c.py, c.qx, c.qy, c.ax, c.ay, c.bx, c.by), c.cross) << c.what;
}

std::unique_ptr<KST_FreehandShape> Drawn(std::initializer_list<std::pair<float, float>> pts) {
    auto f = std::make_unique<KST_FreehandShape>(0, 0.0f, 3);
    for (auto [x, y] : pts)
        f->AddPoint(x, y);
    return f;
}

TEST(FreehandShapeTest, NewSegmentIntersects) {
    // Two fixed points plus the trailing point: nothing to cross.
    EXPECT_FALSE(Drawn({{0, 0}, {10, 0}, {10, 0}})->NewSegmentIntersects(5, -5));
    // Zigzag whose new segment from (10, 10) to (5, -5) crosses the first segment (0,0)-(10,0).
    EXPECT_TRUE(Drawn({{0, 0}, {10, 0}, {10, 10}, {10, 10}})->NewSegmentIntersects(5, -5));
    EXPECT_FALSE(Drawn({{0, 0}, {10, 0}, {10, 10}, {10, 10}})->NewSegmentIntersects(0, 10));
    // The new segment (20,5)-(5,5) is parallel to the first fixed segment; the scan goes on and
    // finds the crossing with the second one.
    EXPECT_TRUE(Drawn({{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 5}, {20, 5}})->NewSegmentIntersects(5, 5));
    // Collinear with an earlier segment: no crossing reported.
    EXPECT_FALSE(Drawn({{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 10}})->NewSegmentIntersects(30, 10));
}

TEST(FreehandShapeTest, ClosingSegmentIntersects) {
    // A bow tie: closing (10, 10) -> (0, 0) crosses (10, 0) -> (0, 10).
    EXPECT_TRUE(Drawn({{0, 0}, {10, 0}, {0, 10}, {10, 10}, {10, 10}})->ClosingSegmentIntersects());
    EXPECT_FALSE(Drawn({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}})->ClosingSegmentIntersects());
    // The vertical closing segment (0,30)-(0,0) is parallel to the first tested segment (5,0)-(5,10);
    // the scan goes on and finds the crossing with (5,10)-(-5,15).
    EXPECT_TRUE(Drawn({{0, 0}, {5, 0}, {5, 10}, {-5, 15}, {0, 30}, {0, 30}})->ClosingSegmentIntersects());
}

TEST(FreehandShapeTest, BuildNormalisesPointsAndRefusesDegeneratePolygons) {
    auto f = Drawn({{10, 20}, {50, 20}, {50, 60}, {10, 60}});
    ASSERT_TRUE(f->BuildOutline());
    EXPECT_FLOAT_EQ(f->x, 30.0f);
    EXPECT_FLOAT_EQ(f->y, 40.0f);
    EXPECT_FLOAT_EQ(f->halfWidth, 20.0f);
    EXPECT_FLOAT_EQ(f->halfHeight, 20.0f);
    EXPECT_FLOAT_EQ(f->Points()[0].x, -1.0f);
    EXPECT_FLOAT_EQ(f->Points()[2].y, 1.0f);
    ASSERT_EQ(f->VertexCount(), 4);
    EXPECT_NEAR(f->Contour().vertices[1].x, 50.0, 1e-4);
    EXPECT_NEAR(f->Contour().vertices[1].y, 20.0, 1e-4);
    EXPECT_TRUE(f->ContainsPoint(30, 40));

    struct Bad { std::initializer_list<std::pair<float, float>> pts; const char* what; };
    for (const Bad& b : {Bad{{{0, 0}, {10, 10}}, "two points"}, Bad{{{5, 0}, {5, 10}, {5, 30}}, "vertical line"},
                         Bad{{{0, 7}, {10, 7}, {4, 7}, {30, 7}}, "horizontal line"},
                         Bad{{{0, 0}, {10, 10}, {20, 20}}, "slanted line"}}) {
        auto d = std::make_unique<KST_FreehandShape>(0, 0.0f, 3);
        for (auto [x, y] : b.pts)
            d->AddPoint(x, y);
        EXPECT_FALSE(d->BuildOutline()) << b.what;
        EXPECT_EQ(d->VertexCount(), 0) << b.what;
        EXPECT_TRUE(std::isfinite(d->x)) << b.what;
    }
}

TEST(FreehandShapeTest, MoveVertexRefitsAndRefusesCollapse) {
    auto f = Drawn({{10, 10}, {30, 10}, {30, 30}});
    ASSERT_TRUE(f->BuildOutline());
    ASSERT_TRUE(f->MoveVertex(50, 10, 1));
    EXPECT_FLOAT_EQ(f->halfWidth, 20.0f); // (50 - 10) / 2
    EXPECT_FLOAT_EQ(f->x, 30.0f);
    EXPECT_EQ(f->MinX(), 10);
    EXPECT_EQ(f->MaxX(), 50);
    EXPECT_DOUBLE_EQ(f->Contour().vertices[1].x, 50.0);
    EXPECT_FLOAT_EQ(f->Points()[1].x, 1.0f);
    // Moving the last vertex onto the line of the other two would leave no area: refused.
    const auto before = f->Contour().vertices;
    EXPECT_FALSE(f->MoveVertex(70, 10, 2));
    EXPECT_DOUBLE_EQ(f->Contour().vertices[2].x, before[2].x);
    EXPECT_DOUBLE_EQ(f->Contour().vertices[2].y, before[2].y);
    EXPECT_FLOAT_EQ(f->halfWidth, 20.0f);
    EXPECT_FALSE(f->MoveVertex(0, 0, 3));  // bad index
    EXPECT_FALSE(f->MoveVertex(0, 0, -1));
    float vx = 0, vy = 0;
    EXPECT_TRUE(f->GetVertex(1, vx, vy));
    EXPECT_FLOAT_EQ(vx, 50.0f);
    EXPECT_FALSE(f->GetVertex(3, vx, vy));
}

TEST(FreehandShapeTest, VertexEdgesIntersectIncludesTheClosingEdge) {
    // Square 0 (0,0) 1 (20,0) 2 (20,20) 3 (0,20).
    auto f = Drawn({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
    ASSERT_TRUE(f->BuildOutline());
    EXPECT_FALSE(f->VertexEdgesIntersect(2));
    // Vertex 2 dragged across to the left: edge (2,3) is fine but edge (1,2) now crosses the closing edge (3,0).
    ASSERT_TRUE(f->MoveVertex(-10, 10, 2));
    EXPECT_TRUE(f->VertexEdgesIntersect(2));
    // Edge (3, 4) = (40,20)-(10,20) is parallel to edge (0, 1), which comes first in the scan, and
    // crosses edge (1, 2) after it.
    auto g = Drawn({{0, 0}, {30, 0}, {30, 30}, {40, 20}, {10, 20}});
    ASSERT_TRUE(g->BuildOutline());
    EXPECT_TRUE(g->VertexEdgesIntersect(3));
    EXPECT_FALSE(g->VertexEdgesIntersect(9));
}


// Settings and session files hand their stored outlines to FreehandFromOutline: a vertex that no
// frame coordinate can be makes no polygon (and is never turned into an integer bound).
TEST(FreehandShapeTest, AStoredOutlineWithAVertexNoFrameHoldsMakesNoPolygon) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Bad { double x, y; const char* what; };
    for (const Bad& b : {Bad{6.8e38, 12, "beyond any int"}, Bad{40, -2.4e29, "far below"}, Bad{-3.0e9, 0, "past -2^31"},
                         Bad{nan, 50, "not a number"}, Bad{40, inf, "infinite"}}) {
        const std::vector<PointD> outline = {{10, 10}, {60, 12}, {b.x, b.y}, {12, 40}};
        EXPECT_EQ(FreehandFromOutline(0, 0.3f, 3, outline), nullptr) << b.what;
    }
    const std::unique_ptr<KST_FreehandShape> good = FreehandFromOutline(0, 0.3f, 3, {{10, 10}, {60, 12}, {40, 50}, {12, 40}});
    ASSERT_NE(good, nullptr);
    ASSERT_EQ(good->VertexCount(), 4);
    const auto& v = good->Contour().vertices;
    EXPECT_TRUE(std::any_of(v.begin(), v.end(), [](const PointD& p) {
        return std::fabs(p.x - 40.0) < 1e-3 && std::fabs(p.y - 50.0) < 1e-3;
    })) << "the rebuilt outline lands on its vertices";
}

} // namespace
} // namespace kst
