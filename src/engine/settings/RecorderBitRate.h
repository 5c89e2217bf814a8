#pragma once
#include <cstdint>

namespace kst {

// The recorder's bit rate follows the video quality (1..10) in steps of 500,000 bits per second.
inline constexpr int64_t kBitRatePerQuality = 500000;
inline constexpr int64_t kMaxRecorderBitRate = 5000000;

// The bit rate of a quality: quality x 500000 in 64 bits, at most 5000000 (0 for a negative one).
int64_t MpegQualityBitRate(int64_t quality);

} // namespace kst
