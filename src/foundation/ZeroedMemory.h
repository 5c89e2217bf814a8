#pragma once

#include <cstddef>

#include "foundation/CvIncludes.h"

namespace kst {

// Memory that reads as zeros without having been written. Large blocks come straight from the
// kernel's zero pages, so a source's working images cost neither a zero-fill nor resident memory
// until the frame step first draws into them: a source that is created but never plays (or a layer
// that stays off) adds almost nothing to start-up time or to the program's footprint.
// Blocks are aligned to kZeroedAlignment; nullptr when the memory cannot be had.
inline constexpr size_t kZeroedAlignment = 64;
void* AllocateZeroed(size_t bytes);
// bytes: the size given to AllocateZeroed.
void FreeZeroed(void* p, size_t bytes);

// A continuous image of zeros over such memory (what cv::Mat::zeros gives, without touching it).
cv::Mat ZeroedMat(int rows, int cols, int type);

// Sets every pixel of image (a whole image or a view into one) to zero. Over a ZeroedMat's
// memory the pages the process has never written (nor had swapped out) read as zeros already and
// are left untouched, so clearing a layer nothing has drawn into yet costs neither time nor
// resident memory; other images are simply filled.
void ClearImage(const cv::Mat& image);

} // namespace kst
