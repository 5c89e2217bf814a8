#pragma once
#include <string>
#include <vector>

namespace kst {

// The value grid of the photometry plot: a rounded step (2, 4, 8 or 10 times a power of ten) of
// about a tenth of the larger end of the range, and the grid values from the first multiple of the
// step inside the range up to the maximum. Empty for an empty, inverted or non-finite range.
struct PhotoValueGrid {
    double step = 0.0;
    std::vector<double> values;
    std::vector<std::string> labels; // "%.0f" for zero, else 3, 2 or 1 decimals as the step is finer
};
PhotoValueGrid MakeValueGrid(double minimum, double maximum);

// The time grid in milliseconds for a scale in milliseconds per pixel: major lines every
// trunc(scale) * 50 + 50 ms, minor lines every fifth of that, both strictly inside the range.
struct PhotoTimeGrid {
    double major = 0.0, minor = 0.0;
    std::vector<double> majorLines, minorLines;
};
PhotoTimeGrid MakeTimeGrid(double minimum, double maximum, double scale);

} // namespace kst
