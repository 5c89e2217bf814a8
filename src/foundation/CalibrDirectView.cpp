/*
 * Turns bars drawn on a frame, and the real lengths they stand for, into units-per-pixel factors.
 * Bars, references, units and type are the inputs and the two factors the result, all in one
 * object. InitAndComputeFactors, ChangeUnits and Rescale each adjust the inputs and end in
 * ComputeFactors. Code that changes a bar or reference directly must call ComputeFactors itself
 * before it reads the factors.
 */
#include "foundation/CalibrDirectView.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kst {

namespace {

// Bar ends come from settings files: differences and lengths are taken in a wider type and held to
// the int range, so a damaged file gives a very long bar, never undefined arithmetic.
int ClampToInt(double v) {
    // The negated comparison also catches NaN, which gives 0; converting NaN or an out-of-range
    // double to int would be undefined.
    if (!(v > INT_MIN)) return v != v ? 0 : INT_MIN;
    if (!(v < INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

int Span(int a, int b) {
    const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    return ClampToInt(static_cast<double>(d < 0 ? -d : d));
}

} // namespace

void KST_CalibrDirectView::InitForFrame(int width, int height) {
    // The assignment below resets every field, so the flag is carried across it. InitForFrame
    // never sets the flag: until the owner does, InitAndComputeFactors starts from the defaults
    // each time.
    const bool keepInitialised = initialised;
    *this = KST_CalibrDirectView{};
    initialised = keepInitialised;
    // On a 640 x 480 frame this runs from (160, 240) to (480, 240): 320 pixels, so the default
    // reference of 100 gives a factor of 0.3125.
    horizontalBar = CalibrBar{width / 4, height / 2, width / 2 + width / 4, height / 2};
    verticalBar = CalibrBar{width / 2, height / 4, width / 2, height / 2 + height / 4};
    oneBar = CalibrBar{width / 4, height / 2, width / 2 + width / 4, height / 2};
}

int KST_CalibrDirectView::OneBarLength() const {
    const double dx = static_cast<double>(oneBar.x1) - static_cast<double>(oneBar.x2);
    const double dy = static_cast<double>(oneBar.y1) - static_cast<double>(oneBar.y2);
    // The length is truncated in single precision, as the factors have always been computed.
    return ClampToInt(static_cast<float>(std::sqrt(dy * dy + dx * dx)));
}

int KST_CalibrDirectView::HorizontalBarWidth() const { return Span(horizontalBar.x1, horizontalBar.x2); }

int KST_CalibrDirectView::VerticalBarHeight() const { return Span(verticalBar.y1, verticalBar.y2); }

bool KST_CalibrDirectView::ChangeUnits(int newUnits) {
    constexpr double kCmPerInch = 2.54;
    // Only a real change converts, so repeating a call with the same unit leaves the references
    // alone.
    if (units == 1 && newUnits == 0) {
        units = 0;
        oneBarReference *= kCmPerInch;
        horizontalReference *= kCmPerInch;
        verticalReference *= kCmPerInch;
    } else if (units == 0 && newUnits == 1) {
        units = 1;
        oneBarReference /= kCmPerInch;
        horizontalReference /= kCmPerInch;
        verticalReference /= kCmPerInch;
    }
    return ComputeFactors();
}

bool KST_CalibrDirectView::ComputeFactors() {
    if (type != 0) {
        const int dx = HorizontalBarWidth();
        const int dy = VerticalBarHeight();
        // Both extents are checked before either factor is written, so a failure cannot leave one
        // new and one old.
        if (dx == 0 || dy == 0) {
            return false;
        }
        horizontalFactor = horizontalReference / dx;
        verticalFactor = verticalReference / dy;
        return true;
    }
    const int length = OneBarLength();
    if (length == 0) {
        return false;
    }
    horizontalFactor = verticalFactor = oneBarReference / length;
    return true;
}

bool KST_CalibrDirectView::InitAndComputeFactors(int width, int height) {
    if (!initialised) {
        InitForFrame(width, height);
    }
    return ComputeFactors();
}

bool KST_CalibrDirectView::Rescale(double sx, double sy) {
    // Taken before the bars move, because the one-bar reference is scaled by the ratio of new to
    // old length. A level 320-pixel bar halved to 160 takes its reference from 100 to 50, and the
    // factor stays 0.3125.
    const int oldLength = OneBarLength();
    auto scale = [sx, sy](CalibrBar& b) {
        b.x1 = ClampToInt(b.x1 * sx);
        b.y1 = ClampToInt(b.y1 * sy);
        b.x2 = ClampToInt(b.x2 * sx);
        b.y2 = ClampToInt(b.y2 * sy);
    };
    scale(horizontalBar);
    scale(verticalBar);
    scale(oneBar);
    horizontalReference *= sx;
    verticalReference *= sy;
    const int newLength = OneBarLength();
    if (oldLength > 0) {
        oneBarReference = oneBarReference * newLength / oldLength;
    }
    return ComputeFactors();
}

} // namespace kst
