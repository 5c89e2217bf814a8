/*
 * Tests the plot model behind a scrolling chart: point rings, the time window, the value range,
 * and the cursor and threshold markers that follow them. Points enter through AddPointScrolling
 * for live data or AddPoint for recorded pages, and one call may move the time window, widen the
 * value range and redraw the cursor or markers. The checks therefore depend on call order: most
 * tests drive one plot through a sequence, and later expectations build on the state left by
 * earlier calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "photometry/PhotoPlot.h"

namespace kst {
namespace {

// Collects the x values in drawing order, so a test can compare which points a ring still shows.
std::vector<double> Xs(const KST_Series& s)
{
    std::vector<double> out;
    for (const PlotPoint& p : s.Drawn()) {
        out.push_back(p.x);
    }
    return out;
}

TEST(PhotoPlotTest, RingsDrawTheirNewestPoints)
{
    // A ring of capacity 3 draws only the newest 2 points, so each pair added replaces the pair
    // before it.
    KST_Series pair(3);
    const std::vector<std::vector<double>> expected = {{1, 2}, {3, 4}, {5, 6}};
    for (int k = 0; k < 3; ++k) {
        pair.AddPoint(2 * k + 1, 0.0);
        pair.AddPoint(2 * k + 2, 0.0);
        EXPECT_EQ(Xs(pair), expected[static_cast<size_t>(k)]) << k;
    }
    // Count goes on counting every point added, not just the two still drawn.
    EXPECT_EQ(pair.Count(), 6u);

    KST_Series fibre(KST_PhotoPlot::kFibreCapacity);
    for (int i = 1; i <= 10000; ++i) {
        fibre.AddPoint(i, 0.0);
    }
    std::vector<double> xs = Xs(fibre);
    // The drawn points stop at 9999, so after 10000 points the first has gone. After 10500 the
    // oldest is 10500 - 9999 + 1 = 502.
    ASSERT_EQ(xs.size(), 9999u);
    EXPECT_EQ(xs.front(), 2.0);
    EXPECT_EQ(xs.back(), 10000.0);
    for (int i = 10001; i <= 10500; ++i) {
        fibre.AddPoint(i, 0.0);
    }
    xs = Xs(fibre);
    ASSERT_EQ(xs.size(), 9999u);
    EXPECT_EQ(xs.front(), 502.0);
    EXPECT_EQ(xs.back(), 10500.0);
    fibre.Clear();
    EXPECT_TRUE(fibre.Drawn().empty());
}

TEST(PhotoPlotTest, TimeWindowSpanAndScale)
{
    KST_PhotoPlot plot;
    plot.SetPlotSize(400, 100);
    // The time scale is (span + 1) / width, here with the default span of 4000 ms.
    EXPECT_DOUBLE_EQ(plot.XAxis().scale, 4001.0 / 400);
    plot.IncreaseXRange();
    EXPECT_EQ(plot.XSpan(), 5000.0);
    EXPECT_EQ(plot.XAxis().rightLabel, 5000.0);
    // More steps than are needed, to show that the span stops at 1000 instead of reaching zero.
    for (int i = 0; i < 10; ++i) {
        plot.DecreaseXRange();
    }
    EXPECT_EQ(plot.XSpan(), 1000.0);
    EXPECT_TRUE(plot.IsXRangeMinimal());
    EXPECT_EQ(plot.XAxis().rightLabel, 1000.0);
    plot.SetFrameRate(30);
    // Setting the frame rate puts the window's end at four seconds of whole frames, though the
    // span was just cut to 1000: 120 frames at 30 per second are 4000 ms.
    EXPECT_DOUBLE_EQ(plot.XAxis().maximum, 4000.0);
    plot.SetFrameRate(7); // trunc(28) frames of 1/7 s
    EXPECT_DOUBLE_EQ(plot.XAxis().maximum, 4000.0);
    // A rate of zero must not reach a division; the end stays at 4000.
    plot.SetFrameRate(0);
    EXPECT_DOUBLE_EQ(plot.XAxis().maximum, 4000.0);
    // A pane at its minimum size leaves no plot area; the scales stay finite.
    plot.SetPlotSize(0, -4);
    EXPECT_TRUE(std::isfinite(plot.XAxis().scale));
    EXPECT_TRUE(std::isfinite(plot.YAxis(0).scale));
}

TEST(PhotoPlotTest, LivePointsScrollTheWindowAndGrowTheRange)
{
    KST_PhotoPlot plot;
    plot.SetPlotSize(400, 200);
    plot.AddSeries(kPenSolid, {0, 200, 0}, -0.5, 0.5, "F1", 0, 0);
    plot.AddSeries(kPenSolid, {0, 0, 200}, -0.5, 0.5, "F2", 1, 0);
    plot.AddMarker(kPenDash, {9, 9, 9}, -0.5, 0.5, "EV1", 0.004, 0);
    ASSERT_NE(plot.Cursor(), nullptr);

    plot.AddPointScrolling(0, 1000.0, 0.05);
    // The -0.5 to 0.5 given to AddSeries does not set the axes. They start at -0.01 to 0.01 and
    // grow just to the point, both together.
    EXPECT_DOUBLE_EQ(plot.YAxis(0).maximum, 0.05);
    EXPECT_DOUBLE_EQ(plot.YAxis(1).maximum, 0.05);
    EXPECT_DOUBLE_EQ(plot.YAxis(0).scale, (0.05 + 0.01) / 200);
    // The last series moves the cursor to its time over the whole range.
    plot.AddPointScrolling(1, 1000.0, -0.02);
    const std::vector<PlotPoint> cursor = plot.Cursor()->Drawn();
    ASSERT_EQ(cursor.size(), 2u);
    EXPECT_EQ(cursor[0].x, 1000.0);
    // The cursor takes the range as it was before this point widened it, so it ends at -0.01
    // although the axis minimum is already -0.02 below.
    EXPECT_DOUBLE_EQ(cursor[0].y, -0.01);
    EXPECT_DOUBLE_EQ(cursor[1].y, 0.05);
    EXPECT_DOUBLE_EQ(plot.YAxis(0).minimum, -0.02);

    // Past the window's end the window jumps one span on; the markers follow it.
    plot.AddPointScrolling(0, 4100.0, 0.0);
    EXPECT_EQ(plot.XAxis().minimum, 4000.0);
    EXPECT_EQ(plot.XAxis().maximum, 8000.0);
    const std::vector<PlotPoint> marker = plot.Markers()[0].series->Drawn();
    ASSERT_EQ(marker.size(), 2u);
    EXPECT_EQ(marker[0].x, 4000.0);
    EXPECT_EQ(marker[1].x, 8000.0);
    EXPECT_EQ(marker[1].y, 0.004);

    plot.AddPointScrolling(2, 4200.0, 9.0); // no such series
    plot.AddPointScrolling(0, 4200.0, std::nan(""));
    // Neither the 9.0 for an unknown series nor the NaN may touch the range.
    EXPECT_DOUBLE_EQ(plot.YAxis(0).maximum, 0.05);

    // With the manual range, points outside it leave it alone.
    plot.SetAutoYScaleFlag(false);
    plot.SetManualMinY(-0.5);
    plot.SetManualMaxY(0.5);
    plot.AddPointScrolling(0, 4300.0, 3.0);
    EXPECT_EQ(plot.YAxis(0).minimum, -0.5);
    // One manual range serves both axes, and the point at 3.0 does not stretch it.
    EXPECT_EQ(plot.YAxis(1).maximum, 0.5);

    // Removing the only series left removes the cursor; the next series brings a new one.
    plot.RemoveSeries(1);
    EXPECT_NE(plot.Cursor(), nullptr);
    plot.RemoveSeries(0);
    EXPECT_EQ(plot.Cursor(), nullptr);
    plot.AddSeries(kPenSolid, {1, 2, 3}, -0.5, 0.5, "F1", 0, 0);
    ASSERT_NE(plot.Cursor(), nullptr);
    // The new cursor has no points until the next point places it.
    EXPECT_TRUE(plot.Cursor()->Drawn().empty());
}

TEST(PhotoPlotTest, FittingAValueKeepsAMargin)
{
    struct Case {
        double v;
        double minimum, maximum;
    };
    // A new limit is (|v| + 0.0005) / 0.95, used only where it passes the present one. For 0.005
    // that is about 0.0058, inside 0.01, so nothing changes; 0.0095 gives about 0.0105 and widens
    // the range although the value itself would fit.
    const Case cases[] = {
        {0.005, -0.01, 0.01},
        {0.0095, -0.01, (0.0095 + 0.0005) / 0.95},
        {-0.0095, (-0.0095 - 0.0005) / 0.95, 0.01},
        {0.2, -0.01, (0.2 + 0.0005) / 0.95},
    };
    for (const Case& c : cases) {
        KST_PhotoPlot plot;
        plot.FitYToValue(c.v);
        EXPECT_NEAR(plot.YAxis(0).minimum, c.minimum, 1e-12) << c.v;
        EXPECT_NEAR(plot.YAxis(0).maximum, c.maximum, 1e-12) << c.v;
        EXPECT_NEAR(plot.YAxis(1).maximum, c.maximum, 1e-12) << c.v;
    }
}

// Recorded pages: each threshold stays at its own value and one outside the range widens it by a
// part of the range, below as above.
TEST(PhotoPlotTest, RecordedPointsKeepEveryMarkerInside)
{
    KST_PhotoPlot plot;
    plot.SetVideoConfig(KST_PhotoPlot::kConfigFiles);
    plot.AddSeries(kPenSolid, {0, 200, 0}, -0.5, 0.5, "F1", 0, 0);
    plot.AddMarker(kPenDash, {1, 1, 1}, -0.5, 0.5, "EV1", 0.002, 0);
    plot.AddMarker(kPenDash, {2, 2, 2}, -0.5, 0.5, "EV2", -0.004, 0);
    plot.ExtendMarkers();
    EXPECT_EQ(plot.Markers()[0].series->Drawn().back().y, 0.002);
    EXPECT_EQ(plot.Markers()[1].series->Drawn().back().y, -0.004);

    plot.SetAutoYScaleFlag(false);
    // The marker moves while auto scaling is off; the range is checked only after the next
    // AddPoint with scaling on again.
    plot.UpdateMarkerValue(1, -0.05);
    plot.SetAutoYScaleFlag(true);
    plot.AddPoint(0, 100.0, 0.001);
    // The margin is 5 % of the old range of 0.02, so the minimum lands at -0.051, just below the
    // marker.
    EXPECT_NEAR(plot.YAxis(0).minimum, -0.05 - 0.05 * 0.02, 1e-12);
    EXPECT_EQ(plot.YAxis(0).maximum, 0.01);
    EXPECT_EQ(plot.Markers()[0].series->Drawn().back().y, 0.002);
    EXPECT_EQ(plot.Markers()[1].series->Drawn().back().y, -0.05);

    plot.SetAutoYScaleFlag(false);
    plot.UpdateMarkerValue(0, 0.5);
    plot.SetAutoYScaleFlag(true);
    plot.AddPoint(0, 200.0, 0.0);
    // Strictly above, so the marker lies inside the plot and not on its edge.
    EXPECT_GT(plot.YAxis(0).maximum, 0.5);
    EXPECT_EQ(plot.Markers()[0].series->Drawn().back().y, 0.5);
}

TEST(PhotoPlotTest, ResetsAndRestarts)
{
    KST_PhotoPlot plot;
    plot.AddSeries(kPenSolid, {0, 200, 0}, -0.5, 0.5, "F1", 0, 0);
    plot.AddMarker(kPenDash, {1, 1, 1}, -0.5, 0.5, "EV1", 0.002, 0);
    plot.IncreaseXRange();
    plot.AddPointScrolling(0, 7000.0, 1.0);
    // With a span of 5000, a point at 7000 belongs to the window from 5000 to 10000.
    ASSERT_EQ(plot.XAxis().minimum, 5000.0);

    plot.RestartPlot();
    // RestartPlot goes back to time zero, empties the series and resets the value range, but keeps
    // the chosen span of 5000.
    EXPECT_EQ(plot.XAxis().minimum, 0.0);
    EXPECT_EQ(plot.XAxis().maximum, 5000.0);
    EXPECT_TRUE(plot.Series()[0]->Drawn().empty());
    EXPECT_EQ(plot.YAxis(0).maximum, 0.01);
    EXPECT_EQ(plot.Markers()[0].series->Drawn().back().x, 5000.0);

    plot.AddPointScrolling(0, 100.0, 1.0);
    // ResetYRange drops the drawn points as well as the range.
    plot.ResetYRange();
    EXPECT_EQ(plot.YAxis(0).maximum, 0.01);
    EXPECT_TRUE(plot.Series()[0]->Drawn().empty());

    plot.ResetPlot();
    // Unlike RestartPlot, ResetPlot also gives up the widened span.
    EXPECT_EQ(plot.XSpan(), 4000.0);
    EXPECT_EQ(plot.XAxis().rightLabel, 4000.0);

    // Set here so that the last check shows RemoveAll clearing it.
    plot.SetComputing(true);
    plot.RemoveAll();
    EXPECT_TRUE(plot.Series().empty() && plot.Markers().empty() && plot.Legend().empty());
    EXPECT_EQ(plot.Cursor(), nullptr);
    EXPECT_FALSE(plot.IsComputing());
}

} // namespace
} // namespace kst
