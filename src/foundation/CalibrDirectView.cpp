#include "foundation/CalibrDirectView.h"

#include <cmath>
#include <cstdlib>

namespace kst {

void KST_CalibrDirectView::InitForFrame(int width, int height) {
    const bool keepInitialised = initialised;
    *this = KST_CalibrDirectView{};
    initialised = keepInitialised;
    horizontalBar = CalibrBar{width / 4, height / 2, width / 2 + width / 4, height / 2};
    verticalBar = CalibrBar{width / 2, height / 4, width / 2, height / 2 + height / 4};
    oneBar = CalibrBar{width / 4, height / 2, width / 2 + width / 4, height / 2};
}

int KST_CalibrDirectView::OneBarLength() const {
    const float dx = static_cast<float>(oneBar.x1 - oneBar.x2);
    const float dy = static_cast<float>(oneBar.y1 - oneBar.y2);
    return static_cast<int>(std::sqrt(dy * dy + dx * dx));
}

int KST_CalibrDirectView::HorizontalBarWidth() const { return std::abs(horizontalBar.x1 - horizontalBar.x2); }

int KST_CalibrDirectView::VerticalBarHeight() const { return std::abs(verticalBar.y1 - verticalBar.y2); }

bool KST_CalibrDirectView::ChangeUnits(int newUnits) {
    constexpr double kCmPerInch = 2.54;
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
    const int oldLength = OneBarLength();
    auto scale = [sx, sy](CalibrBar& b) {
        b.x1 = static_cast<int>(b.x1 * sx);
        b.y1 = static_cast<int>(b.y1 * sy);
        b.x2 = static_cast<int>(b.x2 * sx);
        b.y2 = static_cast<int>(b.y2 * sy);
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
