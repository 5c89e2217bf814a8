#pragma once
#include <cstdint>

namespace kst {

// Single-precision pi and 2 pi, widened: the angle code of the trackers has always wrapped with
// these values, so recorded angles depend on them.
constexpr double kPiF = 3.1415927410125732;
constexpr double kTwoPiF = 6.2831854820251465;

int32_t MaxOf(int32_t a, int32_t b);

// floor(x + 0.5): halves go up (-2.5 gives -2). Values outside the int32 range are clamped, NaN gives 0.
int32_t RoundHalfUp(double x);

// x rounded to n decimals (halves away from zero), times the double just above 1.0 so that a
// later truncating print shows the rounded digit. n above 18 is treated as 18.
double RoundToDecimals(double x, unsigned n);

struct PackedPoint {
    int16_t x = 0;
    int16_t y = 0;
};
// (floor(x + 0.5), floor(y + 0.5)), each clamped to the int16 range.
PackedPoint RoundPoint(float x, float y);

// Angle of the direction from (x1, y1) to (x2, y2) in radians, counter-clockwise from the x axis
// as seen on screen (image y grows downwards); 0 for two equal points.
float AngleOf(float x1, float y1, float x2, float y2);

// The angle brought into [-pi, pi] by whole turns of 2 pi. A value above pi ends at most at +pi,
// a value below -pi at least at -pi. Infinities and NaN come back unchanged.
double NormalizeAngle(double a);

} // namespace kst
