/*
 * Computes the contents of a 3D view as plain lines, labels and point runs, without drawing
 * anything. AxisLengthFor turns a bounding box in millimetres into an axis half-length L in
 * metres, and L then drives the rest: ScaleFor picks tick and label sizes for AxisLines and
 * AxisLabels, and ZoomFor gives a starting zoom that WheelZoom can keep within limits.
 * TrajectoryRuns converts the tracked points to the same metres. The functions share no state.
 */
#include "threed/ThreeDViewScene.h"

#include <algorithm>
#include <cmath>

#include "platform/NumberText.h"
#include "threed/CMetr3D.h"

namespace kst::scene3d {

namespace {

constexpr Rgb kXColour{1.0f, 0.5f, 0.5f};
constexpr Rgb kYColour{0.5f, 1.0f, 0.5f};
constexpr Rgb kZColour{0.5f, 0.5f, 1.0f};
// Anything larger than this (in metres) is no scene of a behavioural set-up but a box that no
// point ever widened.
constexpr float kLargestAxis = 100.0f;
// Also in metres, so 0.1 mm; it catches the zero length of a box that lies at the origin.
constexpr float kSmallestAxis = 1e-4f;

} // namespace

// Two fixed sets, the second with every size a tenth of the first. Its labels have one more
// decimal, so an L of 0.12 reads 0.12 and not 0.1.
AxisScale ScaleFor(float L) {
    if (L >= 0.2f) return {0.2f, 0.1f, 0.05f, 0.1f, 0.1f, "%.1f", 0.02f, 5.0f};
    return {0.02f, 0.01f, 0.005f, 0.01f, 0.01f, "%.2f", 0.002f, 0.5f};
}

std::vector<Line> AxisLines(float L) {
    const AxisScale s = ScaleFor(L);
    std::vector<Line> out;
    // Axis k's point at t along it, with u across it on the tick's own direction.
    const auto tickLines = [&](int axis, const Rgb& c) {
        for (int k = 1;; ++k) {
            // Multiplied out from k instead of summed, so rounding errors do not build up along
            // the axis.
            const float t = static_cast<float>(k) * s.tickStep;
            // Strictly below L, so no tick falls on the end of the axis; the negated form also
            // ends the loop for a NaN.
            if (!(t < L)) break;
            // Only the fifth tick on each side is long, not every fifth.
            const float h = k == 5 ? s.longTickHalf : s.shortTickHalf;
            for (const float v : {t, -t}) {
                switch (axis) {
                case 0: out.push_back({{v, h, 0}, {v, -h, 0}, c}); break;
                case 1: out.push_back({{h, v, 0}, {-h, v, 0}, c}); break;
                default: out.push_back({{-h, 0, v}, {h, 0, v}, c}); break;
                }
            }
        }
    };
    out.push_back({{-L, 0, 0}, {L, 0, 0}, kXColour});
    tickLines(0, kXColour);
    out.push_back({{0, -L, 0}, {0, L, 0}, kYColour});
    tickLines(1, kYColour);
    out.push_back({{0, 0, -L}, {0, 0, L}, kZColour});
    tickLines(2, kZColour);
    const float d = s.letterSize;
    // X
    out.push_back({{1.3f * L, d, 0}, {1.5f * L, -d, 0}, kXColour});
    out.push_back({{1.5f * L, d, 0}, {1.3f * L, -d, 0}, kXColour});
    out.push_back({{1.2f * L, 0, 0}, {1.1f * L, d, 0}, kXColour});
    out.push_back({{1.2f * L, 0, 0}, {1.1f * L, -d, 0}, kXColour});
    // The shaft from the axis end to the arrow tip at 1.2 L, which the two barbs above reach from
    // 1.1 L. The letter lies beyond the tip.
    out.push_back({{L, 0, 0}, {1.2f * L, 0, 0}, kXColour});
    // Y
    out.push_back({{-d, 1.5f * L, 0}, {0, 1.4f * L, 0}, kYColour});
    out.push_back({{d, 1.5f * L, 0}, {0, 1.4f * L, 0}, kYColour});
    out.push_back({{0, 1.4f * L, 0}, {0, 1.3f * L, 0}, kYColour});
    out.push_back({{0, 1.2f * L, 0}, {d, 1.1f * L, 0}, kYColour});
    out.push_back({{0, 1.2f * L, 0}, {-d, 1.1f * L, 0}, kYColour});
    out.push_back({{0, L, 0}, {0, 1.2f * L, 0}, kYColour});
    // Z
    out.push_back({{0, -d, 1.5f * L}, {0, d, 1.5f * L}, kZColour});
    out.push_back({{0, d, 1.5f * L}, {0, -d, 1.3f * L}, kZColour});
    out.push_back({{0, -d, 1.3f * L}, {0, d, 1.3f * L}, kZColour});
    out.push_back({{0, 0, 1.2f * L}, {0, d, 1.1f * L}, kZColour});
    out.push_back({{0, 0, 1.2f * L}, {0, -d, 1.1f * L}, kZColour});
    out.push_back({{0, 0, L}, {0, 0, 1.2f * L}, kZColour});
    return out;
}

std::vector<Label> AxisLabels(float L) {
    const AxisScale s = ScaleFor(L);
    const float o = s.labelOffset;
    const std::string a = platform::FormatC(s.labelFormat, static_cast<double>(L));
    const std::string b = platform::FormatC(s.labelFormat, static_cast<double>(-L));
    return {
        {"0", {o, o, 0}, {1, 1, 1}},
        {a, {0.9f * L, o, 0}, kXColour},
        {b, {-1.1f * L, o, 0}, kXColour},
        {a, {o, 0.9f * L, 0}, kYColour},
        {b, {o, -1.1f * L, 0}, kYColour},
        {a, {o, 0, L}, kZColour},
        {b, {o, 0, -1.1f * L}, kZColour},
    };
}

// A power law, a straight line in logarithms, through two fixed points: L 0.03 gives zoom 30 and L
// 2.5 gives 0.6. L must be positive.
float ZoomFor(float L) {
    const float k = std::log(30.0f / 0.6f) / std::log(0.03f / 2.5f);
    return std::exp(k * std::log(L) + (std::log(30.0f) - k * std::log(0.03f)));
}

// The limits hang on the default zoom and not on the current one, so repeated steps cannot drift
// past them.
float WheelZoom(float zoom, float defaultZoom, bool up) {
    const float next = up ? zoom * kWheelFactor : zoom / kWheelFactor;
    return std::clamp(next, defaultZoom / kZoomSpan, defaultZoom * kZoomSpan);
}

// Takes the coordinate farthest from zero on any axis and adds half again: 400 mm gives 1.5 * 400
// / 1000 = 0.6 m. Lengths outside the limits, or infinite, become the default.
float AxisLengthFor(const BoundingBox& box) {
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) largest = std::max({largest, std::fabs(box.min[i]), std::fabs(box.max[i])});
    const float L = 1.5f * largest / 1000.0f;
    if (!std::isfinite(L) || L < kSmallestAxis || L > kLargestAxis) return kDefaultAxisLength;
    return L;
}

// Splits the path of one point wherever it was not visible, so no line bridges a gap: visible,
// visible, hidden, visible gives runs of 2 and 1 points. An index out of range gives no runs.
std::vector<std::vector<Vec3>> TrajectoryRuns(const std::vector<Frame3D>& frames, int point) {
    std::vector<std::vector<Vec3>> runs;
    if (point < 0 || point >= CMetr3D::kPoints) return runs;
    bool open = false;
    for (const Frame3D& f : frames) {
        const Point3DResult& p = f.points[static_cast<size_t>(point)];
        if (!p.visible) {
            open = false;
            continue;
        }
        if (!open) runs.emplace_back();
        open = true;
        runs.back().push_back({p.x / 1000.0f, p.y / 1000.0f, p.z / 1000.0f});
    }
    return runs;
}

} // namespace kst::scene3d
