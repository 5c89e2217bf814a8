/*
 * Runs per-pixel operations on image regions by cutting them into horizontal stripes and giving
 * each stripe to one OpenMP worker. A public function checks the arguments it must reject up
 * front, then hands a row lambda to RunStripes, which asks StripeWorkersForBytes for a worker
 * count, takes each stripe's rows from StripeRowsOf and folds the stripe statuses into 0 or
 * kStripeFailed. The only state shared between calls is four atomic settings, which influence how
 * many workers run but not the pixels produced. Lambdas may refer to the caller's locals because
 * the parallel loop joins before RunStripes returns.
 */
#include "engine/StripeOps.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include <emmintrin.h>
#include <sched.h>

namespace kst {

namespace {

// The processors this process may run on: its affinity mask, which taskset or a container narrows,
// not every processor of the machine (more workers than that would only take turns).
int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's processor mask is larger than a cpu_set_t can hold, so the
    // count then comes from hardware_concurrency, which may itself return 0 and is raised to 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// One worker until StripeSetThreadCount is called, so by default every operation runs on the
// calling thread. The four settings are read separately; a call that meets a mix of old and new
// values merely picks another worker count.
std::atomic<int> gWorkers{1};
std::atomic<int> gActiveSources{1};
std::atomic<int> gCores{UsableCores()};
std::atomic<int64_t> gBytesPerWorker{kStripeBytesPerWorker};

// Runs rowOp(firstRow, rowCount) on each stripe; the statuses stay with this call, so several
// sources may run stripe operations at once. rowBytes is the pixel bytes of one row of the
// widest image of the call: the work that decides how many workers are worth waking.
template <typename RowOp>
int RunStripes(int height, int64_t rowBytes, RowOp rowOp, std::array<double, kStripeMaxThreads>* partial = nullptr)
{
    // The height is widened before multiplying so that large images do not overflow int. A
    // negative width counts as no work here, which selects the single-worker path, where the row
    // lambda then reports the bad width.
    const int w = StripeWorkersForBytes(static_cast<int64_t>(height) * std::max<int64_t>(rowBytes, 0));
    std::array<int, kStripeMaxThreads> status{};
    if (w == 1) {
        // No team at all: a parallel region of one still costs a wake-up and a join.
        double sum = 0.0;
        // With no rows the lambda is not called, so an empty region succeeds even with null image
        // pointers.
        status[0] = height > 0 ? rowOp(0, height, sum) : 0;
        if (partial != nullptr) {
            (*partial)[0] = sum;
        }
        return status[0] != 0 ? kStripeFailed : 0;
    }
#pragma omp parallel for num_threads(w) schedule(static)
    // The loop index is the stripe number, not the thread number, so all stripes are processed
    // even if the runtime grants fewer threads than asked for. Each pass writes only its own
    // status and partial entry, hence no lock.
    for (int i = 0; i < w; ++i) {
        const StripeRows rows = StripeRowsOf(height, w, i);
        double sum = 0.0;
        // A stripe has no rows when there are more workers than rows, for instance the third of
        // three workers on a two-row image.
        status[i] = rows.count > 0 ? rowOp(rows.first, rows.count, sum) : 0;
        if (partial != nullptr) {
            (*partial)[i] = sum;
        }
    }
    // The -8 of a failing stripe is not passed on; callers see only kStripeFailed. Other stripes
    // may already have written their rows by then.
    for (int i = 0; i < w; ++i) {
        if (status[i] != 0) {
            return kStripeFailed;
        }
    }
    return 0;
}

// A width of 0 passes, and the pixel loops then do nothing.
bool BadArgs(const void* a, int width) { return a == nullptr || width < 0; }

// Grey values of the row's pixels sixteen at a time, the same float operations in the same order
// as one pixel at a time (products, the first two added, the third added, clamped, one half added,
// truncated), so every value is the scalar one. Returns how many pixels it converted.
int GreyRun16(const uint8_t* s, uint8_t* o, int width, float k0, float k1, float k2)
{
    const __m128 c0 = _mm_set1_ps(k0), c1 = _mm_set1_ps(k1), c2 = _mm_set1_ps(k2);
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128i byte = _mm_set1_epi32(0xFF);
    auto four = [&](const uint8_t* p) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // The 32-bit lanes are little-endian, so byte 0 of each pixel is in the low eight bits and
        // bytes 1 and 2 come down by shifts of 8 and 16. Byte 3 is masked away.
        const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(px, byte));
        const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), byte));
        const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), byte));
        // Float addition is not associative, so this grouping must stay the same as the
        // left-to-right sum in the scalar loop of StripeColorToGray; otherwise pixels could change
        // value depending on whether they fall in a block or in the row's tail.
        __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, b), _mm_mul_ps(c1, g)), _mm_mul_ps(c2, r));
        v = _mm_min_ps(_mm_max_ps(v, zero), top);
        return _mm_cvttps_epi32(_mm_add_ps(v, half));
    };
    int x = 0;
    // Only whole blocks of 16 pixels (64 source bytes) are taken, so no load or store passes the
    // end of the row. At width 40 two blocks run, 32 is returned, and the caller converts the last
    // 8 pixels.
    for (; x + 16 <= width; x += 16, s += 64) {
        const __m128i lo = _mm_packs_epi32(four(s), four(s + 16));
        const __m128i hi = _mm_packs_epi32(four(s + 32), four(s + 48));
        // The lanes already lie in 0..255, so the two saturating packs only narrow them and keep
        // the pixel order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(lo, hi));
    }
    return x;
}

uint8_t Saturate(double v)
{
    // Halves round upwards: 127.5 becomes 128 and 127.4 becomes 127. The clamp must precede the
    // cast, since converting an out-of-range double to uint8_t is undefined.
    const double r = std::floor(v + 0.5);
    return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
}

// Applies op to two single-byte rows. Each output byte depends only on the input bytes at the same
// position, so d may be the same image as s1 or s2 if its step is the same too; StripeAndInPlace
// relies on this.
template <typename PixelOp>
int Binary1(const uint8_t* s1, int st1, const uint8_t* s2, int st2, uint8_t* d, int dst, int width, int height,
            PixelOp op)
{
    // Negative heights have to be caught before RunStripes, which treats them like an empty region
    // and would return success.
    if (height < 0) {
        return kStripeFailed;
    }
    return RunStripes(height, static_cast<int64_t>(width), [=](int y0, int n, double&) {
        if (BadArgs(s1, width) || BadArgs(s2, width) || BadArgs(d, width)) {
            return -8;
        }
        const int w = width; // a local: not read again after every byte stored
        for (int y = y0; y < y0 + n; ++y) {
            // The row offset is computed in ptrdiff_t because row times step can exceed int on
            // large images.
            const uint8_t* a = s1 + static_cast<ptrdiff_t>(y) * st1;
            const uint8_t* b = s2 + static_cast<ptrdiff_t>(y) * st2;
            uint8_t* o = d + static_cast<ptrdiff_t>(y) * dst;
            for (int x = 0; x < w; ++x) {
                o[x] = op(a[x], b[x]);
            }
        }
        return 0;
    });
}

template <size_t N>
int SetN(const uint8_t* value, uint8_t* dst, int dstStep, int width, int height)
{
    if (height < 0) {
        return kStripeFailed;
    }
    return RunStripes(height, static_cast<int64_t>(width) * N, [=](int y0, int n, double&) {
        if (BadArgs(dst, width)) {
            return -8;
        }
        for (int y = y0; y < y0 + n; ++y) {
            uint8_t* o = dst + static_cast<ptrdiff_t>(y) * dstStep;
            if constexpr (N == 1) {
                // The conversion to size_t comes after BadArgs, which has turned away negative
                // widths that would become huge lengths.
                std::memset(o, value[0], static_cast<size_t>(width));
            } else {
                for (int x = 0; x < width; ++x) {
                    std::memcpy(o + static_cast<ptrdiff_t>(x) * N, value, N);
                }
            }
        }
        return 0;
    });
}

} // namespace

int StripeReplace32(uint8_t* dst, int dstStep, int width, int height, uint32_t from, uint32_t to)
{
    if (height < 0) {
        return kStripeFailed;
    }
    return RunStripes(height, static_cast<int64_t>(width) * 4, [=](int y0, int n, double&) {
        if (BadArgs(dst, width)) {
            return -8;
        }
        for (int y = y0; y < y0 + n; ++y) {
            uint8_t* row = dst + static_cast<ptrdiff_t>(y) * dstStep;
            for (int x = 0; x < width; ++x) {
                uint32_t v = 0;
                // memcpy reads and writes the word without requiring the row to be 4-byte aligned
                // and without breaking the aliasing rules of a pointer cast.
                std::memcpy(&v, row + 4 * static_cast<ptrdiff_t>(x), 4);
                if (v == from) {
                    std::memcpy(row + 4 * static_cast<ptrdiff_t>(x), &to, 4);
                }
            }
        }
        return 0;
    });
}

void StripeSetThreadCount(int workers) { gWorkers.store(std::clamp(workers, 1, kStripeMaxThreads)); }

int StripeThreadCount() { return gWorkers.load(); }

void StripeSetActiveSources(int sources) { gActiveSources.store(std::clamp(sources, 1, 64)); }

int StripeActiveSources() { return gActiveSources.load(); }

void StripeSetCoreCount(int cores) { gCores.store(std::clamp(cores, 1, 4096)); }

void StripeSetBytesPerWorker(int64_t bytes) { gBytesPerWorker.store(std::max<int64_t>(bytes, 0)); }

// Takes the smallest of three limits: the configured workers, this source's share of the cores,
// and the number of full bytesPerWorker portions. A 1920 x 1080 four-byte image has 8294400 bytes,
// or 7 full megabytes; with 6 workers, 8 cores and 2 sources the limits are 6, 4 and 7, so 4
// workers run.
int StripeWorkersFor(int64_t bytes, int workers, int activeSources, int cores, int64_t bytesPerWorker)
{
    const int cap = std::clamp(workers, 1, kStripeMaxThreads);
    // The cores are shared by the sources stepping at the same time: more workers than a
    // source's share only queue behind the other sources' threads.
    const int share = std::max(1, std::max(cores, 1) / std::max(activeSources, 1));
    // A portion size of 0 or less removes the work limit by setting it equal to the cap. Work
    // below one portion gives 0 here, which the final clamp raises to 1.
    const int64_t byWork = bytesPerWorker <= 0 ? cap : std::max<int64_t>(bytes, 0) / bytesPerWorker;
    return static_cast<int>(std::clamp<int64_t>(std::min<int64_t>({cap, share, byWork}), 1, cap));
}

int StripeWorkersForBytes(int64_t bytes)
{
    // Relaxed loads suffice because no other data is published through these settings.
    return StripeWorkersFor(bytes, gWorkers.load(std::memory_order_relaxed),
                            gActiveSources.load(std::memory_order_relaxed), gCores.load(std::memory_order_relaxed),
                            gBytesPerWorker.load(std::memory_order_relaxed));
}

// Ten rows over four workers give q = 2 and r = 2, so the stripes are rows 0-2, 3-5, 6-7 and 8-9.
// The stripes are contiguous and do not overlap, which lets the workers write without
// coordination.
StripeRows StripeRowsOf(int height, int workers, int stripe)
{
    if (height <= 0 || workers <= 0 || stripe < 0 || stripe >= workers) {
        return {};
    }
    const int q = height / workers;
    const int r = height % workers;
    if (stripe < r) {
        return {stripe * (q + 1), q + 1};
    }
    // Each of the r taller stripes before this one pushes its start down by one extra row.
    return {r + stripe * q, q};
}

int StripeAndInPlace(const uint8_t* src, int srcStep, uint8_t* srcDst, int srcDstStep, int width, int height)
{
    return Binary1(src, srcStep, srcDst, srcDstStep, srcDst, srcDstStep, width, height,
                   [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & b); });
}

int StripeAndInPlace4(const uint8_t* src, int srcStep, uint8_t* srcDst, int srcDstStep, int width, int height)
{
    // The AND works on bytes, so a four-byte pixel is handled as four columns. The bound keeps
    // width * 4 at 2^30 or less, within int.
    if (width < 0 || width > (1 << 28)) {
        return kStripeFailed;
    }
    return StripeAndInPlace(src, srcStep, srcDst, srcDstStep, width * 4, height);
}

int StripeColorToGray(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height,
                      const float coefficients[3])
{
    // The coefficients are read before any stripe runs, so a null pointer has to be refused here,
    // even for an empty region.
    if (height < 0 || coefficients == nullptr) {
        return kStripeFailed;
    }
    const float c0 = coefficients[0];
    const float c1 = coefficients[1];
    const float c2 = coefficients[2];
    return RunStripes(height, static_cast<int64_t>(width) * 4, [=](int y0, int n, double&) {
        if (BadArgs(src, width) || BadArgs(dst, width)) {
            return -8;
        }
        // Locals, not the closure's members: a byte store may alias anything in memory, which
        // would read the coefficients again for every pixel.
        const float k0 = c0, k1 = c1, k2 = c2;
        const int w = width;
        // An infinite coefficient times a zero byte is NaN, which the SSE maximum turns into 0 but
        // std::clamp passes through. With a non-finite coefficient the scalar loop therefore takes
        // the whole row.
        const bool vector = std::isfinite(k0) && std::isfinite(k1) && std::isfinite(k2);
        for (int y = y0; y < y0 + n; ++y) {
            const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStep;
            uint8_t* o = dst + static_cast<ptrdiff_t>(y) * dstStep;
            const int done = vector ? GreyRun16(s, o, w, k0, k1, k2) : 0;
            // GreyRun16 advanced only its own copy of the pointer, so the source must be moved
            // past the pixels it converted.
            s += static_cast<ptrdiff_t>(done) * 4;
            for (int x = done; x < w; ++x, s += 4) {
                // Clamped first, so adding one half and truncating rounds to nearest.
                const float v = std::clamp(k0 * s[0] + k1 * s[1] + k2 * s[2], 0.0f, 255.0f);
                o[x] = static_cast<uint8_t>(v + 0.5f);
            }
        }
        return 0;
    });
}

// Copies width bytes per row, so for multi-byte pixels the caller passes the width in bytes.
// memmove tolerates overlap inside a row, but stripes run in no fixed order, so different rows
// must not overlap.
int StripeCopy(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height)
{
    if (height < 0) {
        return kStripeFailed;
    }
    return RunStripes(height, static_cast<int64_t>(width), [&](int y0, int n, double&) {
        if (BadArgs(src, width) || BadArgs(dst, width)) {
            return -8;
        }
        for (int y = y0; y < y0 + n; ++y) {
            std::memmove(dst + static_cast<ptrdiff_t>(y) * dstStep, src + static_cast<ptrdiff_t>(y) * srcStep,
                         static_cast<size_t>(width));
        }
        return 0;
    });
}

int StripeSum(const uint8_t* src, int srcStep, int width, int height, double& sum)
{
    if (height < 0) {
        return kStripeFailed;
    }
    std::array<double, kStripeMaxThreads> partial{};
    const int rc = RunStripes(
        height, static_cast<int64_t>(width),
        [&](int y0, int n, double& out) {
            if (BadArgs(src, width)) {
                return -8;
            }
            uint64_t total = 0;
            for (int y = y0; y < y0 + n; ++y) {
                const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStep;
                // A 32-bit row total holds up to 16843009 pixels of value 255; the sum over the
                // rows is kept in 64 bits.
                uint32_t row = 0;
                for (int x = 0; x < width; ++x) {
                    row += s[x];
                }
                total += row;
            }
            // Integers up to 2^53 are exact in a double, so below that the final sum is the same
            // however the rows were split.
            out = static_cast<double>(total);
            return 0;
        },
        &partial);
    if (rc == 0) {
        double total = 0.0;
        // The stripes the call used; the others stayed 0.
        for (int i = 0; i < kStripeMaxThreads; ++i) {
            total += partial[i];
        }
        sum = total;
    }
    return rc;
}

int StripeOr(const uint8_t* src1, int step1, const uint8_t* src2, int step2, uint8_t* dst, int dstStep, int width,
             int height)
{
    return Binary1(src1, step1, src2, step2, dst, dstStep, width, height,
                   [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); });
}

int StripeXor(const uint8_t* src1, int step1, const uint8_t* src2, int step2, uint8_t* dst, int dstStep, int width,
              int height)
{
    return Binary1(src1, step1, src2, step2, dst, dstStep, width, height,
                   [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a ^ b); });
}

// Reads all three inputs before writing, so rgb and hsv may be the same bytes. Hue is scaled from
// 360 degrees to 255: (255, 128, 0) has v = 255 and c = 255, about 30.1 degrees, and gives hue 21.
void RGBToHSVPixel(const uint8_t rgb[3], uint8_t hsv[3])
{
    const int r = rgb[0];
    const int g = rgb[1];
    const int b = rgb[2];
    const int v = std::max({r, g, b});
    const int c = v - std::min({r, g, b});
    hsv[2] = static_cast<uint8_t>(v);
    // Black and greys have no hue, and leaving here also avoids dividing by zero below.
    if (v == 0 || c == 0) {
        hsv[0] = 0;
        hsv[1] = 0;
        return;
    }
    hsv[1] = Saturate(255.0 * c / v);
    double h = 0.0;
    if (v == r) {
        h = static_cast<double>(g - b) / c;
    } else if (v == g) {
        h = 2.0 + static_cast<double>(b - r) / c;
    } else {
        h = 4.0 + static_cast<double>(r - g) / c;
    }
    h *= 60.0;
    // Only the red sector can go negative, when blue exceeds green: (255, 0, 128) gives about
    // -30.1 degrees, which wraps to 329.9 and is stored as 234.
    if (h < 0.0) {
        h += 360.0;
    }
    const uint8_t hue = Saturate(h * 255.0 / 360.0);
    hsv[0] = hue;
}

int StripeRGBToHSV(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height)
{
    if (height < 0) {
        return kStripeFailed;
    }
    return RunStripes(height, static_cast<int64_t>(width) * 4, [=](int y0, int n, double&) {
        if (BadArgs(src, width) || BadArgs(dst, width)) {
            return -8;
        }
        for (int y = y0; y < y0 + n; ++y) {
            const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStep;
            uint8_t* o = dst + static_cast<ptrdiff_t>(y) * dstStep;
            for (int x = 0; x < width; ++x, s += 4, o += 4) {
                RGBToHSVPixel(s, o);
                o[3] = 0;
            }
        }
        return 0;
    });
}

// The chroma weights each sum to zero, so greys get 128 for both. Black becomes (16, 128, 128) and
// white (235, 128, 128).
void RGBToYCbCrPixel(const uint8_t rgb[3], uint8_t& y, uint8_t& cb, uint8_t& cr)
{
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    y = Saturate(0.257 * r + 0.504 * g + 0.098 * b + 16.0);
    cb = Saturate(-0.148 * r - 0.291 * g + 0.439 * b + 128.0);
    cr = Saturate(0.439 * r - 0.368 * g - 0.071 * b + 128.0);
}

int StripeToYCbCr422(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height)
{
    if (height < 0) {
        return kStripeFailed;
    }
    return RunStripes(height, static_cast<int64_t>(width) * 3, [=](int y0, int n, double&) {
        if (BadArgs(src, width) || BadArgs(dst, width)) {
            return -8;
        }
        for (int row = y0; row < y0 + n; ++row) {
            const uint8_t* s = src + static_cast<ptrdiff_t>(row) * srcStep;
            uint8_t* o = dst + static_cast<ptrdiff_t>(row) * dstStep;
            int x = 0;
            for (; x + 1 < width; x += 2, s += 6, o += 4) {
                uint8_t ya = 0, cba = 0, cra = 0, yb = 0, cbb = 0, crb = 0;
                RGBToYCbCrPixel(s, ya, cba, cra);
                RGBToYCbCrPixel(s + 3, yb, cbb, crb);
                o[0] = ya;
                // The sum is formed in int, so it cannot wrap, and the added 1 rounds halves up:
                // 100 and 101 give 101.
                o[1] = static_cast<uint8_t>((cba + cbb + 1) / 2);
                o[2] = yb;
                o[3] = static_cast<uint8_t>((cra + crb + 1) / 2);
            }
            // At width 5 two pairs fill 8 bytes and the last pixel adds 2, so a row never takes
            // more than 2 * width bytes.
            if (x < width) {
                uint8_t ya = 0, cba = 0, cra = 0;
                RGBToYCbCrPixel(s, ya, cba, cra);
                o[0] = ya;
                o[1] = cba;
            }
        }
        return 0;
    });
}

int StripeSet(uint8_t value, uint8_t* dst, int dstStep, int width, int height)
{
    // Passing the parameter's address works because all stripes finish before this function
    // returns.
    return SetN<1>(&value, dst, dstStep, width, height);
}

int StripeSet3(const uint8_t value[3], uint8_t* dst, int dstStep, int width, int height)
{
    return value == nullptr ? kStripeFailed : SetN<3>(value, dst, dstStep, width, height);
}

int StripeSet4(const uint8_t value[4], uint8_t* dst, int dstStep, int width, int height)
{
    return value == nullptr ? kStripeFailed : SetN<4>(value, dst, dstStep, width, height);
}

int StripeThreshold(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height,
                    uint8_t threshold, uint8_t value, int comparison)
{
    // Any other comparison code is refused instead of being taken for one of the two supported
    // ones.
    if (height < 0 || (comparison != kStripeLess && comparison != kStripeGreater)) {
        return kStripeFailed;
    }
    const bool less = comparison == kStripeLess;
    return RunStripes(height, static_cast<int64_t>(width), [=](int y0, int n, double&) {
        if (BadArgs(src, width) || BadArgs(dst, width)) {
            return -8;
        }
        // Locals, as in StripeColorToGray: the threshold is not read again for every byte.
        const uint8_t t = threshold, v = value;
        const int w = width;
        for (int y = y0; y < y0 + n; ++y) {
            const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStep;
            uint8_t* o = dst + static_cast<ptrdiff_t>(y) * dstStep;
            // The direction is chosen once per row to keep it out of the pixel loop. Both
            // comparisons are strict: with kStripeLess and threshold 100, a 99 is replaced and a
            // 100 is kept.
            if (less) {
                for (int x = 0; x < w; ++x) {
                    o[x] = s[x] < t ? v : s[x];
                }
            } else {
                for (int x = 0; x < w; ++x) {
                    o[x] = s[x] > t ? v : s[x];
                }
            }
        }
        return 0;
    });
}

int StripeThresholdInPlace(uint8_t* srcDst, int step, int width, int height, uint8_t threshold, uint8_t value,
                           int comparison)
{
    return StripeThreshold(srcDst, step, srcDst, step, width, height, threshold, value, comparison);
}

} // namespace kst
