/*
 * Rasterises lines, discs and polygon coverage straight into a caller's 32-bit PixelLayer. Thick
 * lines are clipped one-pixel Bresenham lines laid side by side with disc caps, and the disc
 * routines share one scan that differs in how it picks the colour. Polygons take two passes:
 * FillPolygonCounts adds each contour to a CoverageCounts table as outer or hole, then
 * FillFromCounts or PaintCoverageAll turns the table into pixels. Contours can be counted in any
 * order, but painting has to wait until they are all in, and Clear comes before the table is
 * reused for another outline.
 */
#include "zones/RasterDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kst {
namespace {

constexpr int kMaxThickness = 256;

// Rounds down before ToPixel, which alone would cut toward zero: -0.5 becomes -1 here, not 0.
int FloorToPixel(double v) { return ToPixel(std::floor(v)); }

// Both ends are tested up front; the walk stays within their bounding box, so no pixel needs its
// own bounds check. From (0,0) to (3,1) err starts at 2 and the pixels are (0,0), (1,0), (2,1),
// (3,1).
void PlotLine(int x1, int y1, int x2, int y2, const PixelLayer& layer, uint32_t colour) {
    if (!layer.Inside(x1, y1) || !layer.Inside(x2, y2))
        return;
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx - dy;
    for (;;) {
        layer.At(x1, y1) = colour;
        if (x1 == x2 && y1 == y2)
            break;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x1 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// colourAt receives the depth r*r - d2, largest at the centre and falling toward 0 at the rim, and
// the radius. The negated radius test also turns away NaN.
template <typename PixelColour>
void ScanDisc(double x, double y, const PixelLayer& layer, double radius, PixelColour&& colourAt) {
    if (!layer.Valid() || !(radius > 0.0))
        return;
    const auto r = static_cast<float>(radius);
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const int i0 = std::max(FloorToPixel(y - radius), 0);
    const int j0 = std::max(FloorToPixel(x - radius), 0);
    for (int i = i0; i < layer.height && i < y + radius; ++i) {
        for (int j = j0; j < layer.width && j < x + radius; ++j) {
            const float d2 = Square(static_cast<float>(j) - fx) + Square(static_cast<float>(i) - fy);
            // Strictly less, so on a whole-pixel centre radius 1 paints one pixel and radius 4
            // spans 7, offsets -3 to 3.
            if (d2 < r * r)
                layer.At(j, i) = colourAt(r * r - d2, r);
        }
    }
}

} // namespace

// Clips in x, then in y using the slope of what is left. A segment that passes a corner can still
// end outside: (-10,5)-(5,-10) leaves both ends at (-5,0), and PlotLine's end test drops it.
void ClipSegmentToFrame(int& x1, int& y1, int& x2, int& y2, int width, int height) {
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= width - 1 && x2 >= width - 1) ||
        (y1 >= height - 1 && y2 >= height - 1)) {
        x1 = y1 = x2 = y2 = -1;
        return;
    }
    auto inside = [&](int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; };
    if (inside(x1, y1) && inside(x2, y2))
        return;
    {
        const double dx = static_cast<double>(x2) - x1;
        // The line is y = g * x + l. For (-10,0)-(10,20) g is 1 and l is 10, so the first end
        // moves to (0,10). For a vertical line g is a placeholder and the x pass is skipped.
        const double g = std::fabs(dx) < 1.0 ? 1.0 : (static_cast<double>(y2) - y1) / dx;
        const double l = y1 - x1 * g;
        auto clipX = [&](int& px, int& py) {
            if (px < 0) {
                px = 0;
                py = FloorToPixel(l);
            } else if (px >= width) {
                px = width - 1;
                py = FloorToPixel((width - 1) * g + l);
            }
        };
        if (std::fabs(dx) >= 1.0) {
            clipX(x1, y1);
            clipX(x2, y2);
        }
    }
    {
        const double dy = static_cast<double>(y2) - y1;
        const double h = std::fabs(dy) < 1.0 ? 1.0 : (static_cast<double>(x2) - x1) / dy;
        const double l = x1 - y1 * h;
        auto clipY = [&](int& px, int& py) {
            if (py < 0) {
                py = 0;
                px = FloorToPixel(l);
            } else if (py >= height) {
                py = height - 1;
                px = FloorToPixel((height - 1) * h + l);
            }
        };
        if (std::fabs(dy) >= 1.0) {
            clipY(x1, y1);
            clipY(x2, y2);
        }
    }
}

void DrawLine(int x1, int y1, int x2, int y2, const PixelLayer& layer, uint32_t colour, bool half) {
    if (!layer.Valid())
        return;
    if (half) {
        x1 /= 2; y1 /= 2; x2 /= 2; y2 /= 2;
    }
    PlotLine(x1, y1, x2, y2, layer, colour);
}

void DrawThickLine(int x1, int y1, int x2, int y2, const PixelLayer& layer, int thickness, uint32_t colour, bool skip,
                   bool half) {
    if (half) {
        x1 /= 2; y1 /= 2; x2 /= 2; y2 /= 2;
    }
    if (skip || !layer.Valid())
        return;
    thickness = std::clamp(thickness, 0, kMaxThickness);
    // Thickness 3 gives offsets -1, 0, 1; thickness 4 gives -2 to 1 times dir, so the extra line
    // of an even width depends on the direction of travel.
    const int h = thickness / 2;
    const bool mostlyHorizontal = std::abs(y1 - y2) < std::abs(x2 - x1);
    // The band lies on the same side of the direction of travel for every edge of an outline.
    const int dir = mostlyHorizontal ? (x2 >= x1 ? 1 : -1) : (y2 >= y1 ? -1 : 1);
    for (int k = 0; k < thickness; ++k) {
        const int offset = dir * (k - h);
        int ax = x1, ay = y1, bx = x2, by = y2;
        if (mostlyHorizontal) {
            ay += offset;
            by += offset;
        } else {
            ax += offset;
            bx += offset;
        }
        ClipSegmentToFrame(ax, ay, bx, by, layer.width, layer.height);
        PlotLine(ax, ay, bx, by, layer, colour);
    }
    // The ends are already halved, so half is false here. At thickness 1 the radius is 0 and no
    // cap is drawn.
    FillDisc(x1, y1, layer, colour, h, false);
    FillDisc(x2, y2, layer, colour, h, false);
}

void DrawRectangleOutline(int x, int y, int halfWidth, int halfHeight, const PixelLayer& layer, int thickness,
                          uint32_t colour, bool half) {
    const int cx[4] = {x - halfWidth, x + halfWidth, x + halfWidth, x - halfWidth};
    const int cy[4] = {y - halfHeight, y - halfHeight, y + halfHeight, y + halfHeight};
    for (int k = 0; k < 4; ++k)
        DrawThickLine(cx[k], cy[k], cx[(k + 1) % 4], cy[(k + 1) % 4], layer, thickness, colour, false, half);
}

void FillDisc(double x, double y, const PixelLayer& layer, uint32_t colour, double radius, bool half) {
    if (half) {
        x *= 0.5; y *= 0.5; radius *= 0.5;
    }
    ScanDisc(x, y, layer, radius, [colour](float, float) { return colour; });
}

void FillRingedDisc(double x, double y, const PixelLayer& layer, uint32_t ringColour, uint32_t innerColour,
                    double radius, bool half) {
    if (half) {
        x *= 0.5; y *= 0.5; radius *= 0.5;
    }
    // The test is the same as d2 > (r - 1)^2. With r = 4, offset (3,1) has depth 6, below 7, and
    // takes ringColour; offset (3,0) has depth 7 and takes innerColour.
    ScanDisc(x, y, layer, radius, [ringColour, innerColour](float depth, float r) {
        return depth < 2.0f * r - 1.0f ? ringColour : innerColour;
    });
}

void DrawDot(double x, double y, const PixelLayer& layer, uint32_t colour, double size, uint32_t innerColour, bool half) {
    FillRingedDisc(x, y, layer, colour, innerColour, size, half);
}

// A refused size leaves width and height at 0 along with the empty vector, so the counting and
// painting loops find no rows.
CoverageCounts::CoverageCounts(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return;
    width_ = width;
    height_ = height;
    pairs_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), CoveragePair{});
}

void CoverageCounts::Clear() {
    if (firstTouched_ <= lastTouched_) {
        const auto begin = static_cast<std::size_t>(std::max(firstTouched_, 0)) * width_;
        const auto end = static_cast<std::size_t>(std::min(lastTouched_, height_ - 1) + 1) * width_;
        std::fill(pairs_.begin() + static_cast<std::ptrdiff_t>(begin), pairs_.begin() + static_cast<std::ptrdiff_t>(end),
                  CoveragePair{});
    }
    firstTouched_ = 1 << 30;
    lastTouched_ = -1;
}

void FillPolygonCounts(int vertexCount, const PointD* vertices, int firstRow, int lastRow, CoverageCounts& counts,
                       bool hole) {
    const int w = counts.Width();
    const int h = counts.Height();
    if (counts.Empty() || vertices == nullptr || vertexCount < 3)
        return;
    std::vector<int> xs;
    xs.reserve(static_cast<std::size_t>(vertexCount));
    const int rowBegin = std::max(firstRow, 1);
    const int rowEnd = std::min(lastRow, h - 1);
    if (rowBegin > rowEnd)
        return;
    counts.Touch(rowBegin, rowEnd);
    for (int row = rowBegin; row <= rowEnd; ++row) {
        xs.clear();
        const auto fy = static_cast<double>(row);
        for (int i = 0; i < vertexCount; ++i) {
            const PointD& a = vertices[i == 0 ? vertexCount - 1 : i - 1];
            const PointD& b = vertices[i];
            // Half-open in y, so a vertex where the outline passes through a row counts once, and
            // horizontal edges are skipped, which keeps b.y - a.y from being zero below. A square
            // from (2,2) to (6,6) is counted on rows 3 to 6, columns 2 to 6.
            if ((a.y < fy && fy <= b.y) || (b.y < fy && fy <= a.y))
                xs.push_back(ToPixel((fy - a.y) / (b.y - a.y) * (b.x - a.x) + a.x));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            int from = xs[k];
            int to = xs[k + 1];
            if (from >= w)
                break;
            if (to <= 0)
                continue;
            from = std::max(from, 1);
            to = std::min(to, w - 1);
            for (int col = from; col <= to; ++col) {
                CoveragePair& pair = counts.At(col, row);
                if (hole)
                    ++pair.hole;
                else
                    ++pair.outer;
            }
        }
    }
}

void FillFromCounts(const CoverageCounts& counts, const PixelLayer& layer, uint32_t fillValue, uint32_t clearValue) {
    // Runs are in table coordinates and index the layer directly, so the table may be smaller than
    // the layer but not larger.
    if (!layer.Valid() || counts.Width() > layer.width || counts.Height() > layer.height)
        return;
    ForEachCoverageRun(counts, true, [&](int row, int from, int to, bool inside) {
        std::fill(&layer.At(from, row), &layer.At(to, row) + 1, inside ? fillValue : clearValue);
    });
}

void PaintCoverageAll(const CoverageCounts& counts, const PixelLayer& layer, uint32_t insideValue,
                      uint32_t outsideValue) {
    if (!layer.Valid() || counts.Width() > layer.width || counts.Height() > layer.height)
        return;
    ForEachCoverageRun(counts, false, [&](int row, int from, int to, bool inside) {
        std::fill(&layer.At(from, row), &layer.At(to, row) + 1, inside ? insideValue : outsideValue);
    });
}

DigitLabelTransforms BuildDigitLabelTransforms(float x, float y, float scale, int number) {
    DigitLabelTransforms out;
    const Matrix3x3 s = Matrix3x3::Scale(scale, scale);
    out.first = Matrix3x3::Multiply(s, Matrix3x3::Translation(x, y));
    if (number >= 10) {
        // The 5 is added to the translation and is not multiplied by scale here. Below 10, second
        // keeps its default and hasSecond stays false.
        out.second = Matrix3x3::Multiply(s, Matrix3x3::Translation(x + 5.0f, y));
        out.hasSecond = true;
    }
    return out;
}

} // namespace kst
