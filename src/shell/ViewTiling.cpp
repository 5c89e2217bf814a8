/*
 * Works out how to show several equally sized video frames on one screen, as a square grid with
 * all frames shrunk by the same divisor.
 */
#include "shell/ViewTiling.h"

#include <algorithm>

namespace kst {

ViewTiling ComputeViewTiling(int sources, int frameWidth, int frameHeight, int screenWidth, int screenHeight)
{
    ViewTiling t;
    const int count = std::max(1, sources);
    // Grows the side until the grid holds the count: 5 sources need 3, since 2 by 2 has only 4
    // places.
    while (t.side * t.side < count) {
        ++t.side;
    }
    const unsigned fw = static_cast<unsigned>(std::max(frameWidth, 1));
    const unsigned fh = static_cast<unsigned>(std::max(frameHeight, 1));
    const unsigned sw = static_cast<unsigned>(std::max(screenWidth, 1));
    const unsigned sh = static_cast<unsigned>(std::max(screenHeight, 1));
    const unsigned n = static_cast<unsigned>(t.side);
    // Frames of one pixel fit any screen: the loop ends at the frame's size at the latest.
    while ((n * (fw / static_cast<unsigned>(t.divisor)) > sw || n * (fh / static_cast<unsigned>(t.divisor)) > sh) &&
           static_cast<unsigned>(t.divisor) < std::max(fw, fh)) {
        // Four 1920x1080 frames on a 1920x1080 screen fit exactly at divisor 2, as tiles of
        // 960x540.
        t.divisor *= 2;
    }
    t.tileWidth = static_cast<int>(fw / static_cast<unsigned>(t.divisor));
    t.tileHeight = static_cast<int>(fh / static_cast<unsigned>(t.divisor));
    return t;
}

} // namespace kst
