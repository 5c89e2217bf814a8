#pragma once

#include <cstdint>

namespace kst {

// 4-byte pixels (blue, green, red, unused) to UYVY 4:2:2 (U, Y0, V, Y1 per pixel pair), the layout
// of the recorder's ring. Studio-range BT.601 in fixed point (x 1024), each chroma sample the
// rounded mean of the pair's two samples. An odd last column repeats its pixel. dstStride is the
// UYVY row size in bytes. Eight pixels at a time where the processor has SSE2; every pixel gets
// the same bytes either way.
void ConvertBgrxToUyvy(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height);

} // namespace kst
