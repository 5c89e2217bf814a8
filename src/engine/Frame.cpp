/*
 * Derives buffer sizes, strides and pixel fractions from width and height. ComputeDerived reads
 * the pixelCount that Recompute sets, so after a size change Recompute must run first.
 */
#include "engine/Frame.h"

namespace kst {

void KST_Frame::Recompute()
{
    bytesPerPixel24 = 3;
    bytesPerPixel32 = 4;
    bytesPerPixel16 = 2;
    size24 = bytesPerPixel24 * width * height;
    size32 = bytesPerPixel32 * width * height;
    size16 = bytesPerPixel16 * width * height;
    pixelCount = width * height;
    stride24 = bytesPerPixel24 * width;
    stride32 = bytesPerPixel32 * width;
    stride16 = bytesPerPixel16 * width;
    blocks16 = size16 / 16; // C++ division truncates towards zero for negative values too
}

void KST_Frame::ComputeDerived()
{
    pixels4 = pixelCount / 4;
    pixels16 = pixelCount / 16;
    pixels64 = pixelCount / 64;
    pixels256 = pixelCount / 256;
    width2 = width / 2;
    // Remainders are dropped: width 650 gives width4 = 162 and width8 = 81.
    width4 = width / 4;
    width8 = width / 8;
}

} // namespace kst
