/*
 * Checks small numeric helpers together with a square root table, a block copy and a set of start
 * and stop settings. The rounding tests fix what happens on halves and beyond the target range,
 * and the angle tests fix direction and wrapping. Several comparisons are exact on purpose,
 * because the last bit of a double is part of the expected result. The copy test surrounds its
 * target with marker bytes to catch stray writes.
 */
#include "foundation/Numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/FastCopy.h"
#include "foundation/SqrtTable.h"
#include "foundation/StartStopConditions.h"

namespace kst {
namespace {

TEST(NumericsTest, RoundHalfUpGoesUpOnHalves) {
    // Results follow floor(x + 0.5): -2.5 gives -2 but -2.51 gives -3. Values outside the int32_t
    // range stop at its limits, and NaN gives 0.
    struct Case {
        double in;
        int32_t out;
    } cases[] = {{-2.5, -2}, {2.5, 3}, {-2.51, -3}, {-0.5, 0}, {0.49, 0},
                 {1e12, std::numeric_limits<int32_t>::max()}, {-1e12, std::numeric_limits<int32_t>::min()},
                 {std::nan(""), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfUp(c.in), c.out) << c.in;
    }
}

TEST(NumericsTest, RoundToDecimalsCarriesTheNudgeAboveOne) {
    // This is the next double above 1, so multiplying by it moves a result up by about one
    // last-place step.
    const double nudge = 1.0 + 0x1p-52;
    EXPECT_EQ(RoundToDecimals(2.675, 2), 2.68 * nudge);
    EXPECT_EQ(RoundToDecimals(2.67, 2), 2.67 * nudge);
    char text[64];
    // Seventeen significant digits are enough to tell neighbouring doubles apart.
    std::snprintf(text, sizeof text, "%.17g", RoundToDecimals(2.67, 2));
    EXPECT_STREQ(text, "2.6700000000000004");
    EXPECT_EQ(RoundToDecimals(-1.25, 1), -1.3 * nudge); // halves away from zero
    EXPECT_EQ(RoundToDecimals(7.4, 0), 7.0 * nudge);
}

TEST(NumericsTest, RoundPointPacksXFirst) {
    const PackedPoint p = RoundPoint(2.5f, -2.5f);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, -2);
    // Each coordinate is held to the 16-bit range instead of wrapping.
    EXPECT_EQ(RoundPoint(1e9f, -1e9f).x, 32767);
    EXPECT_EQ(RoundPoint(1e9f, -1e9f).y, -32768);
}

TEST(NumericsTest, AngleOfCountsCounterClockwiseOnScreen) {
    const float pi = static_cast<float>(M_PI);
    // Screen y grows downwards, so a target at y = -1 lies above and gives +pi / 2. Two equal
    // points give 0.
    struct Case {
        float x1, y1, x2, y2, angle;
    } cases[] = {{0, 0, 0, -1, pi / 2}, {0, 0, 0, 1, -pi / 2}, {0, 0, 1, 0, 0}, {5, 5, 4, 4, 3 * pi / 4}, {3, 3, 3, 3, 0}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(AngleOf(c.x1, c.y1, c.x2, c.y2), c.angle);
    }
}

TEST(NumericsTest, NormalizeAngleWrapsByWholeTurns) {
    struct Case {
        double in, out;
    } cases[] = {
        {7.0, 7.0 - 6.2831854820251465},
        {7.0 - 6.2831854820251465, 7.0 - 6.2831854820251465},
        {-7.0, -7.0 + 6.2831854820251465},
        {kPiF, kPiF},
        {-kPiF, -kPiF},
        {3 * kPiF, kPiF},   // from above a half turn ends at +pi
        {-3 * kPiF, -kPiF}, // from below at -pi
        {0.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(NormalizeAngle(c.in), c.out) << c.in;
    }
    // Near 1e300 one turn is far smaller than the gap between doubles, so subtracting turns one by
    // one would change nothing. The exact angle has no meaning here, and just the range is
    // checked.
    const double huge = NormalizeAngle(1e300);
    EXPECT_GE(huge, -kPiF);
    EXPECT_LE(huge, kPiF);
}

TEST(NumericsTest, NormalizeAngleReturnsNonFiniteUnchanged) {
    EXPECT_EQ(NormalizeAngle(INFINITY), INFINITY);
    EXPECT_EQ(NormalizeAngle(-INFINITY), -INFINITY);
    EXPECT_TRUE(std::isnan(NormalizeAngle(std::nan(""))));
}

TEST(NumericsTest, SqrtTableHoldsRootsOfAllSquaredByteDifferences) {
    const auto table = SqrtTable();
    // The largest squared byte difference is 255 * 255 = 65025, and index 0 adds one more entry.
    EXPECT_EQ(table.size(), 65026u);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[65025], 255.0f);
    EXPECT_EQ(table[2], static_cast<float>(std::sqrt(2.0)));
    for (size_t i = 0; i < table.size(); i += 997) {
        EXPECT_EQ(table[i], static_cast<float>(std::sqrt(static_cast<double>(i)))) << i;
    }
}

TEST(NumericsTest, FastCopyCopiesExactlyNBytesAtAnyAlignment) {
    const size_t sizes[] = {0, 1, 63, 64, 32769, 65536, 201727, 201728};
    for (size_t offset : {0u, 1u, 3u}) {
        for (size_t n : sizes) {
            // The 32 spare bytes leave room for the offsets and for guard bytes holding 0xEE on
            // the target side.
            std::vector<uint8_t> src(n + 32), dst(n + 32, 0xEE);
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = static_cast<uint8_t>(i * 7 + 1);
            }
            // Target and source are shifted in opposite directions, by +1 and +15 for offset 1, so
            // their alignments differ.
            EXPECT_EQ(FastCopy(dst.data() + offset, src.data() + 16 - offset, n), dst.data() + offset);
            for (size_t i = 0; i < offset; ++i) {
                ASSERT_EQ(dst[i], 0xEE) << n;
            }
            ASSERT_TRUE(std::equal(dst.begin() + static_cast<long>(offset),
                                   dst.begin() + static_cast<long>(offset + n), src.begin() + 16 - static_cast<long>(offset)))
                << n << " at offset " << offset;
            for (size_t i = offset + n; i < dst.size(); ++i) {
                ASSERT_EQ(dst[i], 0xEE) << n << " wrote past the end";
            }
        }
    }
}

TEST(NumericsTest, StartStopConditionsDefaultsAndTotals) {
    StartStopConditions c;
    // Values other than the defaults are set first, so that Init has to overwrite them.
    c.startMode = 2;
    c.startDelaySeconds = 5;
    c.stopInputEvent = 3;
    c.Init();
    EXPECT_EQ(c.startMode, 0);
    EXPECT_EQ(c.startDelayHours, 0);
    EXPECT_EQ(c.startDelayMinutes, 0);
    EXPECT_EQ(c.startDelaySeconds, 30);
    EXPECT_EQ(c.startDelayInSeconds, 30.0);
    EXPECT_EQ(c.startInputEvent, -1);
    EXPECT_EQ(c.stopMode, 0);
    EXPECT_EQ(c.stopDurationHours, 0);
    EXPECT_EQ(c.stopDurationMinutes, 1);
    EXPECT_EQ(c.stopDurationSeconds, 0);
    EXPECT_EQ(c.stopDurationInSeconds, 60.0);
    EXPECT_EQ(c.stopInputEvent, -1);

    c.startDelayHours = 1;
    c.startDelayMinutes = 2;
    c.startDelaySeconds = 3;
    // One million hours is 3.6e9 seconds, more than a 32-bit int can hold, so the total must not
    // be computed in one.
    c.stopDurationHours = 1000000;
    c.stopDurationMinutes = 0;
    // The totals in seconds do not follow the fields until this call: 3600 + 120 + 3 = 3723.
    c.UpdateSeconds();
    EXPECT_EQ(c.startDelayInSeconds, 3723.0);
    EXPECT_EQ(c.stopDurationInSeconds, 3.6e9);
}

} // namespace
} // namespace kst
