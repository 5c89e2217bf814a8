#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "threed/CMetr3D.h"
#include "threed/ThreeDViewScene.h"

namespace kst {
namespace {

using scene3d::Line;

// The X ticks: lines across the X axis (constant x, along y), as (position, half-length).
std::vector<std::pair<float, float>> XTicks(const std::vector<Line>& lines, float L) {
    std::vector<std::pair<float, float>> out;
    for (const Line& l : lines)
        if (l.a[0] != 0 && l.a[0] == l.b[0] && l.a[2] == 0 && l.b[2] == 0 && l.a[1] == -l.b[1] && std::fabs(l.a[0]) < L)
            out.emplace_back(l.a[0], std::fabs(l.a[1]));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ThreeDViewScene, TicksAndLabelsFollowTheAxisLength) {
    // 1 m: ticks every 0.2 up to ±0.8, all short, none at the end (the bound is strict).
    {
        const auto ticks = XTicks(scene3d::AxisLines(1.0f), 1.0f);
        ASSERT_EQ(ticks.size(), 8u);
        for (const auto& [t, h] : ticks) EXPECT_FLOAT_EQ(h, 0.05f) << t;
        EXPECT_NEAR(ticks.front().first, -0.8f, 1e-6);
        EXPECT_NEAR(ticks.back().first, 0.8f, 1e-6);
        const auto labels = scene3d::AxisLabels(1.0f);
        EXPECT_EQ(labels[0].text, "0");
        EXPECT_EQ(labels[1].text, "1.0");
        EXPECT_EQ(labels[2].text, "-1.0");
    }
    // 0.15 m: every 0.02 up to ±0.14, the fifth (0.1) long; labels with two decimals; letters 0.01.
    {
        const auto lines = scene3d::AxisLines(0.15f);
        const auto ticks = XTicks(lines, 0.15f);
        ASSERT_EQ(ticks.size(), 14u);
        for (const auto& [t, h] : ticks) EXPECT_FLOAT_EQ(h, std::fabs(std::fabs(t) - 0.1f) < 1e-6 ? 0.01f : 0.005f) << t;
        EXPECT_NEAR(ticks.back().first, 0.14f, 1e-6);
        EXPECT_EQ(scene3d::AxisLabels(0.15f)[1].text, "0.15");
        EXPECT_EQ(scene3d::AxisLabels(0.15f)[2].text, "-0.15");
        EXPECT_FLOAT_EQ(scene3d::ScaleFor(0.15f).letterSize, 0.01f);
    }
}

TEST(ThreeDViewScene, ZoomFollowsTheAxisLengthAndTheWheelKeepsItPositive) {
    EXPECT_NEAR(scene3d::ZoomFor(1.0f), 1.349f, 1e-3);
    EXPECT_NEAR(scene3d::ZoomFor(0.03f), 30.0f, 1e-3);
    EXPECT_NEAR(scene3d::ZoomFor(2.5f), 0.6f, 1e-4);
    // However far the wheel turns the scene neither collapses nor mirrors, and it comes back.
    const float start = scene3d::ZoomFor(1.0f);
    float z = start;
    for (int i = 0; i < 500; ++i) z = scene3d::WheelZoom(z, start, false);
    EXPECT_GT(z, 0.0f);
    EXPECT_FLOAT_EQ(z, start / scene3d::kZoomSpan);
    for (int i = 0; i < 1000; ++i) z = scene3d::WheelZoom(z, start, true);
    EXPECT_FLOAT_EQ(z, start * scene3d::kZoomSpan);
    EXPECT_NEAR(scene3d::WheelZoom(start, start, true), start * 1.1f, 1e-6);
}

TEST(ThreeDViewScene, AxisLengthFromTheBoxFallsBackForDegenerateBoxes) {
    BoundingBox box; // as reset: nothing visible widened it
    EXPECT_FLOAT_EQ(scene3d::AxisLengthFor(box), 1.0f);
    BoundingBox zero;
    zero.Widen({0, 0, 0, true});
    EXPECT_FLOAT_EQ(scene3d::AxisLengthFor(zero), 1.0f);
    BoundingBox real;
    real.Widen({-120, 40, 10, true});
    real.Widen({80, 200, 30, true});
    EXPECT_NEAR(scene3d::AxisLengthFor(real), 0.3f, 1e-6); // 1.5 × 200 mm
}

TEST(ThreeDViewScene, ATrackingGapSplitsTheTrajectoryIntoOpenRuns) {
    std::vector<Frame3D> frames(7);
    const bool visible[7] = {true, true, true, false, false, true, true};
    for (int f = 0; f < 7; ++f) frames[static_cast<size_t>(f)].points[2] = {100.0f * f, 0, 0, visible[f]};
    const auto runs = scene3d::TrajectoryRuns(frames, 2);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].size(), 3u);
    ASSERT_EQ(runs[1].size(), 2u);
    // Metres, first and last vertices distinct: nothing joins a run's end back to its start.
    EXPECT_FLOAT_EQ(runs[0].front()[0], 0.0f);
    EXPECT_FLOAT_EQ(runs[0].back()[0], 0.2f);
    EXPECT_FLOAT_EQ(runs[1].front()[0], 0.5f);
    EXPECT_TRUE(scene3d::TrajectoryRuns(frames, 0).empty());
    EXPECT_TRUE(scene3d::TrajectoryRuns(frames, 12).empty());
}

} // namespace
} // namespace kst
