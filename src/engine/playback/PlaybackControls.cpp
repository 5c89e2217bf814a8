#include "engine/playback/PlaybackControls.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <tmmintrin.h>

#include "foundation/MorvLog.h"

namespace kst {

std::atomic<int32_t> PlayState{1};
std::atomic<uint32_t> GlobalFrame{0};

namespace {
std::mutex speedMutex;
int speedIndex = 0;
PlayInterval interval{};
constexpr int kMultipliers[kPlaySpeedCount - 1] = {1, 2, 4, 8, 16};
constexpr int kFastestRate = 200;

// Runs body(first, count) over count items split into t equal consecutive chunks.
template <class Body>
void ForChunks(size_t count, int threads, Body body)
{
    const size_t t = static_cast<size_t>(std::clamp(threads, 1, 64));
    const size_t chunk = count / t;
    if (t == 1 || chunk == 0) {
        body(size_t{0}, count);
        return;
    }
    std::vector<std::jthread> workers;
    workers.reserve(t - 1);
    for (size_t i = 1; i < t; ++i) {
        const size_t first = i * chunk;
        const size_t n = i + 1 == t ? count - first : chunk;
        workers.emplace_back([=] { body(first, n); });
    }
    body(size_t{0}, chunk);
}
} // namespace

PlayInterval ComputePlayInterval(double frameRate, int index, PlayInterval previous)
{
    if (index < 0 || index >= kPlaySpeedCount) {
        return previous;
    }
    const double rate = std::isfinite(frameRate) && frameRate >= 1.0 ? std::min(frameRate, 1.0e6) : 1.0;
    PlayInterval r;
    r.displayRate = index == kPlaySpeedCount - 1 ? kFastestRate : static_cast<int>(rate) * kMultipliers[index];
    r.exactRate = index == kPlaySpeedCount - 1 ? double(kFastestRate) : rate * kMultipliers[index];
    r.intervalMs = std::max<uint32_t>(1u, static_cast<uint32_t>(1000 / r.displayRate));
    return r;
}

void SetFilePlaySpeed(int index)
{
    std::lock_guard<std::mutex> g(speedMutex);
    speedIndex = index;
}

int GetFilePlaySpeed()
{
    std::lock_guard<std::mutex> g(speedMutex);
    return speedIndex;
}

PlayInterval UpdatePlayInterval(double frameRate)
{
    std::lock_guard<std::mutex> g(speedMutex);
    interval = ComputePlayInterval(frameRate, speedIndex, interval);
    return interval;
}

PlayInterval CurrentPlayInterval()
{
    std::lock_guard<std::mutex> g(speedMutex);
    return interval;
}

int FileFrameRateOf(double readerRate, int sourceIndex)
{
    const double truncated = std::isfinite(readerRate) ? std::trunc(readerRate) : 0.0;
    if (truncated < 1.0 || truncated > 1.0e6) {
        KST_LOG(0, "C439", "Source %d: the video file gives no usable frame rate (%g), %d frames per second assumed",
                sourceIndex + 1, readerRate, kFallbackFrameRate);
        return kFallbackFrameRate;
    }
    return static_cast<int>(truncated);
}

double ExactFileFrameRate(double readerRate, int wholeRate)
{
    // The exact rate only where the whole one was taken from it, not from the fallback.
    if (std::isfinite(readerRate) && readerRate >= 1.0 && readerRate <= 1.0e6 &&
        static_cast<int>(std::trunc(readerRate)) == wholeRate) {
        return readerRate;
    }
    return wholeRate;
}

float ClampFactor(float factor)
{
    if (!std::isfinite(factor)) {
        return 1.0f;
    }
    return std::clamp(factor, 0.1f, 5.1f);
}

int TableLevel(float factor)
{
    if (!std::isfinite(factor)) {
        return 9;
    }
    return static_cast<int>(std::clamp<long>(std::lround(factor * 10.0f) - 1, 0, 50));
}

namespace {

// Four pixels per step: one 16-byte load, one byte shuffle that spreads the twelve colour bytes
// over four words and clears each fourth byte, one store. The load reads four bytes past the
// four pixels, so the vector steps stop while those bytes still belong to the run; the rest go
// one by one. The start-up check guarantees the processor has the shuffle.
// An aligned destination is written past the caches: the frame's block was last read by the
// engine on another core, and ordinary stores would first fetch every line of it from there.
__attribute__((target("ssse3"))) void Widen24To32Ssse3(uint8_t* d, const uint8_t* s, size_t n)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    size_t i = 0;
    if ((reinterpret_cast<uintptr_t>(d) & 15) == 0) {
        for (; i + 6 <= n; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, spread));
        }
        _mm_sfence(); // the streamed stores are seen before the frame is handed over
    }
    for (; i + 6 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, spread));
    }
    for (; i < n; ++i) {
        d[4 * i] = s[3 * i];
        d[4 * i + 1] = s[3 * i + 1];
        d[4 * i + 2] = s[3 * i + 2];
        d[4 * i + 3] = 0;
    }
}

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");

} // namespace

void ConvertFrame24To32(uint8_t* dst32, const uint8_t* src24, int width, int height, int threads)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    ForChunks(static_cast<size_t>(width) * static_cast<size_t>(height), threads, [=](size_t first, size_t n) {
        const uint8_t* s = src24 + first * 3;
        uint8_t* d = dst32 + first * 4;
        if (kHasSsse3) {
            Widen24To32Ssse3(d, s, n);
            return;
        }
        // Four bytes read, the fourth cleared, four written: one load and one store per pixel.
        // The chunk's last pixel is copied bytewise, so no read passes the end of the picture.
        static_assert(std::endian::native == std::endian::little);
        for (size_t i = 0; i + 1 < n; ++i, s += 3, d += 4) {
            uint32_t v;
            std::memcpy(&v, s, 4);
            v &= 0x00FFFFFFu;
            std::memcpy(d, &v, 4);
        }
        if (n > 0) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 0;
        }
    });
}

void ConvertFrame32To24(uint8_t* dst24, const uint8_t* src32, int width, int height, int threads)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    ForChunks(static_cast<size_t>(width) * static_cast<size_t>(height), threads, [=](size_t first, size_t n) {
        const uint8_t* s = src32 + first * 4;
        uint8_t* d = dst24 + first * 3;
        for (size_t i = 0; i < n; ++i, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    });
}

void FlipRowsVertically(uint8_t* buffer, int width, int height, int bytesPerPixel)
{
    if (buffer == nullptr || width <= 0 || height <= 1 || bytesPerPixel <= 0) {
        return;
    }
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    uint8_t block[64];
    for (int i = 0; i < height / 2; ++i) {
        uint8_t* a = buffer + static_cast<size_t>(i) * row;
        uint8_t* b = buffer + static_cast<size_t>(height - 1 - i) * row;
        for (size_t at = 0; at < row; at += sizeof block) {
            const size_t n = std::min(sizeof block, row - at);
            std::memcpy(block, a + at, n);
            std::memcpy(a + at, b + at, n);
            std::memcpy(b + at, block, n);
        }
    }
}

void SwapRedBlue(uint8_t* buffer, size_t steps)
{
    for (size_t i = 0; i < steps * 16; ++i) {
        std::swap(buffer[i * 3], buffer[i * 3 + 2]);
    }
}

void CopySwapBytePairs(const uint8_t* src, uint8_t* dst, size_t blocks)
{
    for (size_t i = 0; i < blocks * 16; i += 2) {
        const uint8_t lo = src[i];
        dst[i] = src[i + 1];
        dst[i + 1] = lo;
    }
}

void ApplyTable(uint8_t* bytes, size_t count, const std::array<uint8_t, 256>& table)
{
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = table[bytes[i]];
    }
}

void ApplyTableToColours(uint8_t* pixels, size_t n, const std::array<uint8_t, 256>& table)
{
    for (size_t i = 0; i < n; ++i, pixels += 4) {
        pixels[0] = table[pixels[0]];
        pixels[1] = table[pixels[1]];
        pixels[2] = table[pixels[2]];
    }
}

} // namespace kst
