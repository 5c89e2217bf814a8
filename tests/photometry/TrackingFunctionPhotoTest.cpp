#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "photometry/TrackingFunctionPhoto.h"
#include "zones/Arena.h"
#include "zones/ZoneDescription.h"

namespace kst {
namespace {

constexpr int kWidth = 64, kHeight = 48, kStride = kWidth * 4;

// An arena of fibres, each a circle (x, y, r); an empty description gives a zone without shapes.
std::unique_ptr<KST_Arena> FibreArena(const std::vector<std::string>& fibres)
{
    auto arena = std::make_unique<KST_Arena>(0, "Arena");
    for (const std::string& text : fibres) {
        auto zone = std::make_unique<KST_BasicZOI>(0);
        ZoneDescription d;
        std::string error;
        EXPECT_TRUE(text.empty() || ParseZoneDescription(text, *zone, d, error)) << error;
        zone->ComputeBounds(kWidth, kHeight);
        arena->AddZone(std::move(zone));
    }
    return arena;
}

// A frame of grey level `background` with a disc of level `level` at (x, y) radius r.
std::vector<uint8_t> Frame(int background, int x, int y, int r, float level)
{
    std::vector<uint8_t> f(static_cast<size_t>(kStride) * kHeight, static_cast<uint8_t>(background));
    for (int j = 0; j < kHeight; ++j) {
        for (int i = 0; i < kWidth; ++i) {
            if ((i - x) * (i - x) + (j - y) * (j - y) <= (r + 2) * (r + 2)) {
                uint8_t* p = &f[static_cast<size_t>(j) * kStride + static_cast<size_t>(i) * 4];
                p[0] = p[1] = p[2] = static_cast<uint8_t>(std::lround(level));
            }
        }
    }
    return f;
}

TEST(TrackingFunctionPhotoTest, DefaultWindowsAtThirtyFramesPerSecond)
{
    KST_TrackingFunctionPhoto photo;
    auto arena = FibreArena({"circle 10 10 4", "circle 30 10 4", "circle 50 10 4"});
    photo.RebuildFibers(arena.get(), 30);
    ASSERT_EQ(photo.FiberCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const PhotoFiber& f = *photo.Fiber(i);
        EXPECT_EQ(f.averaging.WindowLength(), 23);
        EXPECT_EQ(f.baseline.WindowLength(), 90);
        EXPECT_EQ(f.ratio.WindowLength(), 31);
        EXPECT_FLOAT_EQ(photo.GetDeNoisingTime(i), 0.2f);
        EXPECT_FLOAT_EQ(photo.GetAveragingTime(i), 0.75f);
        EXPECT_FLOAT_EQ(photo.GetMinimizationTime(i), 3.0f);
    }
    // Restoring the defaults or a new rate sizes the de-noising window the same way.
    photo.RestoreDefaultTimes(30);
    EXPECT_EQ(photo.Fiber(0)->ratio.WindowLength(), 31);
    photo.SetFrameRate(25);
    EXPECT_EQ(photo.Fiber(2)->averaging.WindowLength(), 19);
    EXPECT_EQ(photo.Fiber(2)->baseline.WindowLength(), 75);
    EXPECT_EQ(photo.Fiber(2)->ratio.WindowLength(), 26);

    photo.RebuildFibers(static_cast<const KST_Arena*>(nullptr), 30);
    EXPECT_EQ(photo.FiberCount(), 0);
}

// A fibre at a constant baseline, then a known step: the baseline is found, the ratio of the step
// is reported while the baseline window still holds the level before the step, and the fibre is
// ready once its longest window has filled.
TEST(TrackingFunctionPhotoTest, StepOnAConstantBaseline)
{
    KST_TrackingFunctionPhoto photo;
    auto arena = FibreArena({"circle 20 20 6", "circle 45 20 6"});
    constexpr float kBaseline = 100.0f, kStep = 0.2f;
    const std::vector<uint8_t> before = Frame(10, 20, 20, 6, kBaseline);
    const std::vector<uint8_t> after = Frame(10, 20, 20, 6, kBaseline * (1.0f + kStep));
    int frame = 0;
    for (; frame < 150; ++frame) {
        photo.ProcessFrame(before.data(), kWidth, kHeight, kStride, arena.get(), 30);
        EXPECT_EQ(photo.IsFiberReady(0), frame + 1 >= 90) << frame;
    }
    ASSERT_EQ(photo.FiberCount(), 2);
    EXPECT_EQ(photo.Fiber(0)->readyAt, 90u);
    EXPECT_NEAR(photo.Fiber(0)->baseline.Output(), kBaseline, 1e-3);
    EXPECT_NEAR(photo.Fiber(0)->ratio.Output(), 0.0, 1e-6);
    // The second fibre sees the background only.
    EXPECT_NEAR(photo.Fiber(1)->baseline.Output(), 10.0, 1e-3);
    EXPECT_TRUE(photo.AllFibersReady(arena.get()));

    // 1.8 s after the step the averaging (0.75 s) and de-noising windows hold only the new level;
    // the 3 s baseline window still holds the old one.
    for (int k = 0; k < 54; ++k, ++frame) {
        photo.ProcessFrame(after.data(), kWidth, kHeight, kStride, arena.get(), 30);
    }
    EXPECT_NEAR(photo.Fiber(0)->f, kBaseline * (1.0f + kStep), 1e-3);
    EXPECT_NEAR(photo.Fiber(0)->baseline.Output(), kBaseline, 1e-3);
    EXPECT_NEAR(photo.Fiber(0)->ratio.Output(), kStep, 0.01 * kStep);
    EXPECT_NEAR(photo.RangeMax(), kStep, 0.01 * kStep);
    EXPECT_NEAR(photo.RangeMin(), 0.0, 1e-6);

    // Once the baseline window has passed the step, the new level is the baseline.
    for (int k = 0; k < 150; ++k) {
        photo.ProcessFrame(after.data(), kWidth, kHeight, kStride, arena.get(), 30);
    }
    EXPECT_NEAR(photo.Fiber(0)->baseline.Output(), kBaseline * (1.0f + kStep), 1e-3);
    EXPECT_NEAR(photo.Fiber(0)->ratio.Output(), 0.0, 1e-6);
}

TEST(TrackingFunctionPhotoTest, NothingIsSizedOrReadyWithoutAFrameRate)
{
    KST_TrackingFunctionPhoto photo;
    auto arena = FibreArena({"circle 20 20 6"});
    photo.RebuildFibers(arena.get(), 0);
    ASSERT_EQ(photo.FiberCount(), 1);
    EXPECT_TRUE(photo.Fiber(0)->averaging.Samples().empty());
    EXPECT_TRUE(photo.Fiber(0)->baseline.Samples().empty());
    EXPECT_TRUE(photo.Fiber(0)->ratio.Samples().empty());
    photo.SetFrameRate(0);
    photo.SetAveragingTime(1.0f, 0, 0);
    EXPECT_TRUE(photo.Fiber(0)->averaging.Samples().empty());
    const std::vector<uint8_t> f = Frame(0, 20, 20, 6, 50.0f);
    for (int i = 0; i < 200; ++i) {
        photo.ProcessFrame(f.data(), kWidth, kHeight, kStride, arena.get(), 0);
    }
    EXPECT_FALSE(photo.IsFiberReady(0));
    EXPECT_GT(photo.RangeMin(), photo.RangeMax());
    // The first real rate sizes the windows for the times set meanwhile.
    photo.ProcessFrame(f.data(), kWidth, kHeight, kStride, arena.get(), 30);
    EXPECT_EQ(photo.Fiber(0)->averaging.WindowLength(), 30);
    EXPECT_EQ(photo.Fiber(0)->baseline.WindowLength(), 90);
}

// A dark fibre has no ratio: it never becomes ready, and the range never sees an infinity.
TEST(TrackingFunctionPhotoTest, DarkFibreIsNeverReady)
{
    KST_TrackingFunctionPhoto photo;
    auto arena = FibreArena({"circle 20 20 6", "circle 45 20 6"});
    const std::vector<uint8_t> f = Frame(0, 45, 20, 6, 80.0f);
    for (int i = 0; i < 120; ++i) {
        photo.ProcessFrame(f.data(), kWidth, kHeight, kStride, arena.get(), 30);
    }
    EXPECT_FALSE(photo.IsFiberReady(0));
    EXPECT_TRUE(photo.IsFiberReady(1));
    EXPECT_FALSE(photo.AllFibersReady(arena.get()));
    EXPECT_TRUE(std::isfinite(photo.RangeMin()) && std::isfinite(photo.RangeMax()));
    EXPECT_NEAR(photo.RangeMax(), 0.0, 1e-6);
}

TEST(TrackingFunctionPhotoTest, ReadinessOfAllFibresFollowsTheZones)
{
    KST_TrackingFunctionPhoto photo;
    // The middle zone has no shape: its fibre is never measured and does not hold the others back.
    auto arena = FibreArena({"circle 10 20 5", "", "circle 45 20 5"});
    EXPECT_FALSE(photo.AllFibersReady(arena.get())); // zones but no fibres
    const std::vector<uint8_t> f = Frame(60, 0, 0, 0, 60.0f);
    for (int i = 0; i < 90; ++i) {
        photo.ProcessFrame(f.data(), kWidth, kHeight, kStride, arena.get(), 30);
    }
    EXPECT_TRUE(photo.IsFiberReady(0));
    EXPECT_FALSE(photo.IsFiberReady(1));
    EXPECT_FALSE(photo.IsFiberReady(3));
    EXPECT_FALSE(photo.IsFiberReady(-1));
    EXPECT_TRUE(photo.AllFibersReady(arena.get()));
    EXPECT_FALSE(photo.AllFibersReady(nullptr));

    // A new time restarts only what it should: the averaging window is resized, the other two keep
    // their windows but are no longer ready.
    photo.SetAveragingTime(0.5f, 2, 30);
    const PhotoFiber& third = *photo.Fiber(2);
    EXPECT_EQ(third.averaging.WindowLength(), 15);
    EXPECT_EQ(third.baseline.WindowLength(), 90);
    EXPECT_EQ(third.ratio.WindowLength(), 31);
    EXPECT_FALSE(third.averaging.IsReady() || third.baseline.IsReady() || third.ratio.IsReady());
    EXPECT_TRUE(photo.IsFiberReady(0));
    EXPECT_FALSE(photo.AllFibersReady(arena.get()));
    EXPECT_GT(photo.RangeMin(), photo.RangeMax());

    // Removing a fibre moves the later ones down; the count no longer matches the zones.
    photo.RemoveFiber(1);
    ASSERT_EQ(photo.FiberCount(), 2);
    EXPECT_EQ(photo.Fiber(1), &third);
    EXPECT_FALSE(photo.AllFibersReady(arena.get()));
    photo.RemoveFiber(7);
    EXPECT_EQ(photo.FiberCount(), 2);
}

TEST(TrackingFunctionPhotoTest, EngineForwardingReachesTheFibres)
{
    KST_TrackingFunctionPhoto photo;
    EnginePhotometry& e = photo;
    photo.RebuildFibers(2, 30);
    e.SetWindow(0, 1, 0.4, 30);
    e.SetWindow(1, 1, 1.0, 30);
    e.SetWindow(2, 1, 5.0, 30);
    EXPECT_FLOAT_EQ(e.GetWindow(0, 1), 0.4f);
    EXPECT_FLOAT_EQ(e.GetWindow(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(e.GetWindow(2, 1), 5.0f);
    EXPECT_EQ(photo.Fiber(1)->ratio.WindowLength(), 61);
    EXPECT_EQ(photo.Fiber(1)->averaging.WindowLength(), 30);
    EXPECT_EQ(photo.Fiber(1)->baseline.WindowLength(), 150);
    EXPECT_FLOAT_EQ(e.GetWindow(0, 5), 0.0f);
    e.SetDefaultWindows(30);
    EXPECT_FLOAT_EQ(e.GetWindow(2, 1), 3.0f);
    EXPECT_EQ(photo.Fiber(1)->ratio.WindowLength(), 31);
    // A window time from a damaged settings file sizes no unbounded buffer.
    e.SetWindow(2, 0, 1.0e12, 30);
    EXPECT_EQ(photo.Fiber(0)->baseline.WindowLength(), CPhotoCalcBasic::kMaxWindow);
    PhotometryFibreResult r;
    EXPECT_TRUE(e.GetFibreResult(1, r));
    EXPECT_FALSE(r.ready);
    EXPECT_FALSE(e.GetFibreResult(2, r));
}

} // namespace
} // namespace kst
