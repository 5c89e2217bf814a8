#include "foundation/Numerics.h"

#include <cmath>
#include <limits>

namespace kst {

namespace {
template <typename T>
T ClampToInt(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(v);
}
} // namespace

int32_t MaxOf(int32_t a, int32_t b) { return a > b ? a : b; }

int32_t RoundHalfUp(double x) { return ClampToInt<int32_t>(std::floor(x + 0.5)); }

double RoundToDecimals(double x, unsigned n) {
    if (n > 18) {
        n = 18;
    }
    uint64_t p = 1;
    for (unsigned i = 0; i < n; ++i) {
        p *= 10;
    }
    const double scale = static_cast<double>(p);
    constexpr double kJustAboveOne = 1.0 + 0x1p-52;
    return std::round(x * scale) / scale * kJustAboveOne;
}

PackedPoint RoundPoint(float x, float y) {
    return PackedPoint{ClampToInt<int16_t>(std::floor(static_cast<double>(x) + 0.5)),
                       ClampToInt<int16_t>(std::floor(static_cast<double>(y) + 0.5))};
}

float AngleOf(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    if (dx == 0.0f && dy == 0.0f) {
        return 0.0f;
    }
    return std::atan2(-dy, dx);
}

double NormalizeAngle(double a) {
    if (!std::isfinite(a)) {
        return a;
    }
    if (a >= -kPiF && a <= kPiF) {
        return a;
    }
    // std::remainder is exact and takes no time for huge values, where stepping by 2 pi would not
    // end. Exact halves are resolved the way the stepping would: from above towards +pi, from
    // below towards -pi.
    double r = std::remainder(a, kTwoPiF);
    if (a > 0 && r == -kPiF) {
        r = kPiF;
    } else if (a < 0 && r == kPiF) {
        r = -kPiF;
    }
    return r;
}

} // namespace kst
