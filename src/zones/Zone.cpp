/*
 * Combines a zone's shapes into one outline and answers hit, crossing and move questions about it.
 * A change to the shape list leads to a full rebuild or a single fold, and either one refreshes
 * the centre and the eight handles. The integer bounds are a separate step: ComputeBounds reads
 * the handles, and HasValidBounds and CanMoveBy read the bounds, so it has to run again after the
 * outline changes. In HitTestPoint and IsNearOutline the grouped flag decides whether the shapes
 * are tested one by one or the combined outline as a whole.
 */
#include "zones/Zone.h"

#include <algorithm>
#include <cmath>

namespace kst {
namespace {

constexpr float kFarBound = 10000.0f;

// The cast to int16_t restores the sign: 0xFFFE0005 unpacks to x = 5 here and to y = -2 in
// PackedY.
int16_t PackedX(int32_t p) { return static_cast<int16_t>(static_cast<uint32_t>(p) & 0xFFFFu); }
int16_t PackedY(int32_t p) { return static_cast<int16_t>(static_cast<uint32_t>(p) >> 16); }

int ToInt16Range(double v) { return std::clamp(ToPixel(v), -32768, 32767); }

// Counts the contours containing the point by kind; inside when the outer ones outnumber the holes.
template <typename Contains>
bool InsideByCoverage(const OutlinePolygon& outline, Contains&& contains) {
    int outer = 0;
    int holes = 0;
    for (const OutlineContour& c : outline.contours) {
        if (contains(c))
            ++(c.hole ? holes : outer);
    }
    return outer > holes;
}

// Crossing x (or y) of a whole-pixel edge with the line at `at`, or false when the edge misses it.
bool CrossingAt(int a0, int b0, int a1, int b1, int at, int& crossing) {
    if (b1 == b0)
        return false;
    // Both ends of the edge count, since t may be exactly 0 or 1. The edge (10, 0)-(20, 10) with
    // at = 5 gives t = 0.5 and a crossing of 15.
    const double t = static_cast<double>(at - b0) / static_cast<double>(b1 - b0);
    if (t < 0.0 || t > 1.0)
        return false;
    crossing = static_cast<int16_t>(std::clamp(static_cast<int>((a1 - a0) * t + a0), -32768, 32767));
    return true;
}

} // namespace

KST_BasicZOI::KST_BasicZOI(int kind, int sourceIndex_) : sourceIndex(sourceIndex_), kind_(kind) {}

KST_BasicZOI::KST_BasicZOI(int sourceIndex_) : KST_BasicZOI(kZoneStatic, sourceIndex_) {}

KST_DynamicZOI::KST_DynamicZOI(int sourceIndex_) : KST_BasicZOI(kZoneDynamic, sourceIndex_) {}

void KST_BasicZOI::SetLineWidth(int w) { lineWidth_ = w; }

void KST_BasicZOI::SetHandleMargin(int m) {
    handleMargin_ = m;
    for (auto& s : shapes_)
        s->handleMargin = m;
}

KST_Shape* KST_BasicZOI::ShapeAt(int i) const {
    if (i < 0 || i >= static_cast<int>(shapes_.size()))
        return nullptr;
    return shapes_[i].get();
}

bool KST_BasicZOI::AddShape(std::unique_ptr<KST_Shape> shape) {
    if (!shape || static_cast<int>(shapes_.size()) >= kMaxShapes)
        return false;
    shapes_.push_back(std::move(shape));
    // The shapes fold into the outline one after the other: from the third on, an appended shape is
    // one more clip of the outline built so far. A zone read from a file receives its shapes one
    // by one; rebuilding every fold at every shape made a load quadratic in them.
    if (shapes_.size() <= 2) {
        // The first two shapes have rules of their own in RebuildOutline: a lone shape's operation
        // is ignored, and the second shape is clipped directly against the first.
        RebuildOutline();
    } else {
        FoldShape(*shapes_.back());
        UpdateCentreAndHandles();
    }
    return true;
}

bool KST_BasicZOI::ReplaceShape(int i, std::unique_ptr<KST_Shape> shape) {
    if (!shape || i < 0 || i >= static_cast<int>(shapes_.size()))
        return false;
    // The assignment below destroys the shape that old refers to, so its fields are copied first.
    // Recompute has to follow the new margin, which places the handles, and precede the rebuild,
    // which reads the shape's outline.
    const KST_Shape& old = *shapes_[static_cast<size_t>(i)];
    shape->shapeIndex = old.shapeIndex;
    shape->owner = old.owner;
    shape->handleMargin = old.handleMargin;
    shape->Recompute();
    shapes_[static_cast<size_t>(i)] = std::move(shape);
    RebuildOutline();
    return true;
}

void KST_BasicZOI::RemoveShape(int i) {
    if (i < 0 || i >= static_cast<int>(shapes_.size()))
        return;
    shapes_.erase(shapes_.begin() + i);
    // The shapes behind the removed one move down by one index, so a kept selection could name a
    // different shape.
    selectedShape = -1;
    RebuildOutline();
}

void KST_BasicZOI::RemoveAllShapes() {
    while (!shapes_.empty())
        shapes_.pop_back();
    selectedShape = -1;
    RebuildOutline();
}

// Folds from left to right: shape 0 with shape 1, the result with shape 2 and so on, each step
// using the later shape's operation. Without shapes the outline is emptied but centre and handles
// keep their last values, so readers must test the outline first, as ComputeBounds does.
void KST_BasicZOI::RebuildOutline() {
    outline_.contours.clear();
    if (shapes_.empty())
        return;
    if (shapes_.size() == 1) {
        outline_ = ClipPolygons(ClipOperation::Union, shapes_[0]->outline, OutlinePolygon{});
    } else {
        const int op = shapes_[1]->operation;
        // An invalid code here leaves the outline empty, because it was cleared above; in
        // FoldShape it leaves the outline built so far unchanged.
        if (IsValidClipOperation(op))
            outline_ = ClipPolygons(static_cast<ClipOperation>(op), shapes_[0]->outline, shapes_[1]->outline);
        for (std::size_t i = 2; i < shapes_.size(); ++i)
            FoldShape(*shapes_[i]);
    }
    UpdateCentreAndHandles();
}

void KST_BasicZOI::FoldShape(const KST_Shape& shape) {
    const int op = shape.operation;
    if (!IsValidClipOperation(op))
        return;
    const auto clipOp = static_cast<ClipOperation>(op);
    // For a difference the operand order changes the result: the outline so far comes first, so
    // that the shape is cut out of it.
    if (clipOp == ClipOperation::Difference)
        outline_ = ClipPolygons(clipOp, outline_, shape.outline);
    else
        outline_ = ClipPolygons(clipOp, shape.outline, outline_);
}

void KST_BasicZOI::UpdateCentreAndHandles() {
    if (outline_.contours.empty())
        return;
    float minX = kFarBound, minY = kFarBound, maxX = -kFarBound, maxY = -kFarBound;
    for (const OutlineContour& c : outline_.contours) {
        if (c.hole)
            continue;
        for (const PointD& p : c.vertices) {
            minX = std::min(minX, static_cast<float>(p.x));
            maxX = std::max(maxX, static_cast<float>(p.x));
            minY = std::min(minY, static_cast<float>(p.y));
            maxY = std::max(maxY, static_cast<float>(p.y));
        }
    }
    centreX_ = minX + (maxX - minX) / 2.0f;
    centreY_ = minY + (maxY - minY) / 2.0f;
    // The order runs around the box, corners at even indexes and edge middles at odd ones: a box
    // from (10, 20) to (30, 60) has its centre at (20, 40) and handle 3 at (30, 40).
    handles_ = {Vec3f{minX, minY, 1}, Vec3f{centreX_, minY, 1}, Vec3f{maxX, minY, 1}, Vec3f{maxX, centreY_, 1},
                Vec3f{maxX, maxY, 1}, Vec3f{centreX_, maxY, 1}, Vec3f{minX, maxY, 1}, Vec3f{minX, centreY_, 1}};
}

bool KST_BasicZOI::ContainsPoint(int x, int y) const {
    return InsideByCoverage(outline_, [x, y](const OutlineContour& c) { return ContourContainsPoint(c, x, y); });
}

bool KST_DynamicZOI::ContainsPoint(int x, int y) const {
    if (grouped || shapes_.empty())
        return false;
    return shapes_.front()->ContainsPoint(x, y);
}

// Ungrouped, count is the number of shapes that overlap at the point and firstShape the lowest
// index among them. Grouped, a hit sets count to 1 but leaves firstShape at -1, so a true result
// does not promise a usable index.
bool KST_BasicZOI::HitTestPoint(float x, float y, int& firstShape, int& count) const {
    firstShape = -1;
    count = 0;
    if (!grouped) {
        const int ix = ToPixel(x);
        const int iy = ToPixel(y);
        for (std::size_t i = 0; i < shapes_.size(); ++i) {
            if (shapes_[i]->ContainsPoint(ix, iy)) {
                if (count == 0)
                    firstShape = static_cast<int>(i);
                ++count;
            }
        }
        return count > 0;
    }
    if (InsideByCoverage(outline_, [x, y](const OutlineContour& c) { return ContourContainsPointF(c, x, y); })) {
        count = 1;
        return true;
    }
    return false;
}

bool KST_BasicZOI::IsNearOutline(int x, int y, int& shape) const {
    shape = -1;
    if (!grouped) {
        for (std::size_t i = 0; i < shapes_.size(); ++i) {
            if (shapes_[i]->IsNearOutline(x, y)) {
                shape = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    for (const OutlineContour& c : outline_.contours) {
        // Starting at 1 leaves out the closing edge, as the shape's own test does. A grouped hit
        // returns true with shape still at -1.
        for (std::size_t i = 1; i < c.vertices.size(); ++i) {
            if (IsNearEdge(ToPixel(c.vertices[i - 1].x), ToPixel(c.vertices[i - 1].y), ToPixel(c.vertices[i].x),
                           ToPixel(c.vertices[i].y), x, y))
                return true;
        }
    }
    return false;
}

int KST_BasicZOI::HitTestShapeHandle(int x, int y, int shape) const {
    const KST_Shape* s = ShapeAt(shape);
    if (s == nullptr || !s->selected)
        return -1;
    return s->HitTestHandle(x, y);
}

int KST_BasicZOI::HitTestShapeVertex(float x, float y, int shape) const {
    const KST_Shape* s = ShapeAt(shape);
    if (s == nullptr || s->Type() != kShapeFreehand)
        return -1;
    return s->HitTestVertex(x, y);
}

// Maxima are clipped only at the far border and minima only at 0. In a frame 640 wide, handles
// from -5.5 to 700.2 give minX 0 and maxX 639, while a zone from 700 to 750 gives minX 700 and
// maxX 639, which HasValidBounds rejects.
void KST_BasicZOI::ComputeBounds(int frameWidth, int frameHeight) {
    if (outline_.contours.empty()) {
        bounds_ = ZoneBounds{};
        return;
    }
    float minX = handles_[0].x, maxX = handles_[0].x, minY = handles_[0].y, maxY = handles_[0].y;
    for (const Vec3f& h : handles_) {
        minX = std::min(minX, h.x);
        maxX = std::max(maxX, h.x);
        minY = std::min(minY, h.y);
        maxY = std::max(maxY, h.y);
    }
    bounds_.maxX = maxX > static_cast<float>(frameWidth - 1) ? frameWidth - 1 : ToPixel(std::floor(maxX));
    bounds_.maxY = maxY > static_cast<float>(frameHeight - 1) ? frameHeight - 1 : ToPixel(std::floor(maxY));
    bounds_.minX = minX < 0.0f ? 0 : ToPixel(std::floor(minX));
    bounds_.minY = minY < 0.0f ? 0 : ToPixel(std::floor(minY));
}

bool KST_BasicZOI::HasValidBounds() const {
    return bounds_.maxX > 0 && bounds_.maxY > 0 && bounds_.minX >= 0 && bounds_.minY >= 0 && bounds_.minX < bounds_.maxX &&
           bounds_.minY < bounds_.maxY;
}

// Applies the drag from (x0, y0) to (x1, y1) to the centre of the bounds and leaves the decision
// to CanMoveBox. Halves are whole numbers: bounds 10..21 give hx 5 and cx 15.
bool KST_BasicZOI::CanMoveBy(int x1, int y1, int x0, int y0, int frameWidth, int frameHeight) const {
    int hx = 0, hy = 0;
    if (!outline_.contours.empty()) {
        hx = (bounds_.maxX - bounds_.minX) / 2;
        hy = (bounds_.maxY - bounds_.minY) / 2;
    }
    const int cx = bounds_.minX + hx;
    const int cy = bounds_.minY + hy;
    return CanMoveBox(x1 - x0 + cx, y1 - y0 + cy, hx, hy, static_cast<float>(cx), static_cast<float>(cy), frameWidth,
                      frameHeight);
}

bool KST_BasicZOI::SegmentCrossesOutline(float x1, float y1, float x2, float y2) const {
    if (shapes_.empty() || shapes_.front()->Type() != kShapeFreehand || outline_.contours.empty())
        return false;
    for (const OutlineContour& c : outline_.contours) {
        const std::size_t n = c.vertices.size();
        for (std::size_t i = 0; i < n && n >= 2; ++i) {
            // Vertex 0 is paired with the last one, so the closing edge counts here, unlike in
            // IsNearOutline.
            const PointD& a = c.vertices[i == 0 ? n - 1 : i - 1];
            const PointD& b = c.vertices[i];
            if (SegmentsCross(x1, y1, x2, y2, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                              static_cast<float>(b.y)))
                return true;
        }
    }
    return false;
}

// The height comes from p alone; the y of q is not read. The crossing must lie strictly between
// the ends: for (10, 50) to (30, 50), a vertical edge at x = 20 spanning that height counts, one
// at x = 10 does not.
bool KST_BasicZOI::HorizontalSegmentCrossesOutline(int32_t p, int32_t q) const {
    const int px = PackedX(p), py = PackedY(p), qx = PackedX(q);
    const int lo = std::min(px, qx), hi = std::max(px, qx);
    for (const OutlineContour& c : outline_.contours) {
        const std::size_t n = c.vertices.size();
        for (std::size_t i = 0; i < n && n >= 2; ++i) {
            const PointD& a = c.vertices[i];
            const PointD& b = c.vertices[(i + 1) % n];
            int xc = 0;
            if (CrossingAt(ToInt16Range(a.x), ToInt16Range(a.y), ToInt16Range(b.x), ToInt16Range(b.y), py, xc) && lo < xc &&
                xc < hi)
                return true;
        }
    }
    return false;
}

bool KST_BasicZOI::VerticalSegmentCrossesOutline(int32_t p, int32_t q) const {
    const int px = PackedX(p), py = PackedY(p), qy = PackedY(q);
    const int lo = std::min(py, qy), hi = std::max(py, qy);
    for (const OutlineContour& c : outline_.contours) {
        const std::size_t n = c.vertices.size();
        for (std::size_t i = 0; i < n && n >= 2; ++i) {
            const PointD& a = c.vertices[i];
            const PointD& b = c.vertices[(i + 1) % n];
            int yc = 0;
            if (CrossingAt(ToInt16Range(a.y), ToInt16Range(a.x), ToInt16Range(b.y), ToInt16Range(b.x), px, yc) && lo < yc &&
                yc < hi)
                return true;
        }
    }
    return false;
}

// The corners go around the rectangle, with p1-p2 and p4-p3 as its horizontal sides. Just the four
// sides are tested, so an outline wholly inside the rectangle, or wholly around it, gives false.
bool KST_BasicZOI::RectangleCrossesOutline(int32_t p1, int32_t p2, int32_t p3, int32_t p4) const {
    return HorizontalSegmentCrossesOutline(p1, p2) || HorizontalSegmentCrossesOutline(p4, p3) ||
           VerticalSegmentCrossesOutline(p4, p1) || VerticalSegmentCrossesOutline(p3, p2);
}

void KST_BasicZOI::ClearShapeSelection() {
    for (auto& s : shapes_)
        s->selected = false;
}

// The shapes must be rescaled before the rebuild, which reads their new outlines. The bounds keep
// the old scale until ComputeBounds runs again.
void KST_BasicZOI::Rescale(float sx, float sy) {
    for (auto& s : shapes_)
        s->Rescale(sx, sy);
    RebuildOutline();
    ClearShapeSelection();
}

} // namespace kst
