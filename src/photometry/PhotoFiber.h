#pragma once
#include <cstdint>
#include <vector>

#include "photometry/PhotoAveraging.h"
#include "photometry/PhotoF0.h"
#include "photometry/PhotoR.h"

namespace kst {

class KST_BasicZOI;

// One photometry fibre: the raw intensity of the current frame and its three windows. A fibre is
// ready when all three are.
struct PhotoFiber {
    float f = 0.0f;
    CPhotoAveraging averaging;
    CPhotoF0 baseline;
    CPhotoR ratio;

    bool IsReady() const { return averaging.IsReady() && baseline.IsReady() && ratio.IsReady(); }
    void ResetCalculators()
    {
        averaging.Reset();
        baseline.Reset();
        ratio.Reset();
    }

    // Frames measured since the fibre's windows last started again, and the frame at which the fibre
    // last became ready (0: not since then).
    uint32_t measured = 0;
    uint32_t readyAt = 0;

    // The fibre's pixels as runs of one row: x from x0 to x1 inclusive at row y. Kept while the zone,
    // its shape count, its bounds and the frame size stay the same.
    struct Run {
        int y, x0, x1;
    };
    struct Mask {
        const KST_BasicZOI* zone = nullptr;
        int shapes = -1, minX = 0, minY = 0, maxX = 0, maxY = 0, width = 0, height = 0;
        std::vector<Run> runs;
        uint64_t pixels = 0;
    } mask;
};

} // namespace kst
