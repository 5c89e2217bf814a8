/*
 * Checks the playback helpers that turn a file's frame rate and a speed index into a timer period,
 * turn brightness and contrast factors into table levels, and rearrange frame bytes. Case tables
 * carry the expected values, and the byte tests compare with a generated pattern, so no video file
 * is read. Play speed and the current interval are shared by the whole process, so the speed test
 * ends by putting index 0 back. The log is shared too, so its test compares the last index before
 * and after a call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "engine/playback/PlaybackControls.h"
#include "foundation/MorvLog.h"

namespace kst {
namespace {

// Indexes 0 to 4 multiply by 1, 2, 4, 8 and 16; index 5 gives 200 for both file rates tried. The
// rate is cut to a whole number before the multiplication: 30000/1001 is 29.97, so index 1 shows
// 29 x 2 = 58, not 59. The period follows the shown rate, 1000 / 58 = 17 ms, while exactRate keeps
// 59.94.
TEST(PlaybackControlsTest, PlaySpeedGivesDisplayRateAndInterval)
{
    // The pace kept is the file's exact rate times the speed; whole frames per second are shown.
    struct Case {
        double rate;
        int index, displayRate;
        uint32_t intervalMs;
        double exactRate;
    } cases[] = {
        {25, 0, 25, 40, 25}, {25, 1, 50, 20, 50}, {25, 2, 100, 10, 100}, {25, 3, 200, 5, 200}, {25, 4, 400, 2, 400},
        {25, 5, 200, 5, 200}, {30, 0, 30, 33, 30}, {2000, 4, 32000, 1, 32000}, // never a 0 ms period
        {0, 0, 1, 1000, 1},                                                    // a rate of 0 never divides by zero
        {30000.0 / 1001, 0, 29, 34, 30000.0 / 1001}, {30000.0 / 1001, 1, 58, 17, 60000.0 / 1001},
        {15000.0 / 1001, 0, 14, 71, 15000.0 / 1001}, {15000.0 / 1001, 5, 200, 5, 200},
    };
    for (const Case& c : cases) {
        const PlayInterval p = ComputePlayInterval(c.rate, c.index, PlayInterval{});
        EXPECT_EQ(p.displayRate, c.displayRate) << c.rate << " fps, index " << c.index;
        EXPECT_EQ(p.intervalMs, c.intervalMs) << c.rate << " fps, index " << c.index;
        EXPECT_DOUBLE_EQ(p.exactRate, c.exactRate) << c.rate << " fps, index " << c.index;
    }
    // An index outside 0 to 5 hands back the third argument. 25 fps yields neither 77 nor 13 at
    // any index, so these values can come only from the fallback.
    const PlayInterval kept{77, 13, 77.0};
    for (int bad : {-1, 6, 100}) {
        const PlayInterval p = ComputePlayInterval(25, bad, kept);
        EXPECT_EQ(p.displayRate, 77) << bad;
        EXPECT_EQ(p.intervalMs, 13u) << bad;
    }
}

TEST(PlaybackControlsTest, ProcessWideSpeedFollowsAtTheNextComputation)
{
    SetFilePlaySpeed(2);
    EXPECT_EQ(GetFilePlaySpeed(), 2);
    EXPECT_EQ(UpdatePlayInterval(25).intervalMs, 10u);
    SetFilePlaySpeed(5);
    EXPECT_EQ(CurrentPlayInterval().intervalMs, 10u) << "the rate follows only when computed again";
    EXPECT_EQ(UpdatePlayInterval(25).intervalMs, 5u);
    SetFilePlaySpeed(9);
    EXPECT_EQ(UpdatePlayInterval(25).intervalMs, 5u) << "an unknown index keeps the rate";
    // The speed outlives this test, so index 0 is set and the interval computed again for whatever
    // runs next.
    SetFilePlaySpeed(0);
    UpdatePlayInterval(30);
}

TEST(PlaybackControlsTest, FileRatesAreTruncatedAndUnusableRatesFallBackWithALogEntry)
{
    // 0.5 is positive but truncates to 0, so it falls back to 30 just as zero, negative and NaN
    // rates do.
    struct Case {
        double reader;
        int rate;
        bool logged;
    } cases[] = {
        {25.0, 25, false}, {29.97, 29, false}, {1.0, 1, false}, {0.0, 30, true}, {0.5, 30, true},
        {-25.0, 30, true}, {std::numeric_limits<double>::quiet_NaN(), 30, true},
    };
    for (const Case& c : cases) {
        const int64_t before = MorvLog::Instance().GetLastIndex();
        // The source index counts from 0, but the message counts from 1: index 2 is logged as
        // "Source 3".
        EXPECT_EQ(FileFrameRateOf(c.reader, 2), c.rate) << c.reader;
        const int64_t after = MorvLog::Instance().GetLastIndex();
        EXPECT_EQ(after != before, c.logged) << c.reader;
        if (c.logged && after != before) {
            EXPECT_NE(MorvLog::Instance().GetMessage(after).find("Source 3"), std::string::npos);
        }
    }
}

TEST(PlaybackControlsTest, BrightnessAndContrastLevelsStayInsideTheTables)
{
    // A level is ten times the factor less one, so 0.1 to 5.1 covers levels 0 to 50. 2.55 gives
    // 25.5 - 1 = 24.5 and must come out as 25; plain truncation would give 24.
    struct Case {
        float factor;
        int level;
        float clamped;
    } cases[] = {
        {1.0f, 9, 1.0f}, {0.1f, 0, 0.1f}, {5.1f, 50, 5.1f}, {0.3f, 2, 0.3f},  // 0.3 x 10 is 2.9999...
        {0.0f, 0, 0.1f}, {-3.0f, 0, 0.1f}, {9.0f, 50, 5.1f}, {2.55f, 25, 2.55f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TableLevel(c.factor), c.level) << c.factor;
        EXPECT_FLOAT_EQ(ClampFactor(c.factor), c.clamped) << c.factor;
    }
    // Values that are not finite become the neutral factor 1.0, level 9; infinity is not clamped
    // to 5.1.
    EXPECT_EQ(TableLevel(std::numeric_limits<float>::quiet_NaN()), 9);
    EXPECT_FLOAT_EQ(ClampFactor(std::numeric_limits<float>::infinity()), 1.0f);
}

// i * 7 alone would repeat every 256 bytes and hide a copy from the wrong offset. The i / 251 term
// breaks that: byte 0 is 0, byte 256 is 1.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    }
    return v;
}

TEST(PlaybackControlsTest, ConversionsAreExactForAnySizeAndThreadCount)
{
    struct Size {
        int w, h;
    } sizes[] = {{640, 480}, {321, 241}, {1, 1}, {17, 3}, {5, 7}};
    // Odd sizes leave a remainder after any block of pixels, and 1 x 1 on 16 threads has fewer
    // rows than threads.
    for (const Size& s : sizes) {
        const size_t pixels = static_cast<size_t>(s.w) * static_cast<size_t>(s.h);
        const auto src = Pattern(pixels * 3);
        for (int threads : {1, 3, 4, 16}) {
            std::vector<uint8_t> wide(pixels * 4, 0xEE), back(pixels * 3, 0xEE);
            ConvertFrame24To32(wide.data(), src.data(), s.w, s.h, threads);
            for (size_t p = 0; p < pixels; ++p) {
                ASSERT_EQ(wide[p * 4 + 0], src[p * 3 + 0]) << s.w << "x" << s.h << " pixel " << p;
                ASSERT_EQ(wide[p * 4 + 1], src[p * 3 + 1]);
                ASSERT_EQ(wide[p * 4 + 2], src[p * 3 + 2]);
                ASSERT_EQ(wide[p * 4 + 3], 0);
            }
            ConvertFrame32To24(back.data(), wide.data(), s.w, s.h, threads);
            EXPECT_EQ(back, src) << s.w << "x" << s.h << " on " << threads << " threads";
        }
    }
}

TEST(PlaybackControlsTest, FlipSwapsRowsOfAnyWidth)
{
    struct Case {
        int w, h, bpp;
    } cases[] = {{16, 4, 4}, {321, 241, 3}, {7, 5, 4}, {3, 1, 3}};
    for (const Case& c : cases) {
        const size_t row = static_cast<size_t>(c.w) * static_cast<size_t>(c.bpp);
        const auto original = Pattern(row * static_cast<size_t>(c.h));
        auto flipped = original;
        FlipRowsVertically(flipped.data(), c.w, c.h, c.bpp);
        for (int y = 0; y < c.h; ++y) {
            ASSERT_TRUE(std::equal(flipped.begin() + static_cast<long>(row * static_cast<size_t>(y)),
                                   flipped.begin() + static_cast<long>(row * static_cast<size_t>(y + 1)),
                                   original.begin() + static_cast<long>(row * static_cast<size_t>(c.h - 1 - y))))
                << c.w << "x" << c.h << " row " << y;
        }
    }
}

TEST(PlaybackControlsTest, ByteSwapsTouchOnlyTheirSteps)
{
    // One step is 48 bytes, 16 pixels. Two steps cover bytes 0 to 95, and the 3 extra bytes show
    // whether the swap runs past them.
    std::vector<uint8_t> bgr = Pattern(48 * 2 + 3);
    const auto original = bgr;
    SwapRedBlue(bgr.data(), 2);
    for (size_t p = 0; p < 32; ++p) {
        EXPECT_EQ(bgr[p * 3], original[p * 3 + 2]);
        EXPECT_EQ(bgr[p * 3 + 1], original[p * 3 + 1]);
        EXPECT_EQ(bgr[p * 3 + 2], original[p * 3]);
    }
    EXPECT_EQ(bgr[96], original[96]) << "the pixel after the last step stays";

    const auto pairs = Pattern(16 * 9);
    std::vector<uint8_t> out(16 * 9 + 2, 0xAB);
    CopySwapBytePairs(pairs.data(), out.data(), 9);
    for (size_t i = 0; i < pairs.size(); i += 2) {
        EXPECT_EQ(out[i], pairs[i + 1]);
        EXPECT_EQ(out[i + 1], pairs[i]);
    }
    EXPECT_EQ(out[16 * 9], 0xAB);
}

} // namespace
} // namespace kst
