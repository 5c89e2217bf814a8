// How a zone paints itself into an overlay layer.
#include <algorithm>
#include <cmath>

#include "zones/RasterDraw.h"
#include "zones/Zone.h"

#include <opencv2/imgproc.hpp>

namespace kst {
namespace {

// Joins consecutive vertices and closes the loop with one last line between the first and last
// vertex. A contour of fewer than two vertices draws nothing.
void DrawContourLines(const OutlineContour& c, const PixelLayer& layer, int lineWidth, uint32_t colour, bool half) {
    const std::size_t n = c.vertices.size();
    if (n < 2)
        return;
    auto line = [&](std::size_t a, std::size_t b) {
        DrawThickLine(ToPixel(c.vertices[a].x), ToPixel(c.vertices[a].y), ToPixel(c.vertices[b].x),
                      ToPixel(c.vertices[b].y), layer, lineWidth, colour, false, half);
    };
    // Outer contours run backwards and holes forwards, so the band of the thick line falls on the
    // same side of the filled area for both.
    if (!c.hole) {
        for (std::size_t k = n - 1; k >= 1; --k)
            line(k, k - 1);
        line(0, n - 1);
    } else {
        for (std::size_t k = 1; k < n; ++k)
            line(k - 1, k);
        line(n - 1, 0);
    }
}

} // namespace

// Paints fill first, outlines next and handles last, so that later parts stay visible on top of
// earlier ones.
void KST_BasicZOI::Draw(const PixelLayer& layer, const ZoneDrawStyle& style, bool half) const {
    if (!layer.Valid())
        return;
    const uint32_t outline = outlineColor_.ToLayerValue();
    auto drawShapeHandles = [&]() {
        for (const auto& s : shapes_) {
            if (s->selected)
                s->DrawHandles(layer, style, half);
        }
    };
    // A grouped zone is drawn as one object: it shows the contours of the merged outline and the
    // zone's own handles, and its shapes' separate outlines and handles are left out.
    if (grouped) {
        if (fillOn)
            Fill(layer, style, half);
        if (outlineOn)
            DrawOutlineContours(layer, half);
        if (selected)
            DrawHandles(layer, style, half);
        return;
    }
    if (fillOn)
        Fill(layer, style, half);
    if (outlineOn) {
        for (const auto& s : shapes_)
            s->DrawOutline(layer, lineWidth_, outline, half);
        // The edited shape stays visible where others overlap it.
        if (fillOn) {
            if (const KST_Shape* s = ShapeAt(selectedShape))
                s->DrawOutline(layer, lineWidth_, outline, half);
        }
    }
    drawShapeHandles();
}

// Draws the zone while its last shape is a polygon still being drawn. That shape gets no closed
// outline or handles here; its points are joined at the end instead.
void KST_BasicZOI::DrawWithOpenPolygon(const PixelLayer& layer, const ZoneDrawStyle& style, bool endDot,
                                       bool half) const {
    if (!layer.Valid() || shapes_.empty())
        return;
    const uint32_t outline = outlineColor_.ToLayerValue();
    const std::size_t n = shapes_.size();
    if (!grouped) {
        if (fillOn)
            Fill(layer, style, half);
        // The condition i + 1 < n leaves out the last shape. With a single shape neither loop
        // runs, and only the fill and the open polygon are drawn.
        for (std::size_t i = 0; i + 1 < n; ++i)
            shapes_[i]->DrawOutline(layer, lineWidth_, outline, half);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (shapes_[i]->selected)
                shapes_[i]->DrawHandles(layer, style, half);
        }
    } else if (fillOn) {
        Fill(layer, style, half);
    } else {
        DrawOutlineContours(layer, half);
    }
    if (shapes_.back()->Type() != kShapeFreehand)
        return;
    // The type test above is what makes this cast valid, so the two must stay together.
    const auto& open = static_cast<const KST_FreehandShape&>(*shapes_.back());
    const std::vector<Vec3f>& pts = open.Points();
    // There is no line from the last point back to the first, so the polygon looks open. A single
    // point gives no line, only the dot when endDot is set.
    for (std::size_t k = 1; k < pts.size(); ++k) {
        DrawThickLine(ToPixel(std::floor(pts[k - 1].x)), ToPixel(std::floor(pts[k - 1].y)), ToPixel(std::floor(pts[k].x)),
                      ToPixel(std::floor(pts[k].y)), layer, lineWidth_, outline, false, half);
    }
    if (endDot && !pts.empty())
        DrawDot(std::floor(pts.back().x), std::floor(pts.back().y), layer, outline, 4, style.innerDotColor, half);
}

void KST_BasicZOI::DrawVertexMark(const PixelLayer& layer, const ZoneDrawStyle& style, int shape, int vertex,
                                  bool half) const {
    const KST_Shape* s = ShapeAt(shape);
    // VertexCount bounds the index used on the contour below; a shape or vertex index out of range
    // draws nothing.
    if (s == nullptr || vertex < 0 || vertex >= s->VertexCount())
        return;
    const PointD& v = s->Contour().vertices[vertex];
    DrawDot(ToPixel(v.x), ToPixel(v.y), layer, outlineColor_.ToLayerValue(), 4, style.innerDotColor, half);
}

void KST_BasicZOI::DrawOutlineContours(const PixelLayer& layer, bool half) const {
    for (const OutlineContour& c : outline_.contours)
        DrawContourLines(c, layer, lineWidth_, outlineColor_.ToLayerValue(), half);
}

void KST_BasicZOI::DrawHandles(const PixelLayer& layer, const ZoneDrawStyle& style, bool half) const {
    for (const Vec3f& h : handles_)
        DrawDot(h.x, h.y, layer, style.handleColor, handleMargin_, style.innerDotColor, half);
}

// Collects all contours in one set of per-pixel counts, and only then turns the counts into colour
// on the layer.
void KST_BasicZOI::Fill(const PixelLayer& layer, const ZoneDrawStyle& style, bool half) const {
    if (!layer.Valid() || outline_.contours.empty())
        return;
    CoverageCounts counts(layer.width, layer.height);
    if (counts.Empty())
        return;
    // Handles 0 and 4 supply the first and last row of the fill, so handles_ must hold at least
    // five entries and match the outline whenever there are contours.
    int firstRow = ToPixel(handles_[0].y);
    int lastRow = ToPixel(handles_[4].y);
    if (half) {
        firstRow /= 2;
        lastRow /= 2;
    }
    std::vector<PointD> pts;
    auto add = [&](const OutlineContour& c) {
        pts.clear();
        const std::size_t n = c.vertices.size();
        for (std::size_t k = 0; k < n; ++k) {
            // Outer contours are read backwards and holes forwards, the same directions as in
            // DrawContourLines. An outer triangle is passed as vertices 2, 1, 0.
            const PointD& v = c.vertices[c.hole ? k : n - 1 - k];
            const double x = half ? v.x * 0.5 : v.x;
            const double y = half ? v.y * 0.5 : v.y;
            pts.push_back({std::round(x), std::round(y)});
        }
        FillPolygonCounts(static_cast<int>(pts.size()), pts.data(), firstRow, lastRow, counts, c.hole);
    };
    // Every outer contour is counted before the first hole, whatever their order in outline_.
    for (const OutlineContour& c : outline_.contours) {
        if (!c.hole)
            add(c);
    }
    for (const OutlineContour& c : outline_.contours) {
        if (c.hole)
            add(c);
    }
    FillFromCounts(counts, layer, fillColor_.ToLayerValue(), style.clearValue);
}

void KST_BasicZOI::DrawCircleAt(cv::Mat& trackingImage, int32_t packedCentre) const {
    if (!outlineOn || shapes_.empty() || trackingImage.empty() || trackingImage.depth() != CV_8U)
        return;
    // The centre holds x in the low 16 bits and y in the high 16, both signed, so it may lie left
    // of or above the image. 0x0014FFF6 gives x = -10 and y = 20.
    const int x = static_cast<int16_t>(static_cast<uint32_t>(packedCentre) & 0xFFFFu);
    const int y = static_cast<int16_t>(static_cast<uint32_t>(packedCentre) >> 16);
    const int radius = ToPixel(shapes_.front()->halfWidth);
    if (radius < 0)
        return;
    // OpenCV images keep their channels in blue, green, red order. The width is raised to at least
    // 1 because cv::circle fills the disc when the thickness is negative.
    cv::circle(trackingImage, cv::Point(x, y), radius, cv::Scalar(outlineColor_.b, outlineColor_.g, outlineColor_.r),
               std::max(lineWidth_, 1), cv::LINE_8, 0);
}

} // namespace kst
