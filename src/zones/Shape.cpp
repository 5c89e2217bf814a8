/*
 * Keeps shapes as points in a unit frame and derives their frame-pixel vertices and grab handles
 * from centre, half sizes and angle. After one of those fields changes, Recompute has to run; it
 * hands the unit points to RecomputeFrom, and drawing, hit tests and crossing checks read the
 * stored results. Ellipse, circle and rectangle fix their unit points at construction. A freehand
 * polygon first collects raw frame points, which BuildOutline converts to unit points once; later
 * MoveVertex edits a vertex and works the unit points back out of the vertices.
 */
#include "zones/Shape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zones/RasterDraw.h"

namespace kst {
namespace {

// Start value for the minimum and maximum searches below, which rely on coordinates lying within
// -10000 to 10000.
constexpr int kNoFit = 10000;

float AtLeastOne(float v) { return v < 1.0f ? 1.0f : v; }

} // namespace

const char* ShapeTypeName(int type) {
    switch (type) {
    case kShapeCircle: return "Circle";
    case kShapeEllipse: return "Ellipse";
    case kShapeRectangle: return "Rectangle";
    case kShapeFreehand: return "Polygon";
    default: return "N/A";
    }
}

bool PointsAreCollinear(const std::vector<PointD>& points) {
    if (points.size() < 3)
        return true;
    // Against the point farthest from the first, so a short first edge does not hide the area.
    const PointD& a = points.front();
    std::size_t far = 0;
    double farDist = 0.0;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const double d = std::hypot(points[k].x - a.x, points[k].y - a.y);
        if (d > farDist) {
            farDist = d;
            far = k;
        }
    }
    if (farDist <= 0.0)
        return true;
    const PointD& b = points[far];
    for (const PointD& p : points) {
        // cross / farDist is the distance of p from the line a-b. For (0,0), (10,0), (5,2) the far
        // point is (10,0), cross reaches 20 and the distance is 2, so the points are not
        // collinear.
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (std::fabs(cross) / farDist > 1e-6)
            return false;
    }
    return true;
}

KST_Shape::KST_Shape(int type, int sourceIndex_, float x_, float y_, float halfWidth_, float halfHeight_, float angle_)
    : x(x_), y(y_), angle(angle_), halfWidth(halfWidth_), halfHeight(halfHeight_), sourceIndex(sourceIndex_),
      type_(type) {
    // RecomputeFrom writes to contours.front(), so the contour has to exist from construction on.
    outline.contours.resize(1);
}

const char* KST_Shape::GetTypeName() const { return ShapeTypeName(type_); }

void KST_Shape::RecomputeFrom(const std::vector<Vec3f>& unit) {
    forward_ = Matrix3x3::Multiply(Matrix3x3::Multiply(Matrix3x3::Scale(halfWidth, halfHeight), Matrix3x3::Rotation(angle)),
                                   Matrix3x3::Translation(x, y));
    std::vector<PointD>& vertices = outline.contours.front().vertices;
    vertices.resize(unit.size());
    for (std::size_t k = 0; k < unit.size(); ++k) {
        const Vec3f p = Matrix3x3::Transform(forward_, unit[k]);
        vertices[k] = {p.x, p.y};
    }
    const Matrix3x3 m = Matrix3x3::Multiply(Matrix3x3::Rotation(angle), Matrix3x3::Translation(x, y));
    const auto a = halfWidth + static_cast<float>(handleMargin);
    const auto b = halfHeight + static_cast<float>(handleMargin);
    // Before rotation the handles run clockwise from the top-left corner, corners at even indices;
    // CanMoveTo relies on 0, 2 and 4. The margin is added to the half sizes, not scaled with them:
    // half width 20 and margin 5 put the side handles 25 from the centre.
    const Vec3f local[8] = {{-a, -b, 1}, {0, -b, 1}, {a, -b, 1}, {a, 0, 1}, {a, b, 1}, {0, b, 1}, {-a, b, 1}, {-a, 0, 1}};
    for (int h = 0; h < 8; ++h)
        handles_[h] = Matrix3x3::Transform(m, local[h]);
}

// Centre and half sizes are held at 1 or more, so shrinking cannot collapse the shape: a half
// width of 10 scaled by 0.05 gives 0.5 and is stored as 1.
void KST_Shape::Rescale(float sx, float sy) {
    x = AtLeastOne(x * sx);
    y = AtLeastOne(y * sy);
    halfWidth = AtLeastOne(halfWidth * sx);
    halfHeight = AtLeastOne(halfHeight * sy);
    Recompute();
}

void KST_Shape::DrawOutline(const PixelLayer& layer, int lineWidth, uint32_t colour, bool half) const {
    const std::vector<PointD>& v = Contour().vertices;
    const std::size_t n = v.size();
    if (n < 2)
        return;
    for (std::size_t k = 1; k <= n; ++k) {
        const PointD& a = v[k - 1];
        const PointD& b = v[k % n];
        DrawThickLine(ToPixel(a.x), ToPixel(a.y), ToPixel(b.x), ToPixel(b.y), layer,
                      lineWidth, colour, false, half);
    }
}

void KST_Shape::DrawHandles(const PixelLayer& layer, const ZoneDrawStyle& style, bool half) const {
    for (const Vec3f& h : handles_)
        DrawDot(h.x, h.y, layer, style.handleColor, handleMargin, style.innerDotColor, half);
}

bool KST_Shape::ContainsPoint(int px, int py) const { return ContourContainsPoint(Contour(), px, py); }

bool KST_Shape::IsNearOutline(int px, int py) const {
    const std::vector<PointD>& v = Contour().vertices;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (IsNearEdge(ToPixel(v[i - 1].x), ToPixel(v[i - 1].y), ToPixel(v[i].x), ToPixel(v[i].y), px, py))
            return true;
    }
    return false;
}

int KST_Shape::HitTestVertex(float px, float py) const {
    const std::vector<PointD>& v = Contour().vertices;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (std::fabs(v[i].x - static_cast<double>(px)) < 4.0 && std::fabs(v[i].y - static_cast<double>(py)) < 4.0)
            return static_cast<int>(i);
    }
    return -1;
}

int KST_Shape::HitTestHandle(int px, int py) const {
    for (int h = 0; h < 8; ++h) {
        if (std::abs(py - static_cast<int>(handles_[h].y)) <= 4 && std::abs(px - static_cast<int>(handles_[h].x)) <= 4)
            return h;
    }
    return -1;
}

bool KST_Shape::IsVertexMoved(float px, float py, int i) const {
    const std::vector<PointD>& v = Contour().vertices;
    if (i < 0 || i >= static_cast<int>(v.size()))
        return false;
    // Up to and including 1 pixel per axis counts as unmoved: from (10,10), (11,10) is no move and
    // (11.5,10) is. Being a negation, it reports a NaN position as moved.
    return !(std::fabs(v[i].x - static_cast<double>(px)) <= 1.0 && std::fabs(v[i].y - static_cast<double>(py)) <= 1.0);
}

// Judges a new centre for a box now centred at (cx, cy). A box that would overhang a side may only
// move away from it, so one already outside can be dragged back: with hx 20 and cx 10, nx 12 is
// accepted and nx 8 refused. Sides are tested left, right, top, bottom, and the first one overhung
// decides.
bool CanMoveBox(int nx, int ny, int hx, int hy, float cx, float cy, int frameWidth, int frameHeight) {
    if (nx - hx < 0)
        return static_cast<float>(nx) > cx;
    if (nx + hx >= frameWidth)
        return static_cast<float>(nx) < cx;
    if (ny - hy < 0)
        return static_cast<float>(ny) > cy;
    if (ny + hy >= frameHeight)
        return static_cast<float>(ny) < cy;
    return true;
}

bool KST_Shape::CanMoveTo(int px, int py, int frameWidth, int frameHeight) const {
    // Half the span between opposite handles; at angle 0 that is the half size plus the margin, so
    // the handles count toward the box.
    const auto hx = static_cast<int>((handles_[2].x - handles_[0].x) * 0.5f);
    const auto hy = static_cast<int>((handles_[4].y - handles_[0].y) * 0.5f);
    return CanMoveBox(px, py, hx, hy, x, y, frameWidth, frameHeight);
}

// Tests the two edges meeting at vertex i against the edges that share no end with them, since
// SegmentsCross treats segments as closed and would report neighbours at their common vertex. With
// 5 vertices and i = 0, edge 0-1 meets 2-3 and 3-4, and edge 4-0 meets 1-2 and 2-3. A triangle has
// no such pairs, hence the minimum of 4.
bool KST_Shape::VertexEdgesIntersect(int i) const {
    const std::vector<PointD>& v = Contour().vertices;
    const int n = static_cast<int>(v.size());
    if (i < 0 || i >= n || n < 4)
        return false;
    auto crossesAny = [&](int a, int b) {
        for (int j = 0; j < n; ++j) {
            const int c = (j + n - 1) % n;
            if (c == a || c == b || j == a || j == b)
                continue;
            if (SegmentsCross(static_cast<float>(v[a].x), static_cast<float>(v[a].y), static_cast<float>(v[b].x),
                              static_cast<float>(v[b].y), static_cast<float>(v[c].x), static_cast<float>(v[c].y),
                              static_cast<float>(v[j].x), static_cast<float>(v[j].y)))
                return true;
        }
        return false;
    };
    return crossesAny(i, (i + 1) % n) || crossesAny((i + n - 1) % n, i);
}

// ---------------------------------------------------------------- ellipse and circle

float KST_EllipseShape::AspectOf(float hw, float hh) { return hw > 0.0f ? hh / hw : 1.0f; }

KST_EllipseShape::KST_EllipseShape(int type, int sourceIndex_, float x_, float y_, float hw, float hh, float angle_,
                                   int operation_)
    : KST_Shape(type, sourceIndex_, x_, y_, hw, hh, angle_) {
    constexpr int kVertices = 32;
    // One 32nd of a full turn in radians, so the vertices go round once without repeating the
    // first.
    constexpr float kStep = 0.19634955f;
    unit_.reserve(kVertices);
    float a = 0.0f;
    for (int k = 0; k < kVertices; ++k) {
        unit_.push_back({std::cos(a), std::sin(a), 1.0f});
        a += kStep;
    }
    aspect_ = AspectOf(hw, hh);
    KST_EllipseShape::Recompute();
    operation = operation_;
}

KST_EllipseShape::KST_EllipseShape(int sourceIndex_, float x_, float y_, float hw, float hh, float angle_, int operation_)
    : KST_EllipseShape(kShapeEllipse, sourceIndex_, x_, y_, hw, hh, angle_, operation_) {}

void KST_EllipseShape::Recompute() {
    RecomputeFrom(unit_);
    aspect_ = AspectOf(halfWidth, halfHeight);
}

KST_CircleShape::KST_CircleShape(int sourceIndex_, float x_, float y_, float hw, float hh, float angle_, int operation_)
    : KST_EllipseShape(kShapeCircle, sourceIndex_, x_, y_, hw, hh, angle_, operation_) {}

// Leaves aspect_ as set at construction, whereas the ellipse version refreshes it from the current
// half sizes.
void KST_CircleShape::Recompute() { RecomputeFrom(unit_); }

// ---------------------------------------------------------------- rectangle

KST_RectangleShape::KST_RectangleShape(int type, int sourceIndex_, float angle_)
    : KST_Shape(type, sourceIndex_, 0.0f, 0.0f, 0.0f, 0.0f, angle_) {}

KST_RectangleShape::KST_RectangleShape(int sourceIndex_, float x_, float y_, float hw, float hh, float angle_,
                                       int operation_)
    : KST_Shape(kShapeRectangle, sourceIndex_, x_, y_, hw, hh, angle_) {
    unit_ = {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}};
    KST_RectangleShape::Recompute();
    operation = operation_;
}

void KST_RectangleShape::Recompute() { RecomputeFrom(unit_); }

// ---------------------------------------------------------------- freehand polygon

KST_FreehandShape::KST_FreehandShape(int sourceIndex_, float angle_, int operation_)
    : KST_RectangleShape(kShapeFreehand, sourceIndex_, angle_) {
    operation = operation_;
}

void KST_FreehandShape::Recompute() {
    static const std::vector<Vec3f> kNone;
    // Until BuildOutline succeeds, unit_ holds raw frame points from AddPoint and SetPoint, which
    // must not go through the unit transform; the outline stays without vertices instead.
    RecomputeFrom(built_ ? unit_ : kNone);
}

bool KST_FreehandShape::AddPoint(float px, float py) {
    if (static_cast<int>(unit_.size()) >= kMaxPoints)
        return false;
    unit_.push_back({px, py, 1.0f});
    return true;
}

bool KST_FreehandShape::SetPoint(int i, float px, float py) {
    if (i < 0 || i >= static_cast<int>(unit_.size()))
        return false;
    unit_[i] = {px, py, 1.0f};
    return true;
}

// Normalises the raw points to their bounding box, once. For (10,10), (30,10), (30,50) the half
// sizes are 10 and 20, the centre is (20,30), and (10,10) becomes (-1,-1). On failure the points
// stay raw, so more can be added.
bool KST_FreehandShape::BuildOutline() {
    if (built_ || unit_.size() < 3)
        return false;
    std::vector<PointD> pts;
    pts.reserve(unit_.size());
    for (const Vec3f& p : unit_)
        pts.push_back({p.x, p.y});
    if (PointsAreCollinear(pts))
        return false;
    float minX = kNoFit, minY = kNoFit, maxX = -kNoFit, maxY = -kNoFit;
    for (const Vec3f& p : unit_) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    halfWidth = (maxX - minX) / 2.0f;
    halfHeight = (maxY - minY) / 2.0f;
    if (!(halfWidth > 0.0f) || !(halfHeight > 0.0f))
        return false;
    x = minX + halfWidth;
    y = minY + halfHeight;
    for (Vec3f& p : unit_)
        p = {(p.x - x) / halfWidth, (p.y - y) / halfHeight, 1.0f};
    // Set before Recompute, which would otherwise build an outline with no vertices.
    built_ = true;
    Recompute();
    return true;
}

// Tests the segment from the second-last stored point to (px, py); the last stored point is left
// out. The edge ending at the start point shares that point and is skipped: with 5 points the
// segment starts at point 3 and meets edges 0-1 and 1-2.
bool KST_FreehandShape::NewSegmentIntersects(float px, float py) const {
    const int n = static_cast<int>(unit_.size());
    if (n < 3)
        return false;
    const int last = n - 2;
    const Vec3f& p = unit_[last];
    for (int i = 1; i <= last - 1; ++i) {
        if (SegmentsCross(p.x, p.y, px, py, unit_[i - 1].x, unit_[i - 1].y, unit_[i].x, unit_[i].y))
            return true;
    }
    return false;
}

// Also starts at the second-last point and skips the edges touching either end: with 6 points,
// segment 4-0 is tested against 1-2 and 2-3.
bool KST_FreehandShape::ClosingSegmentIntersects() const {
    const int n = static_cast<int>(unit_.size());
    if (n < 3)
        return false;
    const int last = n - 2;
    const Vec3f& p = unit_[last];
    const Vec3f& q = unit_[0];
    for (int i = 2; i <= last - 1; ++i) {
        if (SegmentsCross(p.x, p.y, q.x, q.y, unit_[i - 1].x, unit_[i - 1].y, unit_[i].x, unit_[i].y))
            return true;
    }
    return false;
}

// Rebuilds box, centre, half sizes and unit points from the current vertices. No member changes
// until the checks have passed, which lets MoveVertex undo a refused move by restoring one vertex.
bool KST_FreehandShape::FindExtremeVertices() {
    const std::vector<PointD>& v = Contour().vertices;
    if (v.size() < 3 || v.size() != unit_.size())
        return false;
    int minX = kNoFit, maxX = -kNoFit, minY = kNoFit, maxY = -kNoFit;
    int minXi = -1, maxXi = -1, minYi = -1, maxYi = -1;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const int vx = ToPixel(v[k].x);
        const int vy = ToPixel(v[k].y);
        const int idx = static_cast<int>(k);
        if (vx < minX) { minX = vx; minXi = idx; }
        if (vx > maxX) { maxX = vx; maxXi = idx; }
        if (vy < minY) { minY = vy; minYi = idx; }
        if (vy > maxY) { maxY = vy; maxYi = idx; }
    }
    // Integer halving, so a box less than 2 pixels wide or high is refused. Bounds 10 to 25 give
    // hw 7 and centre 17; the vertex at 25 gets unit value 8/7, and scaling by the same 7 brings
    // it back to 25.
    const int hw = (maxX - minX) / 2;
    const int hh = (maxY - minY) / 2;
    if (hw <= 0 || hh <= 0)
        return false;
    minX_ = minX; maxX_ = maxX; minY_ = minY; maxY_ = maxY;
    minXIndex_ = minXi; maxXIndex_ = maxXi; minYIndex_ = minYi; maxYIndex_ = maxYi;
    halfWidth = static_cast<float>(hw);
    halfHeight = static_cast<float>(hh);
    x = static_cast<float>(minX + hw);
    y = static_cast<float>(minY + hh);
    for (std::size_t k = 0; k < v.size(); ++k)
        unit_[k] = {static_cast<float>((v[k].x - x) / hw), static_cast<float>((v[k].y - y) / hh), 1.0f};
    return true;
}

// The new position is written first because both checks read the whole vertex list. Crossing edges
// are not tested here; VertexEdgesIntersect does that. handles_ and forward_ keep their values
// until the next Recompute.
bool KST_FreehandShape::MoveVertex(int px, int py, int i) {
    std::vector<PointD>& v = outline.contours.front().vertices;
    if (!built_ || i < 0 || i >= static_cast<int>(v.size()))
        return false;
    const PointD old = v[i];
    v[i] = {static_cast<double>(px), static_cast<double>(py)};
    if (PointsAreCollinear(v) || !FindExtremeVertices()) {
        v[i] = old;
        return false;
    }
    return true;
}

bool KST_FreehandShape::GetVertex(int i, float& vx, float& vy) const {
    const std::vector<PointD>& v = Contour().vertices;
    if (i < 0 || i >= static_cast<int>(v.size()))
        return false;
    vx = static_cast<float>(v[i].x);
    vy = static_cast<float>(v[i].y);
    return true;
}

void KST_FreehandShape::ExtendBounds(int px, int py) {
    minX_ = std::min(minX_, px);
    maxX_ = std::max(maxX_, px);
    minY_ = std::min(minY_, py);
    maxY_ = std::max(maxY_, py);
}

} // namespace kst

namespace kst {

// Takes vertices already turned by angle, turns them back about the centre of their bounding box
// and lets BuildOutline normalise them. The result is null when the list is rejected or encloses
// no area.
std::unique_ptr<KST_FreehandShape> FreehandFromOutline(int sourceIndex, float angle, int operation,
                                                       const std::vector<PointD>& vertices) {
    if (vertices.size() < 3 || vertices.size() > static_cast<size_t>(KST_FreehandShape::kMaxPoints))
        return nullptr;
    // The vertices come from settings and session files: one that no frame coordinate can be (not a
    // number, or beyond what the polygon's integer bounds hold) makes no polygon.
    constexpr double kMaxVertexCoordinate = 1.0e9;
    for (const PointD& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || std::fabs(v.x) > kMaxVertexCoordinate ||
            std::fabs(v.y) > kMaxVertexCoordinate)
            return nullptr;
    auto f = std::make_unique<KST_FreehandShape>(sourceIndex, angle, operation);
    double minX = vertices[0].x, maxX = minX, minY = vertices[0].y, maxY = minY;
    for (const PointD& v : vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        f->ExtendBounds(static_cast<int>(v.x), static_cast<int>(v.y));
    }
    const float cx = static_cast<float>((minX + maxX) / 2.0), cy = static_cast<float>((minY + maxY) / 2.0);
    const Matrix3x3 back = Matrix3x3::Rotation(-angle);
    for (const PointD& v : vertices) {
        const Vec3f d = Matrix3x3::Transform(back, {static_cast<float>(v.x) - cx, static_cast<float>(v.y) - cy, 1.0f});
        f->AddPoint(cx + d.x, cy + d.y);
    }
    if (!f->BuildOutline())
        return nullptr;
    // The turned-back points can have a box centre other than (cx, cy). Recompute rotates about x
    // and y, so that offset must be turned by angle too; for a quarter turn, 3 pixels in x become
    // 3 pixels in y.
    const Vec3f shift = Matrix3x3::Transform(Matrix3x3::Rotation(angle), {f->x - cx, f->y - cy, 1.0f});
    f->x = cx + shift.x;
    f->y = cy + shift.y;
    // BuildOutline placed the vertices around the unshifted centre, so they are derived again.
    f->Recompute();
    return f;
}

} // namespace kst
