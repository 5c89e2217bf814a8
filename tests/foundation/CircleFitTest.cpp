/*
 * Checks a circle fit through a set of points and a residual that tells how far a grid of points
 * departs from circular rows and columns. FitCircle takes separate x and y arrays and reports
 * through reference parameters, while CircleFitResidual takes one interleaved array. Failure is
 * signalled by false with zeroed outputs in the first case and by -1 in the second.
 */
#include "foundation/CircleFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kst {
namespace {

TEST(CircleFitTest, PointsOnACircleFitBack) {
    struct Case {
        std::vector<double> x, y;
        double cx, cy, r;
    } cases[] = {
        {{15, 10, 5}, {10, 15, 10}, 10, 10, 5},
        {{13, 10, 7, 10}, {14, 5, 6, 15}, 10, 10, 5}, // (3,4) triangles on r = 5
        {{1000.5, 1000, 999.5}, {-2000, -1999.5, -2000}, 1000, -2000, 0.5},
    };
    for (const auto& c : cases) {
        // Starting from -1 makes sure that the values compared below were written by the fit.
        double cx = -1, cy = -1, r = -1;
        ASSERT_TRUE(FitCircle(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), cx, cy, r));
        EXPECT_NEAR(cx, c.cx, 1e-9);
        EXPECT_NEAR(cy, c.cy, 1e-9);
        EXPECT_NEAR(r, c.r, 1e-9);
    }
}

TEST(CircleFitTest, DegeneratePointsGiveAnErrorNotInfinity) {
    struct Case {
        const char* what;
        std::vector<double> x, y;
    } cases[] = {
        {"collinear", {0, 1, 2, 3}, {0, 2, 4, 6}},
        {"horizontal", {0, 5, 10}, {7, 7, 7}},
        {"all equal", {3, 3, 3}, {4, 4, 4}},
        {"two points", {0, 1}, {0, 1}},
        {"not finite", {0, NAN, 1}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        // Non-zero starting values show that a refused fit resets its outputs.
        double cx = 9, cy = 9, r = 9;
        EXPECT_FALSE(FitCircle(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), cx, cy, r)) << c.what;
        EXPECT_EQ(cx, 0.0) << c.what;
        EXPECT_EQ(cy, 0.0) << c.what;
        EXPECT_EQ(r, 0.0) << c.what;
    }
}

// Builds rows of n points as x, y pairs, so point k sits at indexes 2k and 2k + 1. As t runs from
// -0.5 to 0.5, the row ends shift by bow / 4 and the middle stays put. n must be at least 2,
// because of the division by n - 1.
std::vector<float> Grid(int n, int rows, float bow) {
    std::vector<float> pts;
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < n; ++i) {
            const float x = 10.0f * i;
            const float t = static_cast<float>(i) / static_cast<float>(n - 1) - 0.5f;
            pts.push_back(x);
            pts.push_back(10.0f * row + bow * t * t); // rows bend by bow
        }
    }
    return pts;
}

TEST(CircleFitTest, ResidualIsZeroForAStraightGridAndGrowsWithScatter) {
    const auto straight = Grid(5, 4, 0.0f);
    // FitCircle refuses collinear points, yet straight rows must count here as a perfect fit and
    // not as an error.
    EXPECT_NEAR(CircleFitResidual(5, 4, straight.data()), 0.0, 1e-6);
    // Rows that are arcs of circles still fit exactly; scatter off any circle does not.
    auto noisy = straight;
    // Point 7 is row 1, column 2, and its y moves; point 12 is row 2, column 2, and its x moves.
    noisy[2 * 7 + 1] += 1.0f;
    noisy[2 * 12] += 1.5f;
    const double r1 = CircleFitResidual(5, 4, noisy.data());
    noisy[2 * 7 + 1] += 2.0f;
    const double r2 = CircleFitResidual(5, 4, noisy.data());
    EXPECT_GT(r1, 0.01);
    EXPECT_GT(r2, r1);
}

TEST(CircleFitTest, ResidualReportsTooFewPointsAsError) {
    const auto g = Grid(5, 4, 0.0f);
    EXPECT_EQ(CircleFitResidual(2, 4, g.data()), -1.0);
    EXPECT_EQ(CircleFitResidual(5, 2, g.data()), -1.0);
    // Twelve points are enough in number, but they coincide and define neither a circle nor a
    // line.
    std::vector<float> same(2 * 12, 3.0f);
    EXPECT_EQ(CircleFitResidual(4, 3, same.data()), -1.0);
}

} // namespace
} // namespace kst
