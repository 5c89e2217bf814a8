#pragma once

namespace kst {

// The video tiles of the display: n tiles per side (n = ceil(sqrt(sources))), the smallest power of
// two c that fits n frames of frame / c pixels into the screen, and the tile size frame / c.
struct ViewTiling {
    int side = 1;
    int divisor = 1;
    int tileWidth = 0;
    int tileHeight = 0;
};
ViewTiling ComputeViewTiling(int sources, int frameWidth, int frameHeight, int screenWidth, int screenHeight);

} // namespace kst
