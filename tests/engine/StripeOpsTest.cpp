/*
 * The stripe operations cut an image into bands of rows for several workers, and these tests
 * compare their results with plain per-pixel loops. The parameterised fixture forces an exact
 * worker count, while the policy tests let image size, source count and cores choose it. Thread
 * count, work floor, core count and active sources are settings shared by all calls, so tests set
 * them before an operation and put back those later tests rely on. Images carry padding after each
 * row to reveal writes beyond the width.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "engine/StripeOps.h"

namespace kst {
namespace {

// An image with a row step larger than its width, so that padding errors show.
struct Image {
    // The step is in bytes and must be declared before px, because members are initialised in
    // declaration order and px takes its size from it. The 0xCD fill marks bytes that no operation
    // has written.
    int width, height, channels, step;
    std::vector<uint8_t> px;
    Image(int w, int h, int c, int pad = 7) : width(w), height(h), channels(c), step(w * c + pad), px(step * h, 0xCD) {}
    // The offset is widened before the multiplication so that it is not computed in int.
    uint8_t* Row(int y) { return px.data() + static_cast<ptrdiff_t>(y) * step; }
    uint8_t& At(int x, int y, int c = 0) { return Row(y)[x * channels + c]; }
    // Padding is randomised too, so such an image has to be compared with a copy of itself and not
    // with 0xCD.
    void Randomise(std::mt19937& rng)
    {
        for (auto& v : px) v = static_cast<uint8_t>(rng() & 0xFF);
    }
};

class StripeOpsTest : public ::testing::TestWithParam<int> {
protected:
    // Exactly W workers whatever the image size would pay for, so every split is exercised.
    void SetUp() override
    {
        StripeSetThreadCount(GetParam());
        // A floor of zero takes the amount of work out of the decision, and 64 cores exceed every
        // W used here, so neither can lower the count.
        StripeSetBytesPerWorker(0);
        StripeSetCoreCount(64);
    }
    void TearDown() override
    {
        // The settings outlive the fixture, so the thread count and work floor go back to their
        // usual values for the tests that follow.
        StripeSetThreadCount(1);
        StripeSetBytesPerWorker(kStripeBytesPerWorker);
    }
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 rng{1234};
    // Neither 4 nor 6 divides 241 (4 * 60 + 1, 6 * 40 + 1), so the stripes are uneven, and the odd
    // width leaves a tail at the end of each row.
    const int w = 321, h = 241;
};

TEST(StripeRowsTest, SplitsRowsAsTheRuleSays)
{
    struct Case {
        int height, workers;
        std::vector<std::pair<int, int>> stripes; // first row, rows
    };
    // The remainder goes to the first stripes, one row each: 100 = 6 * 16 + 4 gives four stripes
    // of 17 rows and two of 16. With more workers than rows, 3 over 4, the last stripe is empty.
    const std::vector<Case> cases = {
        {100, 6, {{0, 17}, {17, 17}, {34, 17}, {51, 17}, {68, 16}, {84, 16}}},
        {3, 4, {{0, 1}, {1, 1}, {2, 1}, {0, 0}}},
        {12, 6, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}}},
        {7, 1, {{0, 7}}},
    };
    for (const Case& c : cases) {
        int covered = 0;
        for (int i = 0; i < c.workers; ++i) {
            const StripeRows r = StripeRowsOf(c.height, c.workers, i);
            EXPECT_EQ(r.count, c.stripes[i].second) << c.height << "/" << c.workers << " stripe " << i;
            // An empty stripe has no meaningful first row, so only its count is checked.
            if (r.count > 0) {
                EXPECT_EQ(r.first, c.stripes[i].first);
                // Each stripe must begin where the previous one stopped; with the total below this
                // excludes gaps and overlaps.
                EXPECT_EQ(r.first, covered);
            }
            covered += r.count;
        }
        EXPECT_EQ(covered, c.height);
    }
}

TEST_P(StripeOpsTest, BinaryAndCopyEqualPerPixelReference)
{
    Image a(w, h, 1), b(w, h, 1), out(w, h, 1);
    a.Randomise(rng);
    b.Randomise(rng);
    ASSERT_EQ(StripeOr(a.px.data(), a.step, b.px.data(), b.step, out.px.data(), out.step, w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(out.At(x, y), a.At(x, y) | b.At(x, y)) << x << "," << y;
    ASSERT_EQ(StripeXor(a.px.data(), a.step, b.px.data(), b.step, out.px.data(), out.step, w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(out.At(x, y), a.At(x, y) ^ b.At(x, y));
    // The second image is both operand and destination, so the operation runs on a copy and b
    // stays available as the reference.
    Image c = b;
    ASSERT_EQ(StripeAndInPlace(a.px.data(), a.step, c.px.data(), c.step, w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(c.At(x, y), a.At(x, y) & b.At(x, y));
    Image a4(w, h, 4), b4(w, h, 4);
    a4.Randomise(rng);
    b4.Randomise(rng);
    Image c4 = b4;
    ASSERT_EQ(StripeAndInPlace4(a4.px.data(), a4.step, c4.px.data(), c4.step, w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) ASSERT_EQ(c4.Row(y)[x], a4.Row(y)[x] & b4.Row(y)[x]);
    // Padding bytes between rows are never written.
    EXPECT_EQ(c4.Row(0)[w * 4], b4.Row(0)[w * 4]);
    Image copy(w, h, 1);
    ASSERT_EQ(StripeCopy(a.px.data(), a.step, copy.px.data(), copy.step, w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(copy.At(x, y), a.At(x, y));
    // This image was never randomised, so the byte after the first row must still hold the fill
    // value.
    EXPECT_EQ(copy.Row(0)[w], 0xCD);
}

TEST_P(StripeOpsTest, ReplaceChangesOnlyPixelsOfTheColour)
{
    Image img(w, h, 4);
    img.Randomise(rng);
    const uint8_t from[4] = {1, 255, 1, 0}, to[4] = {255, 1, 1, 0};
    // The starting column shifts with the row (0, 3, 1, 4, ...), so matching pixels fall at
    // varying positions within a run.
    for (int y = 0; y < h; y += 3)
        for (int x = y % 5; x < w; x += 4) std::memcpy(&img.At(x, y), from, 4);
    img.At(2, 1, 3) = 7; // the colour in three bytes only: not the same pixel
    std::memcpy(&img.At(1, 1), from, 3);
    // Taken after all colours are planted, since it decides both which pixels should change and
    // what the others must keep.
    Image before = img;
    uint32_t f = 0, t = 0;
    // Copying the bytes gives each integer the memory layout of a pixel, whatever the byte order
    // of the machine.
    std::memcpy(&f, from, 4);
    std::memcpy(&t, to, 4);
    ASSERT_EQ(StripeReplace32(img.px.data(), img.step, w, h, f, t), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool match = std::memcmp(before.Row(y) + 4 * x, from, 4) == 0;
            ASSERT_EQ(std::memcmp(img.Row(y) + 4 * x, match ? to : before.Row(y) + 4 * x, 4), 0) << x << "," << y;
        }
        EXPECT_EQ(std::memcmp(img.Row(y) + 4 * w, before.Row(y) + 4 * w, img.step - 4 * w), 0) << "padding of row " << y;
    }
    EXPECT_EQ(StripeReplace32(nullptr, 4, 1, 1, f, t), kStripeFailed);
}

// The grey value of every pixel is exactly the float formula's, whatever run of pixels a row is
// converted in (rows shorter and longer than a vector run, a tail) and when the value clamps.
TEST_P(StripeOpsTest, GreyIsTheFloatFormulaExactly)
{
    // The last set can leave the byte range on both sides, from -0.4 * 255 = -102 up to 2.6 * 255
    // = 663, so both clamps are exercised.
    const float coefficients[][3] = {{0.114f, 0.587f, 0.299f}, {0.333f, 0.333f, 0.334f}, {1.7f, -0.4f, 0.9f}};
    for (const int width : {5, 16, 37, w}) {
        Image src(width, h, 4), grey(width, h, 1);
        src.Randomise(rng);
        for (const auto& k : coefficients) {
            ASSERT_EQ(StripeColorToGray(src.px.data(), src.step, grey.px.data(), grey.step, width, h, k), 0);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < width; ++x) {
                    // The sum is formed in float and in this order. The comparison is exact, and
                    // another grouping or precision could round to a neighbouring value.
                    const float v = k[0] * src.At(x, y, 0) + k[1] * src.At(x, y, 1) + k[2] * src.At(x, y, 2);
                    // Clamping comes before the rounding: 663 becomes 255, then 255.5, then 255,
                    // and -102 becomes 0. Casting an out-of-range float to a byte would be
                    // undefined.
                    const auto expected = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
                    ASSERT_EQ(grey.At(x, y), expected) << width << " wide, " << k[0] << ": " << x << "," << y;
                }
            }
        }
    }
}

TEST_P(StripeOpsTest, ConversionsEqualPerPixelReference)
{
    Image src(w, h, 4), grey(w, h, 1), hsv(w, h, 4);
    src.Randomise(rng);
    const float k[3] = {0.114f, 0.587f, 0.299f};
    ASSERT_EQ(StripeColorToGray(src.px.data(), src.step, grey.px.data(), grey.step, w, h, k), 0);
    ASSERT_EQ(StripeRGBToHSV(src.px.data(), src.step, hsv.px.data(), hsv.step, w, h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double g = 0.114 * src.At(x, y, 0) + 0.587 * src.At(x, y, 1) + 0.299 * src.At(x, y, 2);
            // Half a unit is the rounding to an integer; the small extra allows for float against
            // double arithmetic.
            ASSERT_NEAR(grey.At(x, y), g, 0.5001) << x << "," << y;
            uint8_t ref[3];
            // The single-pixel function is the reference, so the striped version must match it bit
            // for bit. The fourth channel is not compared.
            RGBToHSVPixel(&src.At(x, y, 0), ref);
            ASSERT_EQ(hsv.At(x, y, 0), ref[0]);
            ASSERT_EQ(hsv.At(x, y, 1), ref[1]);
            ASSERT_EQ(hsv.At(x, y, 2), ref[2]);
        }
    }
    Image rgb(w, h, 3), yuv(w, h, 2);
    rgb.Randomise(rng);
    ASSERT_EQ(StripeToYCbCr422(rgb.px.data(), rgb.step, yuv.px.data(), yuv.step, w, h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t yy, cb, cr;
            RGBToYCbCrPixel(&rgb.At(x, y, 0), yy, cb, cr);
            // Each pixel takes two bytes, luma first and chroma second, so luma sits at the even
            // offsets.
            ASSERT_EQ(yuv.Row(y)[2 * x], yy) << x << "," << y;
        }
    }
    // The odd last pixel of each row keeps its own chroma.
    uint8_t yy, cb, cr;
    // Column 320 is the first of a pair with no partner, so its chroma byte must be the Cb of that
    // pixel alone, with no averaging.
    RGBToYCbCrPixel(&rgb.At(w - 1, h - 1, 0), yy, cb, cr);
    EXPECT_EQ(yuv.Row(h - 1)[2 * (w - 1) + 1], cb);
}

TEST(StripeConversionTest, HsvOfPrimaryColours)
{
    struct Case {
        uint8_t r, g, b, h, s, v;
    };
    // Hue is spread over a byte: 120 degrees gives 120 * 255 / 360 = 85 and 240 degrees gives 170.
    // Grey and black have no hue, and black has no maximum to divide by, so those parts are 0.
    for (const Case& c : std::vector<Case>{{255, 0, 0, 0, 255, 255},
                                           {0, 255, 0, 85, 255, 255},
                                           {0, 0, 255, 170, 255, 255},
                                           {128, 128, 128, 0, 0, 128},
                                           {0, 0, 0, 0, 0, 0}}) {
        const uint8_t rgb[3] = {c.r, c.g, c.b};
        uint8_t hsv[3];
        RGBToHSVPixel(rgb, hsv);
        EXPECT_EQ(hsv[0], c.h);
        EXPECT_EQ(hsv[1], c.s);
        EXPECT_EQ(hsv[2], c.v);
    }
}

TEST_P(StripeOpsTest, SetsSumAndThresholds)
{
    Image a(w, h, 1), a3(w, h, 3), a4(w, h, 4);
    ASSERT_EQ(StripeSet(255, a.px.data(), a.step, w, h), 0);
    // The start value cannot be a real sum, so a call that reports success without storing a
    // result is noticed.
    double sum = -1;
    ASSERT_EQ(StripeSum(a.px.data(), a.step, w, h, sum), 0);
    EXPECT_EQ(sum, 255.0 * w * h);
    const uint8_t v3[3] = {1, 2, 3};
    const uint8_t v4[4] = {4, 5, 6, 7};
    ASSERT_EQ(StripeSet3(v3, a3.px.data(), a3.step, w, h), 0);
    ASSERT_EQ(StripeSet4(v4, a4.px.data(), a4.step, w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(a3.At(x, y, c), v3[c]);
    // The bottom right pixel belongs to the last stripe, and its fourth channel is the last byte
    // to be set.
    EXPECT_EQ(a4.At(w - 1, h - 1, 3), 7);
    EXPECT_EQ(a3.Row(0)[3 * w], 0xCD);

    Image src(w, h, 1), dst(w, h, 1);
    src.Randomise(rng);
    // The two values lie on either side of the limit. The comparison is strict: 40 is kept and 41
    // becomes 255.
    src.At(0, 0) = 40;
    src.At(1, 0) = 41;
    ASSERT_EQ(StripeThreshold(src.px.data(), src.step, dst.px.data(), dst.step, w, h, 40, 255, kStripeGreater), 0);
    EXPECT_EQ(dst.At(0, 0), 40);
    EXPECT_EQ(dst.At(1, 0), 255);
    // After the first pass every pixel is at most 40 or exactly 255. Setting those below 255 to 0
    // leaves a pure 0/255 mask, which the loop below compares with the source.
    ASSERT_EQ(StripeThresholdInPlace(dst.px.data(), dst.step, w, h, 255, 0, kStripeLess), 0);
    double randomSum = 0;
    ASSERT_EQ(StripeSum(src.px.data(), src.step, w, h, randomSum), 0);
    double expected = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(dst.At(x, y), src.At(x, y) > 40 ? 255 : 0);
            expected += src.At(x, y);
        }
    }
    // Exact equality holds because byte sums of this size are whole numbers that a double
    // represents exactly, in whatever order the stripes are added.
    EXPECT_EQ(randomSum, expected);
}

TEST_P(StripeOpsTest, FailuresAndEmptyStripes)
{
    Image a(5, 3, 1);
    EXPECT_EQ(StripeSet(9, a.px.data(), a.step, 5, 3), 0); // fewer rows than workers: idle stripes succeed
    EXPECT_EQ(a.At(4, 2), 9);
    double sum = 123.0;
    EXPECT_EQ(StripeSum(nullptr, 5, 5, 3, sum), kStripeFailed);
    EXPECT_EQ(sum, 123.0); // untouched on failure
    EXPECT_EQ(StripeCopy(a.px.data(), a.step, nullptr, 5, 5, 3), kStripeFailed);
    // The last argument selects the comparison, and an unsupported value is refused.
    EXPECT_EQ(StripeThreshold(a.px.data(), a.step, a.px.data(), a.step, 5, 3, 1, 1, 2), kStripeFailed);
    // An image without rows is a success with nothing to do, unlike a null pointer.
    EXPECT_EQ(StripeSet(1, a.px.data(), a.step, 5, 0), 0);
}

// One worker gives the unsplit case; 4 and 6 both exceed the three rows of the small image above
// and so create idle stripes.
INSTANTIATE_TEST_SUITE_P(Workers, StripeOpsTest, ::testing::Values(1, 4, 6));

TEST(StripePolicyTest, WorkersFollowTheWorkTheSourcesAndTheCores)
{
    constexpr int64_t kB = kStripeBytesPerWorker;
    struct Case {
        int64_t bytes;
        int workers, sources, cores;
        int expected;
    };
    // The result is the smallest of three limits, but at least 1: the requested workers, the whole
    // shares of work in the bytes, and the cores divided by the sources. For 20 shares, W 6, 2
    // sources and 8 cores that is min(6, 20, 4) = 4; with 9 sources 8 / 9 is 0 and is raised to 1.
    const Case cases[] = {
        {40 * 30, 6, 1, 8, 1},         // a small search window: the calling thread alone
        {kB - 1, 6, 1, 8, 1},          // just short of paying for a second worker
        {2 * kB, 6, 1, 8, 2},          // one worker per share of work
        {4 * kB + 7, 6, 1, 8, 4},
        {20 * kB, 6, 1, 8, 6}, // never more than W
        {20 * kB, 6, 1, 64, 6},
        {20 * kB, 4, 1, 8, 4},
        {20 * kB, 6, 2, 8, 4}, // the cores shared by the sources
        {20 * kB, 6, 9, 8, 1}, // more sources than cores: one each
        {20 * kB, 6, 3, 2, 1},
        {0, 6, 1, 8, 1},
        {-5, 0, 0, 0, 1}, // nonsense counts still give one worker
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripeWorkersFor(c.bytes, c.workers, c.sources, c.cores), c.expected)
            << c.bytes << " bytes, W " << c.workers << ", " << c.sources << " sources, " << c.cores << " cores";
    }
    // Without a work floor every call uses its whole share (the benchmarks' fixed counts).
    EXPECT_EQ(StripeWorkersFor(10, 6, 1, 8, 0), 6);
    // The core share still applies without a floor: 8 / 4 = 2.
    EXPECT_EQ(StripeWorkersFor(10, 6, 4, 8, 0), 2);
}

// The policy picks a different split per size and load; the pixels and the sum never depend on it.
TEST(StripePolicyTest, ResultsAreTheSameForEveryWorkerCountThePolicyPicks)
{
    std::mt19937 rng(99);
    const int w = 701, h = 563; // odd sizes; six workers at a quarter-megabyte floor
    // The colour image has 701 * 4 * 563 = 1578652 bytes, just over six shares of 262144, so the
    // size alone pays for all six workers.
    constexpr int64_t kFloor = 256 * 1024;
    Image colour(w, h, 4, 5);
    colour.Randomise(rng);
    const float k[3] = {0.114f, 0.587f, 0.299f};
    // Each run sets the policy inputs anew and writes to fresh images, so nothing carries over
    // from the run before.
    auto run = [&](int workers, int sources) {
        StripeSetThreadCount(workers);
        StripeSetCoreCount(8);
        StripeSetActiveSources(sources);
        Image grey(w, h, 1, 3), hsv(w, h, 4, 1);
        double sum = -1;
        EXPECT_EQ(StripeColorToGray(colour.px.data(), colour.step, grey.px.data(), grey.step, w, h, k), 0);
        EXPECT_EQ(StripeRGBToHSV(colour.px.data(), colour.step, hsv.px.data(), hsv.step, w, h), 0);
        // Passing w * 4 as the width sums all four channels as if they were one.
        EXPECT_EQ(StripeSum(colour.px.data(), colour.step, w * 4, h, sum), 0);
        // The buffers are returned with their padding, so the comparisons also require that the
        // padding stayed as it was.
        return std::make_tuple(grey.px, hsv.px, sum);
    };
    StripeSetBytesPerWorker(kFloor);
    const auto single = run(1, 1);
    EXPECT_EQ(StripeWorkersFor(int64_t{w} * 4 * h, 6, 1, 8, kFloor), 6);
    // Three sources leave 8 / 3 = 2 cores for each, so the second round below really uses another
    // split.
    EXPECT_EQ(StripeWorkersFor(int64_t{w} * 4 * h, 6, 3, 8, kFloor), 2);
    for (int sources : {1, 3}) {
        const auto split = run(6, sources);
        EXPECT_TRUE(std::get<0>(split) == std::get<0>(single)) << sources << " sources: grey";
        EXPECT_TRUE(std::get<1>(split) == std::get<1>(single)) << sources << " sources: HSV";
        EXPECT_EQ(std::get<2>(split), std::get<2>(single)) << sources << " sources: sum";
    }
    // Back to the usual floor, one thread and one source, because these settings persist after the
    // test.
    StripeSetBytesPerWorker(kStripeBytesPerWorker);
    StripeSetThreadCount(1);
    StripeSetActiveSources(1);
}

} // namespace
} // namespace kst
