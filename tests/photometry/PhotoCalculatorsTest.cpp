/*
 * Tests three sliding-window calculators that take one sample at a time: a mean, a minimum and an
 * exponentially weighted mean. Init fixes the window length, AddSample moves the window on, and
 * Output and IsReady are read back afterwards. The weighted mean has its tau and dt set before
 * Init, since its weights are checked straight after Init with no sample added. The main test
 * recomputes each window from scratch and compares; the others cover length limits, reset, long
 * runs and use before Init.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "photometry/PhotoAveraging.h"
#include "photometry/PhotoF0.h"
#include "photometry/PhotoR.h"

namespace kst {
namespace {

TEST(PhotoCalculatorsTest, WindowLengthsAfterInit)
{
    struct Case {
        int n;
        int averagingAndBaseline;
        int ratio;
    };
    // The mean and the minimum hold at least 2 samples and the weighted mean at least 1, so a
    // request of 1 gives 2, 2 and 1. Requests above kMaxWindow are cut to it.
    const Case cases[] = {{-3, 2, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 2}, {23, 23, 23},
                          {CPhotoCalcBasic::kMaxWindow + 5, CPhotoCalcBasic::kMaxWindow, CPhotoCalcBasic::kMaxWindow}};
    for (const Case& c : cases) {
        CPhotoAveraging a;
        CPhotoF0 f0;
        CPhotoR r;
        r.dt = 1.0 / 30;
        a.Init(c.n);
        f0.Init(c.n);
        r.Init(c.n);
        EXPECT_EQ(a.WindowLength(), c.averagingAndBaseline) << c.n;
        EXPECT_EQ(a.Samples().size(), static_cast<size_t>(c.averagingAndBaseline)) << c.n;
        EXPECT_EQ(f0.WindowLength(), c.averagingAndBaseline) << c.n;
        EXPECT_EQ(r.WindowLength(), c.ratio) << c.n;
        EXPECT_EQ(r.Weights().size(), static_cast<size_t>(c.ratio)) << c.n;
        EXPECT_FALSE(a.IsReady() || f0.IsReady() || r.IsReady());
    }
}

TEST(PhotoCalculatorsTest, RatioWeightsAreExponentialWithTheNewestLeftOutOfTheSum)
{
    CPhotoR r;
    r.tau = 0.2f;
    r.dt = 0.05;
    r.Init(5);
    // Slot i has the age (4 - i) * dt, so the oldest weighs exp(-0.2 / 0.2) and the newest 1.
    const float expected[] = {std::exp(-1.0f), std::exp(-0.75f), std::exp(-0.5f), std::exp(-0.25f), 1.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(r.Weights()[i], expected[i], 1e-6f) << i;
    }
    // 0.3679 + 0.4724 + 0.6065 + 0.7788; the newest weight of 1 would make it 3.2256.
    EXPECT_NEAR(r.WeightSum(), 2.2256, 1e-4);

    r.Init(1);
    ASSERT_EQ(r.Weights().size(), 1u);
    EXPECT_EQ(r.Weights()[0], 1.0f);
    EXPECT_EQ(r.WeightSum(), 0.0);
}

TEST(PhotoCalculatorsTest, ResetKeepsTheWindowAndRestartsReadiness)
{
    CPhotoAveraging a;
    a.Init(3);
    for (float f : {1.0f, 2.0f, 3.0f}) {
        a.AddSample(f);
    }
    ASSERT_TRUE(a.IsReady());
    const float* buffer = a.Samples().data();
    a.Reset();
    EXPECT_FALSE(a.IsReady());
    EXPECT_EQ(a.Output(), 0.0);
    EXPECT_EQ(a.WindowLength(), 3);
    // The same address shows that Reset reuses the buffer instead of allocating a new one.
    EXPECT_EQ(a.Samples().data(), buffer);
    // The mean starts again from the samples after the reset only.
    a.AddSample(10.0f);
    EXPECT_DOUBLE_EQ(a.Output(), 10.0);
}

// Each calculator against a direct computation over the same window, sample by sample, with the
// ready flag set exactly when the window has filled.
TEST(PhotoCalculatorsTest, SlidingWindowsMatchADirectComputation)
{
    constexpr int n = 7;
    std::mt19937 gen(34);
    std::uniform_real_distribution<float> dist(-5.0f, 50.0f);
    std::vector<float> x(200);
    for (float& v : x) {
        v = dist(gen);
    }
    // Runs of equal values and a falling edge make the minimum leave the window on its own slot.
    std::fill(x.begin() + 40, x.begin() + 60, 1.0f);
    // Below anything the generator gives, so it is the minimum for i = 100 to 106 and must be gone
    // at 107.
    x[100] = -100.0f;

    CPhotoAveraging a;
    CPhotoF0 f0;
    CPhotoR r;
    r.tau = 0.1f;
    r.dt = 1.0 / 30;
    a.Init(n);
    f0.Init(n);
    r.Init(n);
    for (size_t i = 0; i < x.size(); ++i) {
        a.AddSample(x[i]);
        f0.AddSample(x[i]);
        r.AddSample(x[i]);
        // At i = 9 the window is samples 3 to 9. The comparison comes first because i + 1 - n is
        // unsigned and would wrap while the window is filling.
        const size_t first = i + 1 >= n ? i + 1 - n : 0;
        double sum = 0.0, wsum = 0.0, wx = 0.0;
        float lowest = x[first];
        for (size_t j = first; j <= i; ++j) {
            sum += x[j];
            lowest = std::min(lowest, x[j]);
            // The newest sample weighs 1 and the one before it exp(-1/3). Dividing by wsum keeps a
            // part-filled window a true weighted mean.
            const double w = std::exp(-static_cast<double>(i - j) * r.dt / r.tau);
            wsum += w;
            wx += w * x[j];
        }
        const size_t held = i + 1 - first;
        EXPECT_NEAR(a.Output(), sum / held, 1e-4) << i;
        // Exact, because the minimum is one of the samples and not a rounded sum.
        EXPECT_EQ(f0.Output(), lowest) << i;
        EXPECT_NEAR(r.Output(), wx / wsum, 1e-4) << i;
        const bool full = i + 1 >= n;
        EXPECT_EQ(a.IsReady(), full) << i;
        EXPECT_EQ(f0.IsReady(), full) << i;
        EXPECT_EQ(r.IsReady(), full) << i;
    }
}

TEST(PhotoCalculatorsTest, LongRunningMeanDoesNotDrift)
{
    CPhotoAveraging a;
    a.Init(23);
    // Two hours at 30 fps of a signal alternating between a large and a small value.
    for (int i = 0; i < 2 * 3600 * 30; ++i) {
        a.AddSample(i % 2 == 0 ? 1.0e5f : 0.1f);
    }
    const std::vector<float>& s = a.Samples();
    // Summed afresh from the window's own samples; their order in the buffer does not matter.
    const double exact = std::accumulate(s.begin(), s.end(), 0.0) / s.size();
    EXPECT_NEAR(a.Output(), exact, 1e-9 * exact);
}

TEST(PhotoCalculatorsTest, UninitialisedCalculatorsIgnoreSamples)
{
    CPhotoAveraging a;
    CPhotoF0 f0;
    CPhotoR r;
    a.AddSample(1.0f);
    f0.AddSample(1.0f);
    r.AddSample(1.0f);
    // The shortest window is reported even before Init, yet the sample above was not taken.
    EXPECT_EQ(a.WindowLength(), 2);
    EXPECT_FALSE(a.IsReady() || f0.IsReady() || r.IsReady());
    EXPECT_EQ(a.Output() + f0.Output() + r.Output(), 0.0);
}

} // namespace
} // namespace kst
