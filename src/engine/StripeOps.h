#pragma once

#include <cstdint>

// Per-pixel work on a region of an 8-bit image, cut into horizontal stripes with one worker thread
// each. Every operation takes (pointer to the region's first pixel, row step in bytes) per image
// and the region's width and height in pixels, and returns 0 when every stripe succeeded, -2
// otherwise (a null image or a negative size in a stripe that has rows). Rows are processed pixel
// by pixel, so any width and row step work, not only multiples of the SIMD block size.
namespace kst {

constexpr int kStripeMaxThreads = 6;
constexpr int kStripeFailed = -2;

// Stores the worker count W (clamped to 1..6) for all later calls. Each call passes W to its own
// parallel region, so the count holds on every thread, not only on the one that set it.
void StripeSetThreadCount(int workers);
int StripeThreadCount();

// Each call wakes only the workers its pixels pay for: W at most, the cores divided among the
// sources that step at the same time, and one worker per bytesPerWorker bytes of its widest image
// (one, on the calling thread, for a small search window). The results are the same for any
// worker count.
// A worker pays for itself only past about a megabyte: below that the wake-up and the team's
// wait after the loop (the workers spin, taking the cores the decoder and the writer need) cost
// more than the split saves, so a 640 x 480 colour frame runs on the calling thread.
constexpr int64_t kStripeBytesPerWorker = 1024 * 1024;
int StripeWorkersFor(int64_t bytes, int workers, int activeSources, int cores,
                     int64_t bytesPerWorker = kStripeBytesPerWorker);
// The workers a call over this many bytes wakes with the counts set below (and W).
int StripeWorkersForBytes(int64_t bytes);
// The sources stepping their frames at the same time (at least 1) and the machine's cores (the
// processors the system reports until the engine sets them).
void StripeSetActiveSources(int sources);
int StripeActiveSources();
void StripeSetCoreCount(int cores);
// The work one more worker must have (0: every call uses its whole share); for the benchmarks.
void StripeSetBytesPerWorker(int64_t bytes);

// Rows [first, first + count) of stripe i when H rows are cut into W stripes: the first H mod W
// stripes are one row taller.
struct StripeRows {
    int first = 0;
    int count = 0;
};
StripeRows StripeRowsOf(int height, int workers, int stripe);

enum StripeCompare : int { kStripeLess = 0, kStripeGreater = 4 };

int StripeAndInPlace(const uint8_t* src, int srcStep, uint8_t* srcDst, int srcDstStep, int width, int height);
int StripeAndInPlace4(const uint8_t* src, int srcStep, uint8_t* srcDst, int srcDstStep, int width, int height);
// dst = c0 * byte0 + c1 * byte1 + c2 * byte2 of each 4-byte pixel, rounded to nearest and saturated.
int StripeColorToGray(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height,
                      const float coefficients[3]);
int StripeCopy(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height);
// Each 4-byte pixel whose native 32-bit word equals from becomes to.
int StripeReplace32(uint8_t* dst, int dstStep, int width, int height, uint32_t from, uint32_t to);
// sum is written only on success.
int StripeSum(const uint8_t* src, int srcStep, int width, int height, double& sum);
int StripeOr(const uint8_t* src1, int step1, const uint8_t* src2, int step2, uint8_t* dst, int dstStep, int width,
             int height);
int StripeXor(const uint8_t* src1, int step1, const uint8_t* src2, int step2, uint8_t* dst, int dstStep, int width,
              int height);
// 4-byte pixels (red, green, blue, ignored) to 4-byte HSV pixels (hue 0..255, saturation, value, 0).
int StripeRGBToHSV(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height);
// 3-byte pixels (red, green, blue) to 2-byte-per-pixel YCbCr 4:2:2 in Y0 Cb Y1 Cr order (BT.601
// studio range); chroma of a pair is the mean of its two pixels; an odd last pixel gets Y and Cb.
int StripeToYCbCr422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height);
int StripeSet(uint8_t value, uint8_t* dst, int dstStep, int width, int height);
int StripeSet3(const uint8_t value[3], uint8_t* dst, int dstStep, int width, int height);
int StripeSet4(const uint8_t value[4], uint8_t* dst, int dstStep, int width, int height);
// dst = value where (src compared with threshold) holds, else src.
int StripeThreshold(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height,
                    uint8_t threshold, uint8_t value, int comparison);
int StripeThresholdInPlace(uint8_t* srcDst, int step, int width, int height, uint8_t threshold, uint8_t value,
                           int comparison);

// The single-pixel conversions the stripes apply (the marker colour model converts one target colour).
void RGBToHSVPixel(const uint8_t rgb[3], uint8_t hsv[3]);
void RGBToYCbCrPixel(const uint8_t rgb[3], uint8_t& y, uint8_t& cb, uint8_t& cr);

} // namespace kst
