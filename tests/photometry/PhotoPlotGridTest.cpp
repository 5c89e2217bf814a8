#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "photometry/PhotoPlotGrid.h"

namespace kst {
namespace {

TEST(PhotoPlotGridTest, ValueGridStepsAndLabels)
{
    struct Case {
        double minimum, maximum, step;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        // step0 0.05 doubled (20 steps > 10) and rounded up to 0.2; zero written "%.0f"
        {-0.5, 0.5, 0.2, {"-0.4", "-0.2", "0", "0.2", "0.4"}},
        {-1.0, 3.0, 0.8, {"-0.8", "0", "0.8", "1.6", "2.4"}},
        // the default range: step0 0.002 is on the boundary and rounds to 0.004; fine steps get three decimals
        {-0.01, 0.01, 0.004, {"-0.008", "-0.004", "0", "0.004", "0.008"}},
        // an all-positive range starts at the first multiple inside it, never below the plot
        {0.3, 1.0, 0.2, {"0.4", "0.6", "0.8", "1.0"}},
        {-2.0, -1.0, 0.4, {"-2.0", "-1.6", "-1.2"}},
        {0.02, 0.05, 0.008, {"0.024", "0.032", "0.040", "0.048"}},
    };
    for (const Case& c : cases) {
        const PhotoValueGrid g = MakeValueGrid(c.minimum, c.maximum);
        EXPECT_NEAR(g.step, c.step, 1e-12) << c.minimum << " to " << c.maximum;
        EXPECT_EQ(g.labels, c.labels) << c.minimum << " to " << c.maximum;
    }
}

TEST(PhotoPlotGridTest, DegenerateRangesGiveNoGrid)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [lo, hi] : std::vector<std::pair<double, double>>{{0.5, 0.5}, {0.0, 0.0}, {1.0, -1.0}, {-inf, 1.0},
                                                                       {10000.0, -10000.0}}) {
        const PhotoValueGrid g = MakeValueGrid(lo, hi);
        EXPECT_TRUE(g.values.empty()) << lo << " to " << hi;
    }
}

TEST(PhotoPlotGridTest, TimeGridFollowsTheScale)
{
    // 0 to 4000 ms over 400 pixels: 10 ms a pixel, major lines every 550 ms, minor every 110 ms.
    PhotoTimeGrid g = MakeTimeGrid(0.0, 4000.0, 10.0);
    EXPECT_EQ(g.major, 550.0);
    EXPECT_EQ(g.minor, 110.0);
    EXPECT_EQ(g.majorLines, (std::vector<double>{550, 1100, 1650, 2200, 2750, 3300, 3850}));
    EXPECT_EQ(g.minorLines.size(), 36u); // 110 ... 3960
    EXPECT_EQ(g.minorLines.front(), 110.0);
    // A later page starts its lines at the major step below its minimum; lines stay strictly inside.
    g = MakeTimeGrid(4000.0, 8000.0, 10.0);
    ASSERT_FALSE(g.majorLines.empty());
    EXPECT_EQ(g.majorLines.front(), 4400.0);
    for (double v : g.majorLines) {
        EXPECT_GT(v, 4000.0);
        EXPECT_LT(v, 8000.0);
    }
    // A scale that is not finite (a plot with no width) draws no line.
    EXPECT_TRUE(MakeTimeGrid(0.0, 4000.0, 1e300 * 1e10).majorLines.empty());
}

} // namespace
} // namespace kst
