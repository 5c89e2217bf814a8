/*
 * Checks the rules that turn stored numbers into usable ones, with literal values at and beyond
 * the edges of each range.
 */
#include "settings/SettingsValueRules.h"
#include "engine/settings/RecorderBitRate.h"

#include <gtest/gtest.h>

#include <climits>

namespace kst::settings_values {
namespace {

TEST(SettingsValueRules, MpegQualityNeverOverflowsTheBitRate) {
    // A stored value can be a quality or a bit rate: 3000000 divided by 500000 per step gives
    // quality 6. 11 is neither and falls back to 1.
    struct Case {
        int64_t stored;
        int quality;
        int64_t bitRate;
    } cases[] = {
        {1, 1, 500000},          {10, 10, 5000000},     {3000000, 6, 3000000}, {11, 1, 500000},
        {0, 1, 500000},          {-5, 1, 500000},       {INT_MAX, 10, 5000000}, {5000000, 10, 5000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeMpegQuality(c.stored), c.quality) << c.stored;
        EXPECT_EQ(MpegQualityBitRate(NormalizeMpegQuality(c.stored)), c.bitRate) << c.stored;
    }
    EXPECT_EQ(MpegQualityBitRate(3000000), 5000000); // a raw quality far too large still caps
    // Multiplying this by 500000 would overflow, so the cap must come first.
    EXPECT_EQ(MpegQualityBitRate(INT64_MAX), 5000000);
}

TEST(SettingsValueRules, IndexesAndOutputLines) {
    EXPECT_TRUE(IsValidIndex(0, 1, false));
    EXPECT_FALSE(IsValidIndex(1, 1, false));
    EXPECT_FALSE(IsValidIndex(-1, 5, false));
    // The third argument decides whether -1 is accepted.
    EXPECT_TRUE(IsValidIndex(-1, 5, true));
    EXPECT_FALSE(IsValidIndex(-2, 5, true));
    EXPECT_FALSE(IsValidIndex(0, 0, false));
    for (int64_t line : {-1, 0, 11}) EXPECT_EQ(SanitizeOutputLine(line), static_cast<int>(line));
    // Lines outside -1 to 11 become -1.
    for (int64_t line : {int64_t{12}, int64_t{-2}, INT64_MAX}) EXPECT_EQ(SanitizeOutputLine(line), -1);
}

} // namespace
} // namespace kst::settings_values
