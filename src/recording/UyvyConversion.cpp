#include "recording/UyvyConversion.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kst {

namespace {

uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Fixed-point (x 1024) form of the studio-range BT.601 coefficients of RGBToYCbCrPixel. For any
// 8-bit red, green and blue the results lie in 16..235 (luma) and 16..240 (chroma).
constexpr int kLumaR = 263, kLumaG = 516, kLumaB = 100, kLumaOffset = 16 * 1024 + 512;
constexpr int kCbR = -152, kCbG = -298, kCbB = 450;
constexpr int kCrR = 450, kCrG = -377, kCrB = -73;
constexpr int kChromaOffset = 128 * 1024 + 512;

inline int LumaOf(int r, int g, int b) { return (kLumaR * r + kLumaG * g + kLumaB * b + kLumaOffset) >> 10; }
inline int CbOf(int r, int g, int b) { return (kCbR * r + kCbG * g + kCbB * b + kChromaOffset) >> 10; }
inline int CrOf(int r, int g, int b) { return (kCrR * r + kCrG * g + kCrB * b + kChromaOffset) >> 10; }

// Pixels [x, width) of one row, a pair at a time; x is even.
void ConvertTail(const uint8_t* s, uint8_t* d, int x, int width)
{
    for (; x < width; x += 2) {
        const uint8_t* p = s + 4 * x;
        const uint8_t* q = x + 1 < width ? p + 4 : p;
        const int b0 = p[0], g0 = p[1], r0 = p[2];
        const int b1 = q[0], g1 = q[1], r1 = q[2];
        const int cb = (CbOf(r0, g0, b0) + CbOf(r1, g1, b1) + 1) >> 1;
        const int cr = (CrOf(r0, g0, b0) + CrOf(r1, g1, b1) + 1) >> 1;
        uint8_t* o = d + 2 * x;
        o[0] = Clamp8(cb);
        o[1] = Clamp8(LumaOf(r0, g0, b0));
        o[2] = Clamp8(cr);
        o[3] = Clamp8(LumaOf(r1, g1, b1));
    }
}

#if defined(__SSE2__)

// The four 32-bit lanes {a0 + a1, a2 + a3, b0 + b1, b2 + b3}: the two products of each pixel that
// _mm_madd_epi16 leaves side by side, added.
inline __m128i PixelSums(__m128i a, __m128i b)
{
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

inline __m128i Evens(__m128i lo, __m128i hi)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
}

inline __m128i Odds(__m128i lo, __m128i hi)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(3, 1, 3, 1)));
}

// The same integer formulas as the pair loop, on eight pixels (32 bytes in, 16 out). The unused
// fourth byte is multiplied by zero; no clamp is needed since every result lies inside 0..255.
int ConvertEights(const uint8_t* s, uint8_t* d, int width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lumaK = _mm_setr_epi16(kLumaB, kLumaG, kLumaR, 0, kLumaB, kLumaG, kLumaR, 0);
    const __m128i cbK = _mm_setr_epi16(kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0);
    const __m128i crK = _mm_setr_epi16(kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0);
    const __m128i lumaOffset = _mm_set1_epi32(kLumaOffset);
    const __m128i chromaOffset = _mm_set1_epi32(kChromaOffset);
    const __m128i one = _mm_set1_epi32(1);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x + 16));
        const __m128i px[4] = {_mm_unpacklo_epi8(p0, zero), _mm_unpackhi_epi8(p0, zero), _mm_unpacklo_epi8(p1, zero),
                               _mm_unpackhi_epi8(p1, zero)};
        auto channel = [&](__m128i k, __m128i offset, __m128i& lo, __m128i& hi) {
            lo = _mm_srai_epi32(
                _mm_add_epi32(PixelSums(_mm_madd_epi16(px[0], k), _mm_madd_epi16(px[1], k)), offset), 10);
            hi = _mm_srai_epi32(
                _mm_add_epi32(PixelSums(_mm_madd_epi16(px[2], k), _mm_madd_epi16(px[3], k)), offset), 10);
        };
        __m128i yLo, yHi, cbLo, cbHi, crLo, crHi;
        channel(lumaK, lumaOffset, yLo, yHi);
        channel(cbK, chromaOffset, cbLo, cbHi);
        channel(crK, chromaOffset, crLo, crHi);
        const __m128i u = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(Evens(cbLo, cbHi), Odds(cbLo, cbHi)), one), 1);
        const __m128i v = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(Evens(crLo, crHi), Odds(crLo, crHi)), one), 1);
        const __m128i words = _mm_or_si128(_mm_or_si128(u, _mm_slli_epi32(Evens(yLo, yHi), 8)),
                                           _mm_or_si128(_mm_slli_epi32(v, 16), _mm_slli_epi32(Odds(yLo, yHi), 24)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), words);
    }
    return x;
}

#else

int ConvertEights(const uint8_t*, uint8_t*, int) { return 0; }

#endif

} // namespace

void ConvertBgrxToUyvy(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height)
{
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
        ConvertTail(s, d, ConvertEights(s, d, width), width);
    }
}

} // namespace kst
