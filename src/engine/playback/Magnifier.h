#pragma once
#include <cstdint>

namespace kst {

class SourceEngine;

// The magnifier of a frozen frame: the 13 x 13 pixels around the zoom point (zx, zy) of the frame
// copy, each drawn as an 11 x 11 block into the working frame so that the zoom point's block is
// centred on it. Blocks are clipped to the frame; the fourth byte of each pixel is left alone.
// Nothing happens without a frame copy or with the point outside the frame.
void ZoomFrame(SourceEngine& engine, int zx, int zy);

// Red, green and blue of pixel (column x, row y) of the working frame; false (outputs unchanged)
// without a frame or outside it.
bool GetPixelColor(SourceEngine& engine, int y, int x, uint8_t& red, uint8_t& green, uint8_t& blue);

} // namespace kst
