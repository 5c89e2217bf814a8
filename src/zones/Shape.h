#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "zones/Matrix3x3.h"
#include "zones/OutlinePolygon.h"
#include "zones/PixelLayer.h"

namespace kst {

enum KST_ShapeType : int { kShapeCircle = 0, kShapeEllipse = 1, kShapeRectangle = 2, kShapeFreehand = 3 };

// A primitive of a zone outline: geometry (centre, half sizes, angle), an outline in frame pixels
// built from a unit outline, and eight editing handles around the turned box. After any change of
// the geometry fields the owner calls Recompute. No lock: the owning engine's lock covers it.
class KST_Shape {
public:
    virtual ~KST_Shape() = default;
    KST_Shape(const KST_Shape&) = delete;
    KST_Shape& operator=(const KST_Shape&) = delete;

    // Scales centre and half sizes, each kept at least 1.0, then recomputes.
    virtual void Rescale(float sx, float sy);
    // The closed outline as thick lines, vertices truncated to whole pixels.
    virtual void DrawOutline(const PixelLayer& layer, int lineWidth, uint32_t colour, bool half) const;
    virtual void Recompute() = 0;

    void DrawHandles(const PixelLayer& layer, const ZoneDrawStyle& style, bool half) const;
    bool ContainsPoint(int x, int y) const;
    // Within 3 pixels of an edge; the closing edge does not count (a grab tolerance of the editor).
    bool IsNearOutline(int x, int y) const;
    int HitTestVertex(float x, float y) const;
    int HitTestHandle(int x, int y) const;
    bool IsVertexMoved(float x, float y, int i) const;
    // (x, y) is the proposed centre in a frame of width x height.
    bool CanMoveTo(int x, int y, int frameWidth, int frameHeight) const;
    // Whether an edge at vertex i crosses a non-adjacent edge of the closed outline.
    bool VertexEdgesIntersect(int i) const;
    const char* GetTypeName() const;

    int Type() const { return type_; }
    int VertexCount() const { return static_cast<int>(Contour().vertices.size()); }
    const OutlineContour& Contour() const { return outline.contours.front(); }
    const std::array<Vec3f, 8>& Handles() const { return handles_; }
    const Matrix3x3& ForwardTransform() const { return forward_; }

    // Geometry and flags; change them, then Recompute.
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    int handleMargin = 4;
    int sourceIndex = 0;
    int operation = 3;
    bool selected = false;
    // Set by the container after construction: position in its list, and 0 for the arena or the
    // number of the zone that holds the shape.
    int shapeIndex = 0;
    int owner = 0;
    // Always exactly one outer contour.
    OutlinePolygon outline;

protected:
    KST_Shape(int type, int sourceIndex, float x, float y, float halfWidth, float halfHeight, float angle);
    // Outline from unit points through the forward transform, and the handles.
    void RecomputeFrom(const std::vector<Vec3f>& unit);

    int type_;
    std::array<Vec3f, 8> handles_{};
    Matrix3x3 forward_;
};

class KST_EllipseShape : public KST_Shape {
public:
    KST_EllipseShape(int sourceIndex, float x, float y, float halfWidth, float halfHeight, float angle, int operation);
    void Recompute() override;
    float Aspect() const { return aspect_; }

protected:
    KST_EllipseShape(int type, int sourceIndex, float x, float y, float halfWidth, float halfHeight, float angle,
                     int operation);
    static float AspectOf(float halfWidth, float halfHeight);

    float aspect_ = 1.0f;
    std::vector<Vec3f> unit_;
};

// An ellipse with equal half sizes; it keeps the aspect of its construction.
class KST_CircleShape : public KST_EllipseShape {
public:
    KST_CircleShape(int sourceIndex, float x, float y, float halfWidth, float halfHeight, float angle, int operation);
    void Recompute() override;
};

class KST_RectangleShape : public KST_Shape {
public:
    KST_RectangleShape(int sourceIndex, float x, float y, float halfWidth, float halfHeight, float angle, int operation);
    void Recompute() override;

protected:
    KST_RectangleShape(int type, int sourceIndex, float angle);
    std::vector<Vec3f> unit_;
};

// A polygon drawn point by point. While drawing, points holds frame pixels (the last one follows the
// mouse); after BuildOutline it holds the vertices normalised to -1..1 about the centre.
class KST_FreehandShape : public KST_RectangleShape {
public:
    static constexpr int kMaxPoints = 100000;

    KST_FreehandShape(int sourceIndex, float angle, int operation);
    // Before BuildOutline only the handles follow the geometry; the outline stays empty.
    void Recompute() override;
    bool IsBuilt() const { return built_; }

    // False (nothing stored) once kMaxPoints are held.
    bool AddPoint(float x, float y);
    // False for an index outside the list.
    bool SetPoint(int i, float x, float y);
    // Turns the drawn points into the polygon, then recomputes. Refused (false, nothing changed) for
    // fewer than 3 points or points that all lie on one line: such a polygon has no area.
    bool BuildOutline();
    bool NewSegmentIntersects(float x, float y) const;
    bool ClosingSegmentIntersects() const;
    // Moves outline vertex i to (x, y) and refits centre, half sizes and points. Refused (false,
    // nothing changed) for a bad index or when the move would leave a polygon without area.
    bool MoveVertex(int x, int y, int i);
    // False (nothing changed) when the outline spans no width or no height.
    bool FindExtremeVertices();
    bool GetVertex(int i, float& vx, float& vy) const;

    const std::vector<Vec3f>& Points() const { return unit_; }
    int PointCount() const { return static_cast<int>(unit_.size()); }
    int MinX() const { return minX_; }
    int MaxX() const { return maxX_; }
    int MinY() const { return minY_; }
    int MaxY() const { return maxY_; }
    // Widens the integer box by a point (the settings readers rebuild it this way).
    void ExtendBounds(int px, int py);

private:
    bool built_ = false;
    int minX_ = 10000, maxX_ = -10000, minY_ = 10000, maxY_ = -10000;
    int minXIndex_ = -1, maxXIndex_ = -1, minYIndex_ = -1, maxYIndex_ = -1;
};

// A freehand polygon whose outline lands on vertices: the finished outline in frame pixels, already
// turned by angle, as the settings and session files store it. Building from the vertices as they
// stand would turn them a second time, so they are turned back about their centre first and the
// centre is moved so that the rebuilt outline falls on them. Null for fewer than three vertices or a
// polygon without area.
std::unique_ptr<KST_FreehandShape> FreehandFromOutline(int sourceIndex, float angle, int operation,
                                                       const std::vector<PointD>& vertices);

// The move rule of a box of half sizes (hx, hy) now centred at (cx, cy) to the centre (nx, ny): allowed
// when it stays inside the frame, otherwise only back toward the inside along the first failing side.
bool CanMoveBox(int nx, int ny, int hx, int hy, float cx, float cy, int frameWidth, int frameHeight);

// "Circle", "Ellipse", "Rectangle", "Polygon"; "N/A" for any other type code.
const char* ShapeTypeName(int type);

// True when all points lie on one line (or fewer than two distinct points exist).
bool PointsAreCollinear(const std::vector<PointD>& points);

} // namespace kst
