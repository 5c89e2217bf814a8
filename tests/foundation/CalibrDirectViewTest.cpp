/*
 * Checks how two measuring bars laid over a frame, or a single free bar, are turned into scale
 * factors. A factor is the reference length divided by the bar's length in pixels, and type
 * selects whether oneBar supplies both factors or the horizontal and vertical bars supply one
 * each. The tests write the public fields directly and then call ComputeFactors, whose return
 * value says whether the stored factors were replaced. Frame setup, rescaling and extreme
 * coordinates are checked against the same fields.
 */
#include "foundation/CalibrDirectView.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace kst {
namespace {

TEST(CalibrDirectViewTest, SetUpCentresTheBarsOnTheFrame) {
    KST_CalibrDirectView c;
    c.InitForFrame(641, 481);
    // In a frame 641 wide the bar runs from 160 to 480, so it is 320 pixels long and centred on
    // column 320.
    EXPECT_EQ(c.horizontalBar.x1, 160);
    EXPECT_EQ(c.horizontalBar.y1, 240);
    EXPECT_EQ(c.horizontalBar.x2, 480);
    EXPECT_EQ(c.horizontalBar.y2, 240);
    EXPECT_EQ(c.verticalBar.x1, 320);
    EXPECT_EQ(c.verticalBar.y1, 120);
    EXPECT_EQ(c.verticalBar.x2, 320);
    EXPECT_EQ(c.verticalBar.y2, 360);
    EXPECT_EQ(c.oneBar.x1, c.horizontalBar.x1);
    EXPECT_EQ(c.oneBar.x2, c.horizontalBar.x2);
    EXPECT_EQ(c.horizontalReference, 100.0);
    EXPECT_EQ(c.verticalReference, 100.0);
    EXPECT_EQ(c.oneBarReference, 100.0);
    EXPECT_EQ(c.furtherSetting, 2);
    EXPECT_EQ(c.flag, 0);
    EXPECT_EQ(c.barColour[0], 0);
    EXPECT_EQ(c.barColour[1], 255);
    EXPECT_EQ(c.barColour[2], 0);
}

TEST(CalibrDirectViewTest, FactorsFromOneOrTwoBars) {
    KST_CalibrDirectView c;
    c.type = 0;
    // The bar is 200 pixels long and the reference is still 100, so both factors become 100 / 200
    // = 0.5.
    c.oneBar = {10, 10, 210, 10};
    ASSERT_TRUE(c.ComputeFactors());
    EXPECT_EQ(c.horizontalFactor, 0.5);
    EXPECT_EQ(c.verticalFactor, 0.5);

    c.oneBar = {0, 0, 3, 4}; // diagonal of 5 pixels
    ASSERT_TRUE(c.ComputeFactors());
    EXPECT_EQ(c.horizontalFactor, 20.0);

    c.type = 1;
    // The width is |100 - 300| = 200, giving 50 / 200 = 0.25. The vertical bar counts |10 - 50| =
    // 40, giving 80 / 40 = 2. A diagonal length would change both results.
    c.horizontalBar = {300, 5, 100, 99}; // only the x distance counts
    c.verticalBar = {7, 50, 1, 10};
    c.horizontalReference = 50.0;
    c.verticalReference = 80.0;
    ASSERT_TRUE(c.ComputeFactors());
    EXPECT_EQ(c.horizontalFactor, 0.25);
    EXPECT_EQ(c.verticalFactor, 2.0);
}

TEST(CalibrDirectViewTest, ZeroLengthBarsAreRefusedAndKeepTheFactors) {
    // In each row just the bar that matters for the type has no usable length. The second row's
    // horizontal bar is 40 pixels long but has no x extent, and the third row's vertical bar has
    // no y extent.
    struct Case {
        int type;
        CalibrBar one, horizontal, vertical;
    } cases[] = {
        {0, {5, 5, 5, 5}, {0, 0, 10, 0}, {0, 0, 0, 10}},
        {1, {0, 0, 10, 0}, {5, 0, 5, 40}, {0, 0, 0, 10}},
        {1, {0, 0, 10, 0}, {0, 0, 10, 0}, {0, 7, 30, 7}},
    };
    for (const auto& k : cases) {
        KST_CalibrDirectView c;
        // Distinct starting values reveal a partial update: one good bar must not change its
        // factor when the other is refused.
        c.horizontalFactor = 0.3;
        c.verticalFactor = 0.7;
        c.type = k.type;
        c.oneBar = k.one;
        c.horizontalBar = k.horizontal;
        c.verticalBar = k.vertical;
        EXPECT_FALSE(c.ComputeFactors());
        EXPECT_EQ(c.horizontalFactor, 0.3);
        EXPECT_EQ(c.verticalFactor, 0.7);
    }
}

TEST(CalibrDirectViewTest, InitAndComputeOnlySetsUpOnce) {
    KST_CalibrDirectView c;
    ASSERT_TRUE(c.InitAndComputeFactors(640, 480));
    EXPECT_EQ(c.horizontalFactor, 100.0 / 320);
    // The caller sets this flag. With it set, the second call must keep the 50 pixel bar and give
    // 100 / 50 = 2; a fresh setup would bring back the 320 pixel bar and 0.3125.
    c.initialised = true;
    c.oneBar = {0, 0, 50, 0};
    ASSERT_TRUE(c.InitAndComputeFactors(640, 480));
    EXPECT_EQ(c.horizontalFactor, 2.0);
}

TEST(CalibrDirectViewTest, RescaleKeepsTheFactors) {
    for (int type : {0, 1}) {
        KST_CalibrDirectView c;
        c.InitForFrame(640, 480);
        c.type = type;
        ASSERT_TRUE(c.ComputeFactors());
        const double h = c.horizontalFactor;
        const double v = c.verticalFactor;
        // Halving moves x1 from 160 to 80 and y2 from 360 to 180, while the factors must stay as
        // computed before.
        ASSERT_TRUE(c.Rescale(0.5, 0.5));
        EXPECT_EQ(c.horizontalBar.x1, 80);
        EXPECT_EQ(c.verticalBar.y2, 180);
        EXPECT_DOUBLE_EQ(c.horizontalFactor, h) << type;
        EXPECT_DOUBLE_EQ(c.verticalFactor, v) << type;
    }
}

// Bar ends read from a damaged settings file can be anywhere in the int range: lengths and rescaled
// ends stay in range (the sanitizers see any overflow) and the factors stay finite.
TEST(CalibrDirectViewTest, BarEndsAtTheEndsOfTheIntRangeGiveLongBarsNotOverflow) {
    KST_CalibrDirectView c;
    c.InitForFrame(640, 480);
    c.oneBar = CalibrBar{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    c.horizontalBar = CalibrBar{INT_MIN, 0, INT_MAX, 0};
    c.verticalBar = CalibrBar{0, INT_MAX, 0, INT_MIN};
    // The true distances are at least 2^32 - 1, which an int cannot hold, so the lengths are
    // capped at INT_MAX.
    EXPECT_EQ(c.OneBarLength(), INT_MAX);
    EXPECT_EQ(c.HorizontalBarWidth(), INT_MAX);
    EXPECT_EQ(c.VerticalBarHeight(), INT_MAX);
    for (int type : {0, 1}) {
        c.type = type;
        EXPECT_TRUE(c.ComputeFactors());
        EXPECT_GT(c.horizontalFactor, 0.0);
        EXPECT_TRUE(std::isfinite(c.verticalFactor));
    }
    // Four times these ends lies outside the int range, so they must stay pinned at the limits.
    EXPECT_TRUE(c.Rescale(4.0, 4.0));
    EXPECT_EQ(c.oneBar.x1, INT_MIN);
    EXPECT_EQ(c.oneBar.x2, INT_MAX);
}

} // namespace
} // namespace kst
