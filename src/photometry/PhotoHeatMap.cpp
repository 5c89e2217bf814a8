/*
 * Turns fibre ratios into colours and paints them over the matching arena zones. DrawFibreHeatMaps
 * clears the layer, pairs zone i with fibre i, asks HeatColour for one colour per zone and then
 * tests the pixels inside the zone's clipped bounds. Nothing is kept between calls, so the layer
 * holds only the current results.
 */
#include "photometry/PhotoHeatMap.h"

#include <algorithm>
#include <cmath>

#include "engine/settings/EnginePhotometry.h"
#include "zones/Arena.h"
#include "zones/Zone.h"

namespace kst {

bool HeatColour(double value, double minimum, double maximum, PlotColour& colour)
{
    // The negated comparison refuses equal ends too, so the division below is never by zero;
    // colour stays untouched.
    if (!std::isfinite(value) || !std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum)) {
        return false;
    }
    const double s = std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
    // Four equal steps: blue → cyan → green → yellow → red.
    const double q = 4.0 * s;
    // At the maximum q is 4, and the cap keeps it in the last step with up 255 and down 0, pure
    // red. At 0.3 of the range q is 1.2, so step 1 with up 51 and down 204 gives {0, 255, 204}.
    const int step = std::min(static_cast<int>(q), 3);
    const auto up = static_cast<uint8_t>(std::lround(255.0 * (q - step)));
    const auto down = static_cast<uint8_t>(255 - up);
    switch (step) {
    case 0: colour = {0, up, 255}; break;
    case 1: colour = {0, 255, down}; break;
    case 2: colour = {up, 255, 0}; break;
    default: colour = {255, down, 0}; break;
    }
    return true;
}

bool DrawFibreHeatMaps(const EnginePhotometry& photometry, const KST_Arena* arena, double minimum, double maximum,
                       int width, int height, std::vector<uint8_t>& layer)
{
    if (width <= 0 || height <= 0) {
        layer.clear();
        return false;
    }
    // Zeroed before the arena check, so a null arena still leaves a blank layer of full size.
    layer.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    if (arena == nullptr) {
        return false;
    }
    bool drawn = false;
    for (int i = 0; i < arena->ZoneCount() && i < photometry.FibreCount(); ++i) {
        const KST_BasicZOI* zone = arena->ZoneAt(i);
        PhotometryFibreResult r;
        PlotColour c;
        if (zone == nullptr || zone->ShapeCount() == 0 || !photometry.GetFibreResult(i, r) || !r.ready ||
            !HeatColour(r.ratio, minimum, maximum, c)) {
            continue;
        }
        const ZoneBounds& b = zone->Bounds();
        // Without valid bounds the whole frame is tested.
        const bool bounded = zone->HasValidBounds();
        const int minX = bounded ? std::max(b.minX, 0) : 0;
        const int minY = bounded ? std::max(b.minY, 0) : 0;
        const int maxX = bounded ? std::min(b.maxX, width - 1) : width - 1;
        const int maxY = bounded ? std::min(b.maxY, height - 1) : height - 1;
        for (int y = minY; y <= maxY; ++y) {
            uint8_t* p = layer.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(minX)) * 4;
            for (int x = minX; x <= maxX; ++x, p += 4) {
                // Where zones overlap, the one with the higher index wins.
                if (zone->ContainsPoint(x, y)) {
                    p[0] = c.blue;
                    p[1] = c.green;
                    p[2] = c.red;
                    p[3] = 255;
                    drawn = true;
                }
            }
        }
    }
    return drawn;
}

} // namespace kst
