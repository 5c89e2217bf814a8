/*
 * Measures shapes in pixels and scales the result only for a calibrated source. RadiusSliderFor
 * multiplies by the mean factor and RadiusPixelsFromSlider divides by it, so both must apply the
 * same test to that factor or a radius would not survive the round trip.
 */
#include "zones/ZoneSizeText.h"

#include <algorithm>
#include <cmath>

#include "foundation/Numerics.h"
#include "platform/NumberText.h"
#include "zones/Shape.h"

namespace kst {

namespace {

const char* UnitText(int units) { return units == 1 ? "in." : "cm"; }

// NaN, infinity, zero and negative factors all fail.
bool UsableFactor(double f) { return std::isfinite(f) && f > 0.0; }

// Width and height of the shape in pixels: twice the half sizes, or a polygon's bounding box.
void PixelSize(const KST_Shape& s, double& w, double& h)
{
    w = 2.0 * s.halfWidth;
    h = 2.0 * s.halfHeight;
    // minmax_element on an empty list returns end iterators, which must not be dereferenced, so a
    // polygon without vertices keeps twice its half sizes.
    if (s.Type() != kShapeFreehand || s.outline.contours.empty() || s.Contour().vertices.empty()) {
        return;
    }
    const auto& v = s.Contour().vertices;
    const auto [minX, maxX] = std::minmax_element(v.begin(), v.end(), [](const PointD& a, const PointD& b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(v.begin(), v.end(), [](const PointD& a, const PointD& b) { return a.y < b.y; });
    w = maxX->x - minX->x;
    h = maxY->y - minY->y;
}

} // namespace

std::string ShapeSizeText(const KST_Shape& shape, const LengthUnits& u)
{
    double w = 0.0, h = 0.0;
    PixelSize(shape, w, h);
    if (!u.calibrated) {
        if (shape.Type() == kShapeCircle) {
            return platform::FormatC("D = %.0f pixel", w);
        }
        return platform::FormatC("%.0f x %.0f pixel", w, h);
    }
    // A diameter has no direction, so it takes the mean factor: 100 pixels at 0.5 read 50.0.
    if (shape.Type() == kShapeCircle) {
        return platform::FormatC("D = %.1f %s", w * u.mean, UnitText(u.units));
    }
    return platform::FormatC("%.1f x %.1f %s", w * u.horizontal, h * u.vertical, UnitText(u.units));
}

RadiusSliderSetup RadiusSliderFor(double r, const LengthUnits& u)
{
    RadiusSliderSetup s;
    if (!u.calibrated || !UsableFactor(u.mean)) {
        s.caption = "Radius (pixel)";
        s.value = r;
        s.position = static_cast<int>(RoundHalfUp(r));
        return s;
    }
    const double m = u.mean;
    s.caption = u.units == 1 ? "Radius (in.)" : "Radius (cm)";
    s.integerDisplay = false;
    // Positions count tenths of a unit. With m = 0.5 they run from 50 to 1000 and values from 5 to
    // 100; a radius of 40 pixels gives value 20 and position 200.
    s.positionMin = static_cast<int>(100.0 * m);
    s.positionMax = static_cast<int>(2000.0 * m);
    s.valueMin = 10.0 * m;
    s.valueMax = 200.0 * m;
    s.value = r * m;
    s.position = static_cast<int>(RoundHalfUp(r * 10.0 * m));
    return s;
}

double RadiusPixelsFromSlider(double value, const LengthUnits& u)
{
    return u.calibrated && UsableFactor(u.mean) ? value / u.mean : value;
}

} // namespace kst
