#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "zones/Matrix3x3.h"
#include "zones/OutlinePolygon.h"
#include "zones/PixelLayer.h"

namespace kst {

// Software raster routines for shapes, zones and markers. They keep no state; pixels outside the
// layer are never written. "half" halves coordinates (and radii) first, for half-size layers.

// Clips the segment to 0..W-1 x 0..H-1; a segment wholly outside gets all four coordinates -1.
void ClipSegmentToFrame(int& x1, int& y1, int& x2, int& y2, int width, int height);
// One-pixel Bresenham line, both ends drawn; nothing when an end lies outside the layer.
void DrawLine(int x1, int y1, int x2, int y2, const PixelLayer& layer, uint32_t colour, bool half);
// thickness parallel one-pixel lines plus round caps of radius thickness / 2; nothing when skip is set.
void DrawThickLine(int x1, int y1, int x2, int y2, const PixelLayer& layer, int thickness, uint32_t colour, bool skip,
                   bool half);
void DrawRectangleOutline(int x, int y, int halfWidth, int halfHeight, const PixelLayer& layer, int thickness,
                          uint32_t colour, bool half);
// Pixels with (j - x)^2 + (i - y)^2 < r^2.
void FillDisc(double x, double y, const PixelLayer& layer, uint32_t colour, double radius, bool half);
// The disc of FillDisc: its outer one-pixel ring in ringColour, the inside in innerColour.
void FillRingedDisc(double x, double y, const PixelLayer& layer, uint32_t ringColour, uint32_t innerColour,
                    double radius, bool half);
// A handle or vertex dot: a ringed disc of radius size.
void DrawDot(double x, double y, const PixelLayer& layer, uint32_t colour, double size, uint32_t innerColour, bool half);

// Per pixel, how many outer and how many hole contours cover it. A pixel is inside exactly when
// outer > hole (an island inside a hole is inside again).
struct CoveragePair {
    int32_t outer = 0;
    int32_t hole = 0;
};

class CoverageCounts {
public:
    // Largest side accepted; larger sizes give an empty table.
    static constexpr int kMaxSide = 16384;

    CoverageCounts(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return pairs_.empty(); }
    const CoveragePair& At(int x, int y) const { return pairs_[static_cast<std::size_t>(y) * width_ + x]; }
    // Writers through this call Touch for the rows they change.
    CoveragePair& At(int x, int y) { return pairs_[static_cast<std::size_t>(y) * width_ + x]; }
    // Zeroes the rows that were counted since the last clear.
    void Clear();
    // Rows that hold counts lie in FirstTouchedRow()..LastTouchedRow() (empty when first > last);
    // the scans skip the rest.
    void Touch(int firstRow, int lastRow) {
        firstTouched_ = std::min(firstTouched_, firstRow);
        lastTouched_ = std::max(lastTouched_, lastRow);
    }
    int FirstTouchedRow() const { return firstTouched_; }
    int LastTouchedRow() const { return lastTouched_; }

private:
    int width_ = 0;
    int height_ = 0;
    int firstTouched_ = 1 << 30;
    int lastTouched_ = -1;
    std::vector<CoveragePair> pairs_;
};

// Even-odd scan conversion of one polygon over rows max(firstRow, 1)..min(lastRow, H - 1): adds 1
// to the hole or outer counter of every pixel between each pair of edge crossings (crossing x is
// the integer part; an edge counts on rows above its lower end and at or below its upper end).
// Row 0 and column 0 are never counted.
void FillPolygonCounts(int vertexCount, const PointD* vertices, int firstRow, int lastRow, CoverageCounts& counts,
                       bool hole);
// Paints the covered pixels of rows and columns 1..size-1: fill where outer > hole, clear elsewhere.
// Uncovered pixels keep their value.
void FillFromCounts(const CoverageCounts& counts, const PixelLayer& layer, uint32_t fillValue, uint32_t clearValue);
// Paints every pixel of rows and columns 1..size-1: inside where outer > hole, outside elsewhere.
void PaintCoverageAll(const CoverageCounts& counts, const PixelLayer& layer, uint32_t insideValue,
                      uint32_t outsideValue);

// Runs of equal counter pairs in one row; the callback gets (row, first column, last column, inside).
// Columns are 1..W-1; with coveredOnly, runs of uncovered pixels are left out.
template <typename Paint>
void ForEachCoverageRun(const CoverageCounts& counts, bool coveredOnly, Paint&& paint) {
    const int w = counts.Width();
    const int h = counts.Height();
    const int rowBegin = coveredOnly ? std::max(counts.FirstTouchedRow(), 1) : 1;
    const int rowEnd = coveredOnly ? std::min(counts.LastTouchedRow(), h - 1) : h - 1;
    for (int row = rowBegin; row <= rowEnd; ++row) {
        int col = 1;
        while (col < w) {
            const CoveragePair first = counts.At(col, row);
            int end = col;
            while (end + 1 < w && counts.At(end + 1, row).outer == first.outer && counts.At(end + 1, row).hole == first.hole)
                ++end;
            if (!coveredOnly || first.outer > 0 || first.hole > 0)
                paint(row, col, end, first.outer > first.hole);
            col = end + 1;
        }
    }
}

// Places a one- or two-digit label: first = Scale(s, s) * Translation(x, y); for n >= 10 second is the
// place of the second digit, 5 units further in x.
struct DigitLabelTransforms {
    Matrix3x3 first;
    Matrix3x3 second;
    bool hasSecond = false;
};
DigitLabelTransforms BuildDigitLabelTransforms(float x, float y, float scale, int number);

inline float Square(float v) { return v * v; }

} // namespace kst
