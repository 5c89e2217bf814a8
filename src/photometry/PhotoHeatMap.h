#pragma once
#include <cstdint>
#include <vector>

#include "photometry/PhotoPlot.h"

namespace kst {

class EnginePhotometry;
class KST_Arena;

// The colour of a fibre's value on the heat scale of the value range: blue at the minimum, then
// cyan, green and yellow to red at the maximum; values outside the range take the colour of its
// nearer end. False for a value that is not a number or a range that is empty or inverted.
bool HeatColour(double value, double minimum, double maximum, PlotColour& colour);

// The heat maps of the photometry source's fibres in a frame-sized layer of 4 bytes a pixel (blue,
// green, red, 255): every zone with a ready fibre filled in the colour of its ratio value. Pixels
// outside them stay 0, which the compositor shows as no layer. False when nothing is coloured.
bool DrawFibreHeatMaps(const EnginePhotometry& photometry, const KST_Arena* arena, double minimum, double maximum,
                       int width, int height, std::vector<uint8_t>& layer);

} // namespace kst
