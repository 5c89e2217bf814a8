#include "render/LayerBlend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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
                   __m128i kT, __m128i kC, __m128i alpha)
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
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(sv, alpha)); // nothing over the video here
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
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(_mm_packus_epi16(lo, hi), alpha));
}

} // namespace
#endif

void BlendLayers(const uint8_t* video, const uint8_t* track, const uint8_t* arena, const uint8_t* contour,
                 int strideBytes, uint8_t* out, int outStrideBytes, int width, int height, const BlendWeights& w,
                 bool opaque)
{
    const auto kA = static_cast<uint32_t>(std::clamp(w.arena, 0, 256));
    const auto kT = static_cast<uint32_t>(std::clamp(w.track, 0, 256));
    const auto kC = static_cast<uint32_t>(std::clamp(w.contour, 0, 256));
#if defined(__SSE2__)
    // The layers' own shares.
    const __m128i kA16 = _mm_set1_epi16(static_cast<int16_t>(256 - kA));
    const __m128i kT16 = _mm_set1_epi16(static_cast<int16_t>(256 - kT));
    const __m128i kC16 = _mm_set1_epi16(static_cast<int16_t>(256 - kC));
    const __m128i alpha = _mm_set1_epi32(opaque ? static_cast<int>(0xFF000000u) : 0);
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
            Blend4(s + i, t + i, a + i, c + i, o + i, kA16, kT16, kC16, alpha);
        }
#endif
        for (; x < width; ++x) { // the row's last pixels, exactly up to its width
            const size_t i = static_cast<size_t>(x) * 4;
            const uint32_t av = Load(a + i), tv = Load(t + i), cv = Load(c + i);
            if (((av | tv | cv) & 0x00FFFFFFu) == 0) {
                std::memcpy(o + i, s + i, 4);
            } else {
                uint32_t acc[4] = {s[i], s[i + 1], s[i + 2], s[i + 3]};
                Over(acc, av, kA);
                Over(acc, tv, kT);
                Over(acc, cv, kC);
                for (int k = 0; k < 4; ++k) {
                    o[i + static_cast<size_t>(k)] = static_cast<uint8_t>(acc[k]);
                }
            }
            if (opaque) {
                o[i + 3] = 0xFF;
            }
        }
    }
}

namespace {

// One output column or row of a scaling: the source pair (first, first + 1) and the second's weight
// (0..255; 256 stands for the last source pixel alone, so that the pair never leaves the image).
struct ScaleTap {
    int first = 0;
    uint32_t weight = 0;
};

// Where output pixel i lands: its centre (i + 0.5) in source units, less half a pixel, in 16.16 fixed
// point; the columns step by a fixed increment from the first, the rows each from its own centre.
std::vector<ScaleTap> ScaleTaps(int in, int out, bool stepped)
{
    std::vector<ScaleTap> taps(static_cast<size_t>(out));
    const double ratio = static_cast<double>(in) / static_cast<double>(out);
    const auto step = static_cast<int64_t>(ratio * 65536.0);
    int64_t f = static_cast<int64_t>(0.5 * ratio * 65536.0) - 32768;
    for (int i = 0; i < out; ++i) {
        if (!stepped) {
            f = static_cast<int64_t>((i + 0.5) * ratio * 65536.0) - 32768;
        }
        const int64_t p = f >= 0 ? f >> 16 : -(((-f) + 65535) >> 16);
        ScaleTap& t = taps[static_cast<size_t>(i)];
        if (p < 0 || in < 2) {
            t = ScaleTap{0, 0};
        } else if (p >= in - 1) {
            t = ScaleTap{in - 2, 256};
        } else {
            t = ScaleTap{static_cast<int>(p), static_cast<uint32_t>((f & 0xFFFF) >> 8)};
        }
        f += step;
    }
    return taps;
}

// a (256 - w) + b w per channel, rounded down: two channels at a time in one 32-bit lane pair.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t iw = 256u - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
    return rb | ga;
}

// Each column tap's two weights, four times each (one per channel of its pair's two pixels).
std::vector<int16_t> TapWeights(const std::vector<ScaleTap>& taps)
{
    std::vector<int16_t> w(taps.size() * 8);
    for (size_t i = 0; i < taps.size(); ++i) {
        for (size_t k = 0; k < 4; ++k) {
            w[i * 8 + k] = static_cast<int16_t>(256 - taps[i].weight);
            w[i * 8 + 4 + k] = static_cast<int16_t>(taps[i].weight);
        }
    }
    return w;
}

// One source row scaled across: out[i] mixes the tap's pair.
void ScaleRow(const uint8_t* row, int width, const std::vector<ScaleTap>& taps, const std::vector<int16_t>& weights,
              uint32_t* out)
{
    const int n = static_cast<int>(taps.size());
    int i = 0;
#if defined(__SSE2__)
    if (width >= 2) {
        const __m128i zero = _mm_setzero_si128();
        const auto* w = reinterpret_cast<const __m128i*>(weights.data());
        for (; i + 2 <= n; i += 2) {
            // Each tap's pair is two neighbouring pixels: one 8-byte load.
            const __m128i p0 = _mm_loadl_epi64(
                reinterpret_cast<const __m128i*>(row + static_cast<size_t>(taps[static_cast<size_t>(i)].first) * 4));
            const __m128i p1 = _mm_loadl_epi64(
                reinterpret_cast<const __m128i*>(row + static_cast<size_t>(taps[static_cast<size_t>(i) + 1].first) * 4));
            const __m128i m0 = _mm_mullo_epi16(_mm_unpacklo_epi8(p0, zero), _mm_loadu_si128(w + i));
            const __m128i m1 = _mm_mullo_epi16(_mm_unpacklo_epi8(p1, zero), _mm_loadu_si128(w + i + 1));
            const __m128i s0 = _mm_add_epi16(m0, _mm_srli_si128(m0, 8));
            const __m128i s1 = _mm_add_epi16(m1, _mm_srli_si128(m1, 8));
            const __m128i sum = _mm_srli_epi16(_mm_unpacklo_epi64(s0, s1), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(sum, sum));
        }
    }
#endif
    for (; i < n; ++i) {
        const ScaleTap& t = taps[static_cast<size_t>(i)];
        uint32_t a = 0, b = 0;
        std::memcpy(&a, row + static_cast<size_t>(t.first) * 4, 4);
        if (width >= 2) {
            std::memcpy(&b, row + static_cast<size_t>(t.first + 1) * 4, 4);
        }
        out[i] = t.weight == 0 ? a : t.weight == 256 ? b : Mix(a, b, t.weight);
    }
}

// out = a (256 - w) + b w per channel, rounded down, for n pixels.
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(256 - w));
    const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(w));
    for (; i + 4 <= n; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        out[i] = Mix(a[i], b[i], w);
    }
}

} // namespace

void ScalePicture(const uint8_t* source, int sourceStrideBytes, int width, int height, uint8_t* out,
                  int outStrideBytes, int outWidth, int outHeight)
{
    if (source == nullptr || out == nullptr || width < 1 || height < 1 || outWidth < 1 || outHeight < 1) {
        return;
    }
    const std::vector<ScaleTap> columns = ScaleTaps(width, outWidth, true);
    const std::vector<int16_t> columnWeights = TapWeights(columns);
    const std::vector<ScaleTap> rows = ScaleTaps(height, outHeight, false);
    // The two source rows scaled across that the current output row mixes, each made once.
    std::vector<uint32_t> scaled(static_cast<size_t>(outWidth) * 2);
    std::array<int, 2> held = {-1, -1};
    auto scaledRow = [&](int y) -> const uint32_t* {
        for (size_t k = 0; k < 2; ++k) {
            if (held[k] == y) {
                return scaled.data() + k * static_cast<size_t>(outWidth);
            }
        }
        // Rows only move down: the one held for the lower index is not needed again.
        const size_t k = held[0] < held[1] ? 0 : 1;
        held[k] = y;
        uint32_t* r = scaled.data() + k * static_cast<size_t>(outWidth);
        ScaleRow(source + static_cast<size_t>(y) * static_cast<size_t>(sourceStrideBytes), width, columns, columnWeights, r);
        return r;
    };
    for (int y = 0; y < outHeight; ++y) {
        const ScaleTap& t = rows[static_cast<size_t>(y)];
        auto* o = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * static_cast<size_t>(outStrideBytes));
        const int top = std::min(t.first, height - 1);
        if (height < 2 || t.weight == 0 || t.weight == 256) {
            const uint32_t* r = scaledRow(t.weight == 256 ? t.first + 1 : top);
            std::memcpy(o, r, static_cast<size_t>(outWidth) * 4);
            continue;
        }
        const uint32_t* a = scaledRow(top);
        const uint32_t* b = scaledRow(top + 1);
        MixRows(a, b, t.weight, o, outWidth);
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

void CopyVideoRows(const uint8_t* source, int sourceStrideBytes, uint8_t* out, int outStrideBytes, int width,
                   int height, bool opaque)
{
    if (!opaque) {
        CopyPixelRows(source, sourceStrideBytes, out, outStrideBytes, width, height);
        return;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = source + static_cast<size_t>(y) * static_cast<size_t>(sourceStrideBytes);
        uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(outStrideBytes);
        int x = 0;
#if defined(__SSE2__)
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (; x + 4 <= width; x += 4) {
            const size_t i = static_cast<size_t>(x) * 4;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i),
                             _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), alpha));
        }
#endif
        for (; x < width; ++x) {
            const size_t i = static_cast<size_t>(x) * 4;
            std::memcpy(o + i, s + i, 3);
            o[i + 3] = 0xFF;
        }
    }
}

bool PixelRowEmpty(const uint8_t* row, int width)
{
    int x = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + static_cast<size_t>(x) * 4)));
    }
    any = _mm_and_si128(any, _mm_set1_epi32(0x00FFFFFF));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) {
        return false;
    }
#endif
    for (; x < width; ++x) {
        const uint8_t* p = row + static_cast<size_t>(x) * 4;
        if ((p[0] | p[1] | p[2]) != 0) {
            return false;
        }
    }
    return true;
}

void ClearPixelRows(uint8_t* out, int strideBytes, int width, int height)
{
    const size_t bytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memset(out + static_cast<size_t>(y) * static_cast<size_t>(strideBytes), 0, bytes);
    }
}

} // namespace kst
