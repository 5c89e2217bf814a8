#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zones/OutlinePolygon.h"
#include "zones/PixelLayer.h"
#include "zones/Shape.h"
#include "zones/ZoneColor.h"

namespace cv {
class Mat;
}

namespace kst {

enum KST_ZoneKind : int { kZoneStatic = 4, kZoneDynamic = 5, kZoneArena = 6 };

// Integer bounds of a zone: -1 until computed or when the outline is empty.
struct ZoneBounds {
    int maxX = -1;
    int maxY = -1;
    int minX = -1;
    int minY = -1;
};

// A zone of interest: shapes combined by polygon clipping into one outline. It carries no lock; every
// reader and writer holds the owning source's engine lock.
class KST_BasicZOI {
public:
    static constexpr int kMaxShapes = 100;

    explicit KST_BasicZOI(int sourceIndex);
    virtual ~KST_BasicZOI() = default;
    KST_BasicZOI(const KST_BasicZOI&) = delete;
    KST_BasicZOI& operator=(const KST_BasicZOI&) = delete;

    virtual void SetLineWidth(int w);
    // Inside exactly when more outer contours than holes of the combined outline contain the point.
    virtual bool ContainsPoint(int x, int y) const;
    // Stores the margin and hands it to every shape; handles move at the next Recompute.
    virtual void SetHandleMargin(int m);
    virtual void Rescale(float sx, float sy);

    // Appends a shape and folds it into the outline (the same outline as a rebuild of every shape);
    // false (shape dropped) at kMaxShapes or for null.
    bool AddShape(std::unique_ptr<KST_Shape> shape);
    // Puts shape in place of shape i (keeping its position, owner and handle margin) and rebuilds
    // the outline; false (nothing changed) for a bad index or null.
    bool ReplaceShape(int i, std::unique_ptr<KST_Shape> shape);
    // Out-of-range indexes are ignored.
    void RemoveShape(int i);
    void RemoveAllShapes();
    void RebuildOutline();
    void UpdateCentreAndHandles();

    bool HitTestPoint(float x, float y, int& firstShape, int& count) const;
    bool IsNearOutline(int x, int y, int& shape) const;
    int HitTestShapeHandle(int x, int y, int shape) const;
    int HitTestShapeVertex(float x, float y, int shape) const;
    void ComputeBounds(int frameWidth, int frameHeight);
    bool HasValidBounds() const;
    bool CanMoveBy(int x1, int y1, int x0, int y0, int frameWidth, int frameHeight) const;
    bool SegmentCrossesOutline(float x1, float y1, float x2, float y2) const;
    // Points packed as x in the low 16 bits and y in the high 16 bits, both signed.
    bool RectangleCrossesOutline(int32_t p1, int32_t p2, int32_t p3, int32_t p4) const;
    bool HorizontalSegmentCrossesOutline(int32_t p, int32_t q) const;
    bool VerticalSegmentCrossesOutline(int32_t p, int32_t q) const;
    void ClearShapeSelection();

    // Colours are never stored as pure black.
    void SetOutlineColor(const ZoneColor& c) { outlineColor_ = c.NeverBlack(); }
    void SetFillColor(const ZoneColor& c) { fillColor_ = c.NeverBlack(); }
    const ZoneColor& OutlineColor() const { return outlineColor_; }
    const ZoneColor& FillColor() const { return fillColor_; }

    // Drawing into a 32-bit overlay layer of the frame's size (or its half-size copy with half set).
    void Draw(const PixelLayer& layer, const ZoneDrawStyle& style, bool half) const;
    void DrawWithOpenPolygon(const PixelLayer& layer, const ZoneDrawStyle& style, bool endDot, bool half) const;
    void DrawVertexMark(const PixelLayer& layer, const ZoneDrawStyle& style, int shape, int vertex, bool half) const;
    void DrawOutlineContours(const PixelLayer& layer, bool half) const;
    void DrawHandles(const PixelLayer& layer, const ZoneDrawStyle& style, bool half) const;
    void Fill(const PixelLayer& layer, const ZoneDrawStyle& style, bool half) const;
    // The dynamic-zone circle on a tracking image (8-bit, 3 or 4 channels), centre packed like the
    // rectangle points.
    void DrawCircleAt(cv::Mat& trackingImage, int32_t packedCentre) const;

    std::string GetName() const { return name; }
    std::string GetShortName() const { return shortName; }
    int Kind() const { return kind_; }
    const std::vector<std::unique_ptr<KST_Shape>>& Shapes() const { return shapes_; }
    KST_Shape* ShapeAt(int i) const;
    int ShapeCount() const { return static_cast<int>(shapes_.size()); }
    const OutlinePolygon& Outline() const { return outline_; }
    const std::array<Vec3f, 8>& Handles() const { return handles_; }
    float CentreX() const { return centreX_; }
    float CentreY() const { return centreY_; }
    const ZoneBounds& Bounds() const { return bounds_; }
    int LineWidth() const { return lineWidth_; }
    int HandleMargin() const { return handleMargin_; }

    std::string name;
    std::string shortName;
    std::string labelName;
    bool grouped = false;
    bool hidden = false;
    int sourceIndex = 0;
    int selectedShape = -1;
    int timeThreshold = 10;
    bool outlineOn = true;
    bool fillOn = false;
    int id = 0;
    int ledIndex = -1;
    int markerIndex = -1;
    bool selected = false;
    float transparency = 0.5f;

protected:
    KST_BasicZOI(int kind, int sourceIndex);
    // One step of the fold: the outline so far clipped with a shape after the second.
    void FoldShape(const KST_Shape& shape);

    int kind_;
    int lineWidth_ = 2;
    int handleMargin_ = 4;
    std::vector<std::unique_ptr<KST_Shape>> shapes_;
    OutlinePolygon outline_;
    float centreX_ = 0.0f;
    float centreY_ = 0.0f;
    std::array<Vec3f, 8> handles_{};
    ZoneBounds bounds_;
    ZoneColor outlineColor_ = ZoneColor::FromRgb(0, 255, 0);
    ZoneColor fillColor_ = ZoneColor::FromRgb(128, 255, 128);
};

// A circle that follows a tracked LED or marker; its first shape is the circle.
class KST_DynamicZOI : public KST_BasicZOI {
public:
    explicit KST_DynamicZOI(int sourceIndex);
    // The first shape's own test, so the zone follows its moving circle without a rebuild; nothing
    // when grouped or without shapes.
    bool ContainsPoint(int x, int y) const override;
};

} // namespace kst
