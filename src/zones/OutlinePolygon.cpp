/*
 * Combines zone outlines with the Clipper library and answers geometric hit tests. ClipPolygons
 * scales both inputs to integers, runs the operation, and flattens the resulting tree back into
 * contours in pixels; when a step fails it returns an empty outline. The tests for points,
 * segments and edges stand apart from it and keep no state.
 */
#include "zones/OutlinePolygon.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "foundation/MorvLog.h"

#include <clipper.hpp>

namespace kst {
namespace {

// Frame pixels to the clipper's integers: 1/1024 pixel keeps outlines exact enough for whole-pixel
// rasterising and far from the library's coordinate limit.
constexpr double kClipScale = 1024.0;
// In pixels, before scaling: the largest value becomes about 1.02e12, which needs a 64-bit
// integer.
constexpr double kMaxCoordinate = 1.0e9;

// Contours with fewer than three vertices are skipped without failing. One bad vertex in the
// others makes the whole call return false, and the clipper may by then hold part of the polygon.
bool AddContours(ClipperLib::Clipper& clipper, const OutlinePolygon& polygon, ClipperLib::PolyType type) {
    for (const OutlineContour& contour : polygon.contours) {
        if (contour.vertices.size() < 3)
            continue;
        ClipperLib::Path path;
        path.reserve(contour.vertices.size());
        for (const PointD& p : contour.vertices) {
            // Checked before rounding, because llround has no defined result for a NaN, an
            // infinity or a value too large for its type. A coordinate of 1.5 becomes 1536.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxCoordinate ||
                std::fabs(p.y) > kMaxCoordinate)
                return false;
            path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * kClipScale)),
                              static_cast<ClipperLib::cInt>(std::llround(p.y * kClipScale)));
        }
        clipper.AddPath(path, type, true);
    }
    return true;
}

// Walks the tree depth first, so a contour is stored before those nested in it. Children of an
// outer contour are holes, and children of a hole are outer contours again. The root has no
// contour of its own, which is why the work starts at its children.
void CollectContours(const ClipperLib::PolyNode& node, OutlinePolygon& out) {
    for (const ClipperLib::PolyNode* child : node.Childs) {
        if (child->Contour.size() >= 3) {
            OutlineContour contour;
            contour.hole = child->IsHole();
            contour.vertices.reserve(child->Contour.size());
            for (const ClipperLib::IntPoint& p : child->Contour)
                contour.vertices.push_back({static_cast<double>(p.X) / kClipScale, static_cast<double>(p.Y) / kClipScale});
            out.contours.push_back(std::move(contour));
        }
        // Outside the size test, so contours nested in a skipped one are still collected.
        CollectContours(*child, out);
    }
}

ClipperLib::ClipType ToClipType(ClipOperation op) {
    switch (op) {
    case ClipOperation::Difference: return ClipperLib::ctDifference;
    case ClipOperation::Intersection: return ClipperLib::ctIntersection;
    case ClipOperation::ExclusiveOr: return ClipperLib::ctXor;
    case ClipOperation::Union: break;
    }
    return ClipperLib::ctUnion;
}

} // namespace

// The hole flags of the inputs are not consulted. Under the even-odd rule nesting decides: a
// contour inside another of the same polygon cuts a hole whatever its direction, and where two of
// them overlap the common area is empty. The flags in the result come from the tree.
OutlinePolygon ClipPolygons(ClipOperation op, const OutlinePolygon& subject, const OutlinePolygon& clip) {
    OutlinePolygon result;
    try {
        ClipperLib::Clipper clipper;
        if (!AddContours(clipper, subject, ClipperLib::ptSubject) || !AddContours(clipper, clip, ClipperLib::ptClip)) {
            KST_LOG(0, "C408", "Zone outline has a vertex out of range; the outline is left empty.");
            return result;
        }
        ClipperLib::PolyTree tree;
        if (!clipper.Execute(ToClipType(op), tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
            return result;
        CollectContours(tree, result);
    } catch (const std::exception& e) {
        KST_LOG(0, "C409", "Polygon clipping failed: %s", e.what());
        // An exception during collection can leave some contours behind; a partial outline must
        // not be returned.
        result.contours.clear();
    }
    return result;
}

// Counts the edges that cross row y to the right of x; an odd number means inside. In a square
// from 0 to 10, the point (0, 5) has only the edge at 10 to its right and is inside, while (10, 5)
// has none and is outside.
bool ContourContainsPoint(const OutlineContour& contour, int x, int y) {
    const std::size_t n = contour.vertices.size();
    if (n < 3)
        return false;
    bool inside = false;
    for (std::size_t k = 0, j = n - 1; k < n; j = k++) {
        const int64_t xj = ToPixel(contour.vertices[j].x);
        const int64_t yj = ToPixel(contour.vertices[j].y);
        const int64_t xk = ToPixel(contour.vertices[k].x);
        const int64_t yk = ToPixel(contour.vertices[k].y);
        // Half open, so a vertex shared by two edges is not counted twice as the outline passes
        // through the row. A horizontal edge never passes this test, which keeps the division
        // below from dividing by zero.
        if ((yj <= y && y < yk) || (yk <= y && y < yj)) {
            const int64_t cross = xj + (static_cast<int64_t>(y) - yj) * (xk - xj) / (yk - yj);
            if (x < cross)
                inside = !inside;
        }
    }
    return inside;
}

// The same crossing count on unrounded vertices, for positions finer than a pixel.
bool ContourContainsPointF(const OutlineContour& contour, float x, float y) {
    const std::size_t n = contour.vertices.size();
    if (n < 3)
        return false;
    bool inside = false;
    for (std::size_t k = 0, j = n - 1; k < n; j = k++) {
        const auto xj = static_cast<float>(contour.vertices[j].x);
        const auto yj = static_cast<float>(contour.vertices[j].y);
        const auto xk = static_cast<float>(contour.vertices[k].x);
        const auto yk = static_cast<float>(contour.vertices[k].y);
        if ((yj <= y && y < yk) || (yk <= y && y < yj)) {
            if (x < xj + (y - yj) * (xk - xj) / (yk - yj))
                inside = !inside;
        }
    }
    return inside;
}

// Solves for the position of the meeting point along each segment, t on p-q and u on a-b, and
// needs both within 0 to 1, so touching ends count. For (0,0)-(4,0) and (2,-2)-(2,2), d is 16 and
// both come out as 0.5. Parallel segments give d = 0 and report no crossing, even when they
// overlap.
bool SegmentsCross(float px, float py, float qx, float qy, float ax, float ay, float bx, float by) {
    const float d = (by - ay) * (qx - px) - (bx - ax) * (qy - py);
    if (std::fabs(d) <= 0.0f)
        return false;
    const float t = ((ax - px) * (by - ay) - (ay - py) * (bx - ax)) / d;
    const float u = ((px - ax) * (qy - py) - (py - ay) * (qx - px)) / -d;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

bool IsNearEdge(int x1, int y1, int x2, int y2, int x, int y) {
    constexpr int kTolerance = 3;
    if (x1 != x2 && y1 != y2) {
        const float s = static_cast<float>(y1 - y2) / static_cast<float>(x1 - x2);
        // The line's height at column x. The tolerance is measured vertically, not at right angles
        // to the edge: for (0,0)-(10,10), the point (5,8) is near and (5,9) is not.
        const float yHat = static_cast<float>(y2) - static_cast<float>(x2) * s + static_cast<float>(x) * s;
        if (std::fabs(yHat - static_cast<float>(y)) > kTolerance)
            return false;
        // Here the ends are excluded, while an edge listed from larger to smaller y includes them.
        // The level and upright cases below follow the same pattern, so the order of the end
        // points matters.
        if (y1 < y2)
            return static_cast<float>(y1) < yHat && yHat < static_cast<float>(y2);
        return static_cast<float>(y2) <= yHat && yHat <= static_cast<float>(y1);
    }
    if (x1 != x2) {
        if (std::abs(y - y2) > kTolerance)
            return false;
        return x1 < x2 ? (x1 < x && x < x2) : (x2 <= x && x <= x1);
    }
    if (y1 != y2) {
        if (std::abs(x - x2) > kTolerance)
            return false;
        return y1 < y2 ? (y1 < y && y < y2) : (y2 <= y && y <= y1);
    }
    // Both ends coincide: an edge without length is near nothing.
    return false;
}

} // namespace kst
