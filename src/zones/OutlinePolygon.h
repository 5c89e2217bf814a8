#pragma once
#include <vector>

namespace kst {

// Truncates toward zero into a range where pixel arithmetic cannot overflow; outlines from a damaged
// file may hold any double.
inline int ToPixel(double v) {
    constexpr double kLimit = 1.0e7;
    if (!(v > -kLimit))
        return v != v ? 0 : -static_cast<int>(kLimit);
    if (v > kLimit)
        return static_cast<int>(kLimit);
    return static_cast<int>(v);
}

struct PointD {
    double x = 0.0;
    double y = 0.0;
};

// One closed contour of an outline; the closing edge from the last vertex to the first is implied.
struct OutlineContour {
    bool hole = false;
    std::vector<PointD> vertices;
};

// An outline as contours flagged outer or hole, vertices in frame pixels. A shape's outline has one
// outer contour; a zone's combined outline is whatever the clipping produced.
struct OutlinePolygon {
    std::vector<OutlineContour> contours;
    bool Empty() const { return contours.empty(); }
};

// Combining operations, as stored with each shape.
enum class ClipOperation : int { Difference = 0, Intersection = 1, ExclusiveOr = 2, Union = 3 };

// True for 0..3, the stored operation codes.
inline bool IsValidClipOperation(int op) { return op >= 0 && op <= 3; }

// subject (op) clip, both read with the even-odd rule. The result's contours carry hole flags. Only
// this function talks to the clipping library.
OutlinePolygon ClipPolygons(ClipOperation op, const OutlinePolygon& subject, const OutlinePolygon& clip);

// Crossing-number test in integers: vertices truncated, half-open rule y1 <= y < y2, closing edge
// included, crossing x by integer division truncating toward zero.
bool ContourContainsPoint(const OutlineContour& contour, int x, int y);
// The same rule in float arithmetic (the view's grouped selection test).
bool ContourContainsPointF(const OutlineContour& contour, float x, float y);

// Whether P->Q crosses A->B (both closed). Parallel segments, collinear ones included, do not cross.
bool SegmentsCross(float px, float py, float qx, float qy, float ax, float ay, float bx, float by);

// Grab test: (x, y) within 3 pixels of the edge (x1, y1)-(x2, y2), ends already whole pixels.
bool IsNearEdge(int x1, int y1, int x2, int y2, int x, int y);

} // namespace kst
