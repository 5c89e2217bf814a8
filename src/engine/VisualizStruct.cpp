/*
 * Fills overlay settings with defaults, converts the 3D point size to and from a level of 1 to 20,
 * and hands out the process-wide records. The record functions return references to shared
 * objects, so a change made through one is seen by later callers. The level conversions are
 * logarithmic: each step multiplies the size by the same factor.
 */
#include "engine/VisualizStruct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kst {

// The constructor runs this too, so these values override the member initialisers; the circle and
// square points are set only here.
void KST_VisualizStruct::SetDefaults()
{
    showTrackingWindow = false;
    connectTrackPoints = true;
    showTrackPoints = false;
    showWholeTrack = true;
    trackPointsInEffect = 60;
    trackPointsToShow = 60;
    colorTrackByZone = false;
    showCG = true;
    showContour = false;
    fillContour = false;
    fillAllContours = false;
    fillAllContoursSaved = false;
    cgMarkSize = 10;
    cgMarkShape = 0;
    noseTailSize = 2;
    showNose = true;
    showTail = true;
    trackThickness = 1;
    windowThickness = 1;
    markThickness = 1;
    trackingWindowColor.Set(255, 255, 0);
    fillAllColor.Set(1, 255, 255);
    zoneTransparency = 0.5f;
    contourTransparency = 0.0f;
    trackTransparency = 0.0f;
    // Sixteen points 22.5 degrees apart: k = 4 gives about (0, 1). The last lies at 337.5 degrees,
    // so a closed outline must join it back to point 0.
    for (int k = 0; k < 16; ++k) {
        const double a = k * std::numbers::pi / 8.0;
        unitCircle[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 1.0f};
    }
    unitSquare = {{{1.0f, -1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, 1.0f}}};
    eraseColor.Set(0, 0, 0);
    handleColor = {0, 90, 0, 255};
    arenaFillInside = 0;
    arenaFillOutside = -1;
    arenaByteInside = 0;
    arenaByteOutside = 255;
    showConnections = false;
    connectionThickness = 2;
    hideTrackingWindow = false;
    view3DFlag1 = true;
    view3DFlag2 = true;
    view3DLow = -0.01f;
    view3DHigh = 0.01f;
}

void KST_VisualizStruct::GetFillAllColor(uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    red = fillAllColor.Red();
    green = fillAllColor.Green();
    blue = fillAllColor.Blue();
}

void KST_VisualizStruct::SetFillAllColor(uint8_t red, uint8_t green, uint8_t blue)
{
    fillAllColor.SetTrack(red, green, blue);
}

void KST_VisualizStruct::GetTrackingWindowColor(uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    red = trackingWindowColor.Red();
    green = trackingWindowColor.Green();
    blue = trackingWindowColor.Blue();
}

void KST_VisualizStruct::SetTrackingWindowColor(uint8_t red, uint8_t green, uint8_t blue)
{
    trackingWindowColor.SetDisplay(red, green, blue);
}

int KST_VisualizStruct3D::GetPointSizeLevel() const
{
    const float s = pointSize;
    if (s < 0.001f) {
        return 1;
    }
    if (s > 0.1f) {
        return 20;
    }
    const float step = std::log(100.0f) / 19.0f;
    // The added 0.5 makes floor round to the nearest level, which absorbs float error after
    // SetPointSizeLevel. The default 0.02 gives ln(20) / 0.2424 + 1.5 = 13.86, so level 13.
    return static_cast<int>(std::floor(std::log(s / 0.001f) / step + 1.0f + 0.5f));
}

void KST_VisualizStruct3D::SetPointSizeLevel(int level)
{
    // Level 1 gives 0.001, level 13 about 0.0183 and level 20 gives 0.1; the level is not clamped.
    pointSize = static_cast<float>(std::exp(std::log(100.0) / 19.0 * (level - 1) + std::log(0.001)));
}

float LogScaleValue(float low, float high, int levels, int level)
{
    // Fewer than two levels would divide by zero, and the logarithms need positive ends. Otherwise
    // low 1, high 100, 3 levels and level 2 give 10.
    if (levels < 2 || low <= 0.0f || high <= 0.0f) {
        return low;
    }
    return static_cast<float>(
        std::exp(std::log(static_cast<double>(high) / low) / (levels - 1) * (level - 1) + std::log(double{low})));
}

KST_VisualizStruct& VisualizRecord(int source)
{
    // An index out of range is clamped, not refused: -1 reaches record 0 and 12 reaches record 8.
    static std::array<KST_VisualizStruct, kSourceSlotCount> records;
    return records[static_cast<size_t>(std::clamp(source, 0, kSourceSlotCount - 1))];
}

KST_VisualizStruct3D& VisualizRecord3D()
{
    static KST_VisualizStruct3D record;
    return record;
}

} // namespace kst
