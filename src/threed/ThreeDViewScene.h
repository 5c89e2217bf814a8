#pragma once
#include <array>
#include <string>
#include <vector>

namespace kst {

struct BoundingBox;
struct Frame3D;

// What the 3D view draws, worked out without a graphics library: the metric axes with their
// ticks, letters and labels for an axis half-length L (metres), the zoom that suits L, and the
// trajectory strips of a reconstructed recording. The view replays these with OpenGL.
namespace scene3d {

using Vec3 = std::array<float, 3>;
using Rgb = std::array<float, 3>;

struct Line {
    Vec3 a, b;
    Rgb colour;
};

struct Label {
    std::string text;
    Vec3 at;
    Rgb colour;
};

// The drawing's scale for an axis half-length.
struct AxisScale {
    float tickStep;
    float longTickHalf;
    float shortTickHalf;
    float letterSize;
    float labelOffset;
    const char* labelFormat;
    float sphereRadius; // metres, when the scene is scaled from data
    float lineWidth;    // pixels, likewise
};
AxisScale ScaleFor(float axisLength);

// The three axes with ticks (the fifth tick from the origin long), the letters X, Y, Z and the
// arrow heads, in the axis colours.
std::vector<Line> AxisLines(float axisLength);
// "0" at the origin and ±L at the ends of each axis.
std::vector<Label> AxisLabels(float axisLength);

// The straight line in log-log coordinates through (L 0.03, zoom 30) and (L 2.5, zoom 0.6).
float ZoomFor(float axisLength);
// One wheel step: the zoom grows or shrinks by a fixed factor and stays within a range around the
// zoom the scene started with, so it never reaches 0 or turns the scene inside out.
float WheelZoom(float zoom, float defaultZoom, bool up);
constexpr float kWheelFactor = 1.1f;
constexpr float kZoomSpan = 100.0f; // the range is defaultZoom / kZoomSpan … defaultZoom × kZoomSpan

// The axis half-length for a reconstruction's bounding box (millimetres): 1.5 × its largest
// absolute coordinate, in metres. A box no visible point widened, or one of zero or absurd size,
// gives the 1 m of camera mode.
float AxisLengthFor(const BoundingBox& box);
constexpr float kDefaultAxisLength = 1.0f;

// The runs of consecutive frames in which point p is visible, positions in metres, each drawn as
// an open strip (a gap in the tracking is no line).
std::vector<std::vector<Vec3>> TrajectoryRuns(const std::vector<Frame3D>& frames, int point);

} // namespace scene3d
} // namespace kst
