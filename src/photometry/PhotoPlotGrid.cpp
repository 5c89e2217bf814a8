#include "photometry/PhotoPlotGrid.h"

#include <cmath>
#include <cstdio>

namespace kst {

namespace {

std::string ValueLabel(double v, double step)
{
    char text[64];
    if (std::fabs(v) < 0.00001) {
        std::snprintf(text, sizeof text, "%.0f", std::fabs(v));
    } else if (step < 0.01) {
        std::snprintf(text, sizeof text, "%.3f", v);
    } else if (step < 0.1) {
        std::snprintf(text, sizeof text, "%.2f", v);
    } else {
        std::snprintf(text, sizeof text, "%.1f", v);
    }
    return text;
}

} // namespace

PhotoValueGrid MakeValueGrid(double minimum, double maximum)
{
    PhotoValueGrid g;
    const double range = maximum - minimum;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(range > 0.0)) {
        return g;
    }
    const double larger = std::fabs(maximum) >= std::fabs(minimum) ? std::fabs(maximum) : std::fabs(minimum);
    double step0 = larger / 10.0;
    if (std::floor(range / step0) > 10.0) {
        step0 = larger / 5.0;
    }
    const double l = std::log10(step0);
    const double e = std::floor(l);
    // Rounded so that a step0 of exactly 2, 4 or 8 times a power of ten falls on its own side.
    const double m = std::round(std::pow(10.0, l - e) * 1e9) / 1e9;
    const double unit = std::pow(10.0, e);
    g.step = (m < 2.0 ? 2.0 : m < 4.0 ? 4.0 : m < 8.0 ? 8.0 : 10.0) * unit;
    // The first line is the first multiple of the step at or above the minimum, so that an
    // all-positive range gets no labels below the plot. Values come from their index, not from
    // repeated additions, so that zero is exactly zero.
    const double tolerance = g.step * 1e-9;
    const double first = std::ceil(minimum / g.step - 1e-9);
    for (int k = 0; k < 1000; ++k) {
        const double v = (first + k) * g.step;
        if (v > maximum + tolerance) {
            break;
        }
        g.values.push_back(v);
        g.labels.push_back(ValueLabel(v, g.step));
    }
    return g;
}

PhotoTimeGrid MakeTimeGrid(double minimum, double maximum, double scale)
{
    PhotoTimeGrid g;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !std::isfinite(scale) || scale < 0.0 ||
        !(maximum > minimum) || scale > 1.0e9) {
        return g;
    }
    g.major = std::trunc(scale) * 50.0 + 50.0;
    g.minor = std::trunc(g.major / 5.0);
    const double lo = std::trunc(minimum);
    const double start = lo - std::fmod(lo, g.major);
    for (double v = start; v < maximum; v += g.minor) {
        if (v > minimum) {
            g.minorLines.push_back(v);
        }
    }
    for (double v = start; v <= maximum; v += g.major) {
        if (v > minimum && v < maximum) {
            g.majorLines.push_back(v);
        }
    }
    return g;
}

} // namespace kst
