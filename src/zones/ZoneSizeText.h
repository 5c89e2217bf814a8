#pragma once
#include <string>

namespace kst {

class KST_Shape;

// How a source shows lengths: pixels, or centimetres / inches through its calibration factors
// (units per pixel: horizontal, vertical and their mean).
struct LengthUnits {
    bool calibrated = false;
    int units = 0; // 0 centimetres, 1 inches
    double horizontal = 1.0;
    double vertical = 1.0;
    double mean = 1.0;
};

// The read-only size text of a shape: "D = %.0f pixel" for a circle, "%.0f x %.0f pixel" for the
// others (a polygon by its bounding box), and the calibrated forms with one decimal and " cm" or
// " in.".
std::string ShapeSizeText(const KST_Shape& shape, const LengthUnits& u);

// The radius slider of a dynamic zone with a circle of half width r pixels.
struct RadiusSliderSetup {
    std::string caption; // "Radius (pixel)", "Radius (cm)" or "Radius (in.)"
    bool integerDisplay = true;
    int positionMin = 10, positionMax = 200;
    double valueMin = 10.0, valueMax = 200.0;
    double value = 0.0; // shown value: pixels, or units
    int position = 0;
};
RadiusSliderSetup RadiusSliderFor(double r, const LengthUnits& u);
// The circle's half size in pixels for a slider value (in units when calibrated). A factor that
// is not a positive finite number leaves the value as pixels rather than make the radius infinite.
double RadiusPixelsFromSlider(double value, const LengthUnits& u);

} // namespace kst
