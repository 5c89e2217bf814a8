#include "render/LayerBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kst {

int BlendWeight(float coefficient)
{
    if (!(coefficient > 0.0f)) { // also NaN
        return 0;
    }
    if (coefficient >= 1.0f) {
        return 256;
    }
    return static_cast<int>(std::lround(coefficient * 256.0f));
}

namespace {

inline uint32_t Load(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One layer over what lies beneath: beneath * w + layer * (256 - w), rounded, per channel. The
// weight is 256 where the layer is absent, so the sum is exact there.
inline void Over(uint32_t (&acc)[4], uint32_t layer, uint32_t weight)
{
    const uint32_t w = (layer & 0x00FFFFFFu) != 0 ? weight : 256u;
    const uint32_t lw = 256u - w;
    for (int k = 0; k < 4; ++k) {
        const uint32_t l = (layer >> (8 * k)) & 0xFFu;
        acc[k] = (acc[k] * w + l * lw + 128u) >> 8;
    }
}

} // namespace

#if defined(__SSE2__)
namespace {

// Two pixels widened to 16 bits a channel: the layer over acc where present, with lw = 256 - w its
// own share. acc w + l lw = 256 acc + (l - acc) lw: one multiplication, and since the true sum
// lies in 0..65535 the wrap-around of the 16-bit lanes gives it exactly.
inline __m128i Over16(__m128i acc, __m128i layer, __m128i absent, __m128i layerWeight)
{
    const __m128i lw = _mm_andnot_si128(absent, layerWeight);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(acc, 8), _mm_mullo_epi16(_mm_sub_epi16(layer, acc), lw)),
                                      _mm_set1_epi16(128));
    return _mm_srli_epi16(sum, 8);
}

// Per pixel all ones where the layer is absent (blue, green and red zero).
inline __m128i Absent(__m128i layer)
{
    return _mm_cmpeq_epi32(_mm_and_si128(layer, _mm_set1_epi32(0x00FFFFFF)), _mm_setzero_si128());
}

inline void Blend4(const uint8_t* s, const uint8_t* t, const uint8_t* a, const uint8_t* c, uint8_t* o, __m128i kA,
                   __m128i kT, __m128i kC)
{
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i absA = Absent(av), absT = Absent(tv), absC = Absent(cv);
    // Overlays are thin lines: most groups of four pixels have none, or only one layer, over them.
    const bool noA = _mm_movemask_epi8(absA) == 0xFFFF;
    const bool noT = _mm_movemask_epi8(absT) == 0xFFFF;
    const bool noC = _mm_movemask_epi8(absC) == 0xFFFF;
    if (noA && noT && noC) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), sv); // nothing over the video here
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](auto unpack8, auto unpack32) {
        __m128i acc = unpack8(sv, zero);
        if (!noA) {
            acc = Over16(acc, unpack8(av, zero), unpack32(absA, absA), kA);
        }
        if (!noT) {
            acc = Over16(acc, unpack8(tv, zero), unpack32(absT, absT), kT);
        }
        if (!noC) {
            acc = Over16(acc, unpack8(cv, zero), unpack32(absC, absC), kC);
        }
        return acc;
    };
    const __m128i lo = half([](__m128i x, __m128i y) { return _mm_unpacklo_epi8(x, y); },
                            [](__m128i x, __m128i y) { return _mm_unpacklo_epi32(x, y); });
    const __m128i hi = half([](__m128i x, __m128i y) { return _mm_unpackhi_epi8(x, y); },
                            [](__m128i x, __m128i y) { return _mm_unpackhi_epi32(x, y); });
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(lo, hi));
}

} // namespace
#endif

void BlendLayers(const uint8_t* video, const uint8_t* track, const uint8_t* arena, const uint8_t* contour,
                 int strideBytes, uint8_t* out, int outStrideBytes, int width, int height, const BlendWeights& w)
{
    const auto kA = static_cast<uint32_t>(std::clamp(w.arena, 0, 256));
    const auto kT = static_cast<uint32_t>(std::clamp(w.track, 0, 256));
    const auto kC = static_cast<uint32_t>(std::clamp(w.contour, 0, 256));
#if defined(__SSE2__)
    // The layers' own shares.
    const __m128i kA16 = _mm_set1_epi16(static_cast<int16_t>(256 - kA));
    const __m128i kT16 = _mm_set1_epi16(static_cast<int16_t>(256 - kT));
    const __m128i kC16 = _mm_set1_epi16(static_cast<int16_t>(256 - kC));
#endif
    for (int y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(strideBytes);
        const uint8_t* s = video + row;
        const uint8_t* t = track + row;
        const uint8_t* a = arena + row;
        const uint8_t* c = contour + row;
        uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(outStrideBytes);
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4) {
            const size_t i = static_cast<size_t>(x) * 4;
            Blend4(s + i, t + i, a + i, c + i, o + i, kA16, kT16, kC16);
        }
#endif
        for (; x < width; ++x) { // the row's last pixels, exactly up to its width
            const size_t i = static_cast<size_t>(x) * 4;
            const uint32_t av = Load(a + i), tv = Load(t + i), cv = Load(c + i);
            if (((av | tv | cv) & 0x00FFFFFFu) == 0) {
                std::memcpy(o + i, s + i, 4);
                continue;
            }
            uint32_t acc[4] = {s[i], s[i + 1], s[i + 2], s[i + 3]};
            Over(acc, av, kA);
            Over(acc, tv, kT);
            Over(acc, cv, kC);
            for (int k = 0; k < 4; ++k) {
                o[i + static_cast<size_t>(k)] = static_cast<uint8_t>(acc[k]);
            }
        }
    }
}

void DecimatePixels(const uint8_t* source, int sourceStrideBytes, int c, uint8_t* out, int outStrideBytes, int width,
                    int height)
{
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const uint8_t*>(source) +
                          static_cast<size_t>(y) * static_cast<size_t>(c) * static_cast<size_t>(sourceStrideBytes);
        uint8_t* dst = out + static_cast<size_t>(y) * static_cast<size_t>(outStrideBytes);
        for (int x = 0; x < width; ++x) {
            std::memcpy(dst + static_cast<size_t>(x) * 4, src + static_cast<size_t>(x) * static_cast<size_t>(c) * 4, 4);
        }
    }
}

void CopyPixelRows(const uint8_t* source, int sourceStrideBytes, uint8_t* out, int outStrideBytes, int width,
                   int height)
{
    const size_t bytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(out + static_cast<size_t>(y) * static_cast<size_t>(outStrideBytes),
                    source + static_cast<size_t>(y) * static_cast<size_t>(sourceStrideBytes), bytes);
    }
}

void ClearPixelRows(uint8_t* out, int strideBytes, int width, int height)
{
    const size_t bytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memset(out + static_cast<size_t>(y) * static_cast<size_t>(strideBytes), 0, bytes);
    }
}

} // namespace kst
