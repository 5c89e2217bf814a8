#include "render/LayerBlend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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

// Where output pixel i lands: its centre (i + 0.5) in source units, less half a pixel, in 16.16 fixed
// point; the columns step by a fixed increment from the first, the rows each from its own centre.
// Each lands between the source pair (first, first + 1) with the second's weight 0..255; 256 stands
// for the last source pixel alone, so that the pair never leaves the image.
std::vector<PictureScaler::Tap> ScaleTaps(int in, int out, bool stepped)
{
    std::vector<PictureScaler::Tap> taps(static_cast<size_t>(out));
    const double ratio = static_cast<double>(in) / static_cast<double>(out);
    const auto step = static_cast<int64_t>(ratio * 65536.0);
    int64_t f = static_cast<int64_t>(0.5 * ratio * 65536.0) - 32768;
    for (int i = 0; i < out; ++i) {
        if (!stepped) {
            f = static_cast<int64_t>((i + 0.5) * ratio * 65536.0) - 32768;
        }
        const int64_t p = f >= 0 ? f >> 16 : -(((-f) + 65535) >> 16);
        PictureScaler::Tap& t = taps[static_cast<size_t>(i)];
        if (p < 0 || in < 2) {
            t = PictureScaler::Tap{0, 0};
        } else if (p >= in - 1) {
            t = PictureScaler::Tap{in - 2, 256};
        } else {
            t = PictureScaler::Tap{static_cast<int>(p), static_cast<uint32_t>((f & 0xFFFF) >> 8)};
        }
        f += step;
    }
    return taps;
}

// a (256 - w) + b w per channel, rounded down: two channels at a time in one 32-bit lane pair.
// Written as 256 a + (b - a) w, the vector forms below give the same sums.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t iw = 256u - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
    return rb | ga;
}

// Output columns [0, n) of one source row scaled across, from column `from` of the taps.
void ScaleRowPlain(const uint8_t* row, int width, const int32_t* first, const int16_t* weights, uint32_t* out, int from,
                   int n)
{
    for (int i = from; i < n; ++i) {
        uint32_t a = 0, b = 0;
        std::memcpy(&a, row + static_cast<size_t>(first[i]) * 4, 4);
        if (width < 2) {
            out[i] = a;
            continue;
        }
        std::memcpy(&b, row + static_cast<size_t>(first[i] + 1) * 4, 4);
        out[i] = Mix(a, b, static_cast<uint32_t>(weights[static_cast<size_t>(i) * 4]));
    }
}

void MixRowsPlain(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int from, int n)
{
    for (int i = from; i < n; ++i) {
        out[i] = Mix(a[i], b[i], w);
    }
}

#if defined(__SSE2__)
// 16-bit lanes: 256 a + (b - a) w. The true value lies in 0..65280, so the lanes' wrap-around on the
// way still ends on it exactly.
inline __m128i MixLanes(__m128i a, __m128i b, __m128i w)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), w)), 8);
}

// Two taps' pairs (each two neighbouring source pixels, one 8-byte load) mixed by their weights.
inline __m128i ScaleTwo(const uint8_t* row, const int32_t* first, const int16_t* weights)
{
    const __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<size_t>(first[0]) * 4));
    const __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<size_t>(first[1]) * 4));
    // a0 b0 a1 b1 -> a0 a1 b0 b1
    const __m128i p = _mm_shuffle_epi32(_mm_unpacklo_epi64(p0, p1), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i zero = _mm_setzero_si128();
    return MixLanes(_mm_unpacklo_epi8(p, zero), _mm_unpackhi_epi8(p, zero),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)));
}

int ScaleRowSse2(const uint8_t* row, const int32_t* first, const int16_t* weights, uint32_t* out, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i lo = ScaleTwo(row, first + i, weights + static_cast<size_t>(i) * 4);
        const __m128i hi = ScaleTwo(row, first + i + 2, weights + static_cast<size_t>(i) * 4 + 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}

int MixRowsSse2(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wv = _mm_set1_epi16(static_cast<int16_t>(w));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = MixLanes(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), wv);
        const __m128i hi = MixLanes(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), wv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}
#endif

#if defined(__x86_64__)
#define KST_AVX2 __attribute__((target("avx2")))

KST_AVX2 inline __m256i MixLanes256(__m256i a, __m256i b, __m256i w)
{
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w)), 8);
}

// Eight outputs whose taps all lie within eight neighbouring source pixels (every block of an
// enlargement): one load, and each output's pair picked out of it.
KST_AVX2 inline void ScaleEight(const uint8_t* row, int base, const int32_t* first, const int16_t* weights, uint32_t* out)
{
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + static_cast<size_t>(base) * 4));
    const __m256i at = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)), _mm256_set1_epi32(base));
    const __m256i a = _mm256_permutevar8x32_epi32(pixels, at);
    const __m256i b = _mm256_permutevar8x32_epi32(pixels, _mm256_add_epi32(at, _mm256_set1_epi32(1)));
    // The unpacking keeps the 128-bit halves: the low lanes hold outputs (0 1 | 4 5), the high (2 3 | 6 7).
    const __m256i w0123 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
    const __m256i w4567 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 16));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = MixLanes256(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                   _mm256_permute2x128_si256(w0123, w4567, 0x20));
    const __m256i hi = MixLanes256(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                   _mm256_permute2x128_si256(w0123, w4567, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(lo, hi));
}

KST_AVX2 int ScaleRowAvx2(const uint8_t* row, int width, const int32_t* first, const int16_t* weights, uint32_t* out,
                          int n)
{
    if (width < 8) {
        return 0; // no load of eight source pixels fits
    }
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // The taps only move right: the eighth is the farthest.
        const int base = std::min(first[i], width - 8);
        if (first[i + 7] - base <= 6) {
            ScaleEight(row, base, first + i, weights + static_cast<size_t>(i) * 4, out + i);
            continue;
        }
        // A reduction: the eight spread wider, so each pair is loaded by itself.
        const int16_t* w = weights + static_cast<size_t>(i) * 4;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(ScaleTwo(row, first + i, w), ScaleTwo(row, first + i + 2, w + 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4),
                         _mm_packus_epi16(ScaleTwo(row, first + i + 4, w + 16), ScaleTwo(row, first + i + 6, w + 24)));
    }
    return i;
}

KST_AVX2 inline __m256i MixEightOfRows(const uint32_t* a, const uint32_t* b, __m256i w)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i lo = MixLanes256(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero), w);
    const __m256i hi = MixLanes256(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero), w);
    return _mm256_packus_epi16(lo, hi);
}

// Streamed, the output rows are written past the caches (from the row's first aligned pixel on;
// the head written plainly is written again there, with the same values); the caller fences.
KST_AVX2 int MixRowsAvx2(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n, bool stream)
{
    const __m256i wv = _mm256_set1_epi16(static_cast<int16_t>(w));
    int i = 0;
    if (!stream || n < 8) {
        for (; i + 8 <= n; i += 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), MixEightOfRows(a + i, b + i, wv));
        }
        return i;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), MixEightOfRows(a, b, wv));
    i = static_cast<int>(((32u - (reinterpret_cast<uintptr_t>(out) & 31u)) & 31u) / 4u);
    for (; i + 8 <= n; i += 8) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), MixEightOfRows(a + i, b + i, wv));
    }
    return i;
}

// The rows of the video where no overlay lies, eight pixels at a time; returns the pixels done.
KST_AVX2 int CopyOpaqueAvx2(const uint8_t* s, uint8_t* o, int width)
{
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const size_t i = static_cast<size_t>(x) * 4;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i),
                            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), alpha));
    }
    return x;
}

// Whether the row's first pixels, eight at a time, hold any blue, green or red; done says how many.
KST_AVX2 bool AnyColourAvx2(const uint8_t* row, int width, int& done)
{
    __m256i any = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + static_cast<size_t>(x) * 4)));
    }
    done = x;
    return _mm256_testz_si256(any, _mm256_set1_epi32(0x00FFFFFF)) == 0;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// The units a call uses: the widest the processor has where the caller leaves it open.
PixelUnits Resolve(PixelUnits units)
{
    if (units == PixelUnits::kWidest) {
#if defined(__x86_64__)
        if (kHasAvx2) {
            return PixelUnits::kAvx2;
        }
#endif
#if defined(__SSE2__)
        return PixelUnits::kSse2;
#else
        return PixelUnits::kPlain;
#endif
    }
    return PixelUnitsAvailable(units) ? units : PixelUnits::kPlain;
}

void ScaleRow(PixelUnits units, const uint8_t* row, int width, const int32_t* first, const int16_t* weights,
              uint32_t* out, int n)
{
    int done = 0;
    // A vector pair load reads two pixels: a row of one pixel has no second.
    if (width >= 2) {
#if defined(__x86_64__)
        if (units == PixelUnits::kAvx2) {
            done = ScaleRowAvx2(row, width, first, weights, out, n);
        }
#endif
#if defined(__SSE2__)
        if (units != PixelUnits::kPlain) {
            done += ScaleRowSse2(row, first + done, weights + static_cast<size_t>(done) * 4, out + done, n - done);
        }
#endif
    }
    ScaleRowPlain(row, width, first, weights, out, done, n);
}

void MixRows(PixelUnits units, const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n, bool stream)
{
    int done = 0;
#if defined(__x86_64__)
    if (units == PixelUnits::kAvx2) {
        done = MixRowsAvx2(a, b, w, out, n, stream);
    }
#endif
#if defined(__SSE2__)
    if (units != PixelUnits::kPlain) {
        done += MixRowsSse2(a + done, b + done, w, out + done, n - done);
    }
#endif
    MixRowsPlain(a, b, w, out, done, n);
}

} // namespace

bool PixelUnitsAvailable(PixelUnits units)
{
    switch (units) {
    case PixelUnits::kPlain:
    case PixelUnits::kWidest:
        return true;
    case PixelUnits::kSse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case PixelUnits::kAvx2:
#if defined(__x86_64__)
        return kHasAvx2;
#else
        return false;
#endif
    }
    return false;
}

bool PictureScaler::SetSizes(int width, int height, int outWidth, int outHeight)
{
    if (width < 1 || height < 1 || outWidth < 1 || outHeight < 1) {
        width_ = height_ = outWidth_ = outHeight_ = 0;
        return false;
    }
    if (width == width_ && height == height_ && outWidth == outWidth_ && outHeight == outHeight_) {
        return true;
    }
    width_ = width;
    height_ = height;
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    const std::vector<Tap> columns = ScaleTaps(width, outWidth, true);
    columnFirst_.resize(columns.size());
    columnWeights_.resize(columns.size() * 4);
    for (size_t i = 0; i < columns.size(); ++i) {
        columnFirst_[i] = columns[i].first;
        std::fill_n(columnWeights_.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, static_cast<int16_t>(columns[i].weight));
    }
    rows_ = ScaleTaps(height, outHeight, false);
    return true;
}

void PictureScaler::Scale(const uint8_t* source, int sourceStrideBytes, uint8_t* out, int outStrideBytes, int left,
                          int top, int right, int bottom, PixelUnits units)
{
    right = std::min(right, outWidth_);
    bottom = std::min(bottom, outHeight_);
    if (source == nullptr || out == nullptr || left < 0 || top < 0 || left >= right || top >= bottom) {
        return;
    }
    units = Resolve(units);
    const int n = right - left;
    // A picture larger than a processor's own cache is shown, not read again here: written past
    // the caches, it neither first reads every line of its destination nor evicts the source.
    const bool stream = static_cast<size_t>(n) * static_cast<size_t>(bottom - top) * 4 >= (size_t{1} << 20);
    const int32_t* first = columnFirst_.data() + left;
    const int16_t* weights = columnWeights_.data() + static_cast<size_t>(left) * 4;
    // The two source rows scaled across that the current output row mixes, each made once.
    scaled_.resize(static_cast<size_t>(n) * 2);
    std::array<int, 2> held = {-1, -1};
    auto scaledRow = [&](int y) -> const uint32_t* {
        for (size_t k = 0; k < 2; ++k) {
            if (held[k] == y) {
                return scaled_.data() + k * static_cast<size_t>(n);
            }
        }
        // Rows only move down: the one held for the lower index is not needed again.
        const size_t k = held[0] < held[1] ? 0 : 1;
        held[k] = y;
        uint32_t* r = scaled_.data() + k * static_cast<size_t>(n);
        ScaleRow(units, source + static_cast<size_t>(y) * static_cast<size_t>(sourceStrideBytes), width_, first, weights,
                 r, n);
        return r;
    };
    for (int y = top; y < bottom; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        auto* o = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y - top) * static_cast<size_t>(outStrideBytes));
        if (height_ < 2 || t.weight == 0 || t.weight == 256) {
            const uint32_t* r = scaledRow(t.weight == 256 ? t.first + 1 : t.first);
            std::memcpy(o, r, static_cast<size_t>(n) * 4);
            continue;
        }
        MixRows(units, scaledRow(t.first), scaledRow(t.first + 1), t.weight, o, n, stream);
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed rows are seen before the picture is shown
#endif
}

void ScalePicture(const uint8_t* source, int sourceStrideBytes, int width, int height, uint8_t* out,
                  int outStrideBytes, int outWidth, int outHeight)
{
    PictureScaler scaler;
    if (scaler.SetSizes(width, height, outWidth, outHeight)) {
        scaler.Scale(source, sourceStrideBytes, out, outStrideBytes, 0, 0, outWidth, outHeight);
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
#if defined(__x86_64__)
        if (kHasAvx2) {
            x = CopyOpaqueAvx2(s, o, width);
        }
#endif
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
#if defined(__x86_64__)
    if (kHasAvx2 && AnyColourAvx2(row, width, x)) {
        return false;
    }
#endif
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
