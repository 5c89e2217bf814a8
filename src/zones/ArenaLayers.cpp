/*
 * Turns outlines in frame pixels into filled mask and colour images. AddOutline feeds each contour
 * through AddPolygon into a coverage table, and FillCoverage then writes the table's runs into the
 * image rows. DrawArenaLayer does this once for the arena's own outline, DrawZoneLayer once per
 * zone with a shared table. Both check their images first and clear them before drawing, so a true
 * result with nothing to draw means a blank layer.
 */
#include "zones/ArenaLayers.h"

#include <algorithm>
#include <cmath>

#include "foundation/CvIncludes.h"

#include "foundation/ZeroedMemory.h"

namespace kst {

// The view points into the image's own buffer and copies nothing, so it must not outlive that
// buffer. The stride is in bytes.
PixelLayer LayerOf(cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U || image.elemSize() != 4 || image.dims != 2)
        return {};
    return {reinterpret_cast<uint32_t*>(image.data), static_cast<int>(image.step[0]), image.cols, image.rows};
}

void AddPolygon(const OutlineContour& contour, CoverageCounts& counts) {
    const std::size_t n = contour.vertices.size();
    if (n < 3)
        return;
    std::vector<PointD> pts;
    pts.reserve(n);
    double minY = 0.0, maxY = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        // With four vertices an outer contour is visited 3, 2, 1, 0 and a hole 0, 1, 2, 3.
        // Rounding half up takes 2.5 to 3 and -2.5 to -2.
        const PointD& v = contour.vertices[contour.hole ? k : n - 1 - k];
        const PointD p{static_cast<double>(ToPixel(std::floor(v.x + 0.5))), static_cast<double>(ToPixel(std::floor(v.y + 0.5)))};
        // The first vertex seeds both limits; starting from 0 would stretch the range of a contour
        // that lies wholly below row 0.
        minY = k == 0 ? p.y : std::min(minY, p.y);
        maxY = k == 0 ? p.y : std::max(maxY, p.y);
        pts.push_back(p);
    }
    FillPolygonCounts(static_cast<int>(n), pts.data(), static_cast<int>(minY), static_cast<int>(maxY), counts, contour.hole);
}

// Adds to what the table already holds, so the caller clears it between outlines. Two passes are
// needed because outer contours and holes may be mixed in the list.
void AddOutline(const OutlinePolygon& outline, CoverageCounts& counts) {
    for (const OutlineContour& c : outline.contours) {
        if (!c.hole)
            AddPolygon(c, counts);
    }
    for (const OutlineContour& c : outline.contours) {
        if (c.hole)
            AddPolygon(c, counts);
    }
}

void FillCoverage(const CoverageCounts& counts, cv::Mat& mask, cv::Mat* colour, const ArenaFillValues& values) {
    if (mask.type() != CV_8UC1 || mask.cols != counts.Width() || mask.rows != counts.Height())
        return;
    PixelLayer colourLayer;
    // A colour image of another size is left alone and only the mask is written.
    if (colour != nullptr && colour->size() == mask.size())
        colourLayer = LayerOf(*colour);
    ForEachCoverageRun(counts, true, [&](int row, int from, int to, bool inside) {
        uint8_t* m = mask.ptr<uint8_t>(row);
        // The run's last column is included, hence the + 1: a run from 2 to 5 writes four bytes.
        std::fill(m + from, m + to + 1, inside ? values.insideByte : values.outsideByte);
        if (colourLayer.Valid())
            std::fill(&colourLayer.At(from, row), &colourLayer.At(to, row) + 1, inside ? values.insideWord : values.outsideWord);
    });
}

bool DrawArenaLayer(const KST_Arena* arena, cv::Mat& arenaMask, cv::Mat& arenaColour, bool& maskInUse,
                    const ArenaFillValues& values) {
    if (arena == nullptr || arenaMask.type() != CV_8UC1 || LayerOf(arenaColour).pixels == nullptr ||
        arenaColour.size() != arenaMask.size())
        return false;
    // Pages nothing has drawn into are zeros already: a source without an arena writes none.
    ClearImage(arenaMask);
    ClearImage(arenaColour);
    if (!arena->Outline().Empty()) {
        CoverageCounts counts(arenaMask.cols, arenaMask.rows);
        AddOutline(arena->Outline(), counts);
        FillCoverage(counts, arenaMask, &arenaColour, values);
    }
    // Decided by the zones and bounds alone, even when the outline was empty and nothing was
    // drawn.
    maskInUse = arena->ZoneCount() > 0 && arena->HasValidBounds();
    return true;
}

bool DrawZoneLayer(const KST_Arena* arena, cv::Mat& zoneLayer, const ArenaFillValues& values) {
    if (arena == nullptr || zoneLayer.type() != CV_8UC1)
        return false;
    ClearImage(zoneLayer);
    CoverageCounts counts(zoneLayer.cols, zoneLayer.rows);
    for (const auto& zone : arena->Zones()) {
        if (zone->Outline().Empty())
            continue;
        // Without this the coverage of earlier zones would be counted again in this one.
        counts.Clear();
        AddOutline(zone->Outline(), counts);
        FillCoverage(counts, zoneLayer, nullptr, values);
    }
    return true;
}

} // namespace kst
