#pragma once
#include <cstdint>

#include "zones/Arena.h"
#include "zones/RasterDraw.h"

namespace cv {
class Mat;
}

namespace kst {

// What a rasterised arena or zone layer holds inside and outside (the source's arena fill values).
struct ArenaFillValues {
    uint8_t insideByte = 255;
    uint8_t outsideByte = 0;
    uint32_t insideWord = 0xFFFFFFFFu;
    uint32_t outsideWord = 0;
};

// Rasterising the arena and its zones into the working images of a source. The images are the
// engine's; these functions only fill them. Call with the engine lock held.

// Adds one contour to the coverage table: points rounded half up, outer contours in reverse order.
void AddPolygon(const OutlineContour& contour, CoverageCounts& counts);
// Writes the covered runs of rows and columns 1..size-1: inside values where outer > hole, outside
// values elsewhere. mask is 8-bit one channel; colour, when not empty, 4 bytes per pixel of the same size.
void FillCoverage(const CoverageCounts& counts, cv::Mat& mask, cv::Mat* colour, const ArenaFillValues& values = {});
// Clears the arena mask and colour image and rasterises the arena's combined outline into both.
// maskInUse becomes true when the arena holds a zone and has valid bounds. Returns false and
// changes nothing without an arena or with images of the wrong type or size.
bool DrawArenaLayer(const KST_Arena* arena, cv::Mat& arenaMask, cv::Mat& arenaColour, bool& maskInUse,
                    const ArenaFillValues& values = {});
// Clears the zone layer (8-bit, one channel) and rasterises every zone of the arena into it.
bool DrawZoneLayer(const KST_Arena* arena, cv::Mat& zoneLayer, const ArenaFillValues& values = {});
// Coverage of a whole outline: outer contours first, then holes.
void AddOutline(const OutlinePolygon& outline, CoverageCounts& counts);

// A PixelLayer view of a 4-byte-per-pixel image; invalid for any other type.
PixelLayer LayerOf(cv::Mat& image);

} // namespace kst
