#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kst {

// Process-wide playback position, written by the playback clock and the playback commands, read
// by the frame threads. TargetFrame lives with the source table.
extern std::atomic<int32_t> PlayState;   // 0 playing, 1 stopped, 2 paused, 3 recording while playing
extern std::atomic<uint32_t> GlobalFrame; // the frame every file source shows this tick

// The play-speed table: rate multipliers 1, 2, 4, 8, 16 for indexes 0 to 4, a fixed 200 frames
// per second for index 5.
constexpr int kPlaySpeedCount = 6;
struct PlayInterval {
    int displayRate = 0;   // frames per second shown
    uint32_t intervalMs = 0; // timer period, never below 1 ms
    double exactRate = 0.0; // frames per second the playback keeps: the file's own rate times the speed
};
// The interval of a file at frameRate (its exact rate, e.g. 30000/1001; whole frames per second are
// shown) played at speed index; an index outside 0..5 keeps previous.
PlayInterval ComputePlayInterval(double frameRate, int speedIndex, PlayInterval previous);

// Process-wide play speed (the key "// File play speed"), set on the user-interface thread.
void SetFilePlaySpeed(int index);
int GetFilePlaySpeed();
// Recomputes the process-wide display rate and interval for a file of frameRate.
PlayInterval UpdatePlayInterval(double frameRate);
// The exact rate to keep for a file whose reader states readerRate and whose whole rate (with its
// fallback when the file states none) is wholeRate.
double ExactFileFrameRate(double readerRate, int wholeRate);
PlayInterval CurrentPlayInterval();

// The integer rate stored for a file: the reader's rate truncated. A rate that truncates to 0 or
// less (unknown, or below one frame per second) falls back to 30 with a log entry.
constexpr int kFallbackFrameRate = 30;
int FileFrameRateOf(double readerRate, int sourceIndex);

// Row of the 51 x 256 brightness and contrast tables for a factor 0.1..5.1 (clamped).
int TableLevel(float factor);
float ClampFactor(float factor);

// Frame conversions of the file frames. Any size: a tail that does not fill a chunk of 16 pixels
// (or a 64-byte block of a row) is done pixel by pixel.
void ConvertFrame24To32(uint8_t* dst32, const uint8_t* src24, int width, int height, int threads);
void ConvertFrame32To24(uint8_t* dst24, const uint8_t* src32, int width, int height, int threads);
void FlipRowsVertically(uint8_t* buffer, int width, int height, int bytesPerPixel);
// Swaps the first and third byte of every 3-byte pixel of n 16-pixel steps.
void SwapRedBlue(uint8_t* buffer, size_t steps);
// Copies n 16-byte blocks, exchanging the two bytes of every 16-bit pair.
void CopySwapBytePairs(const uint8_t* src, uint8_t* dst, size_t blocks);
// Every byte v becomes table[v].
void ApplyTable(uint8_t* bytes, size_t count, const std::array<uint8_t, 256>& table);
// The same for the three colour bytes of each of n 4-byte pixels; the fourth stays as it is.
void ApplyTableToColours(uint8_t* pixels, size_t n, const std::array<uint8_t, 256>& table);

} // namespace kst
