#include <gtest/gtest.h>

#include <tuple>

#include "../EngineStandIns.h"

namespace kst {
namespace {

class TrackerSettingsTest : public ::testing::Test {
protected:
    // Built with the fixture object, so it is in place before SetUp creates the slot.
    test::StandInWorld world;
    // Borrowed from slot 0; the fixture does not delete it.
    SourceEngine* e = nullptr;
    void SetUp() override
    {
        SourceCount = 1;
        CreateSourceSlot(0, 0, 0, 64, 48);
        e = EngineOf(0);
    }
};

TEST_F(TrackerSettingsTest, ClampedBodySettings)
{
    struct Case {
        int in, filter, threshold;
    };
    // One input goes to all three setters. The two levels are held to 0..10 and the threshold to
    // 0..255, so 12 is stored as 10, 10 and 12, and 300 as 10, 10 and 255.
    for (const Case c : {Case{-3, 0, 0}, Case{12, 10, 12}, Case{5, 5, 5}, Case{300, 10, 255}, Case{-1, 0, 0}}) {
        e->SetBodyDetailFilter(c.in);
        e->SetBodyCloseContourLevel(c.in);
        e->SetBodyThreshold(c.in);
        EXPECT_EQ(e->GetBodyDetailFilter(), c.filter) << c.in;
        EXPECT_EQ(e->GetBodyCloseContourLevel(), c.filter) << c.in;
        EXPECT_EQ(e->GetBodyThreshold(), c.threshold) << c.in;
    }
    e->SetMarkerDetailFilter(40); // no range of its own
    EXPECT_EQ(e->GetMarkerDetailFilter(), 40);
}

TEST_F(TrackerSettingsTest, DisplayAndTrackColourRules)
{
    // None of the expected colours below contains a 9, so a getter that left a channel unwritten
    // would show up.
    uint8_t r = 9, g = 9, b = 9;
    e->SetBodyCGColor(0, 0, 0);
    e->GetBodyCGColor(r, g, b);
    // Display colours are never stored as all zero: red is raised to 1 and the other two channels
    // stay 0.
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1, 0, 0));
    EXPECT_EQ(e->Objects()->body.cgColor.bgra[3], 255);
    EXPECT_EQ(e->Objects()->body.cgColor.scalar[2], 1.0); // the drawing form follows
    e->SetBodyContourColor(0, 40, 0); // only the all-zero colour is replaced
    e->GetBodyContourColor(r, g, b);
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(0, 40, 0));

    e->SetBodyTrackColor(0, 128, 0);
    e->GetBodyTrackColor(r, g, b);
    // Track colours follow a stricter rule: each zero channel is raised to 1 by itself, so (0,
    // 128, 0) reads back as (1, 128, 1).
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1, 128, 1));
    e->SetMarkerTrackColor(3, 0, 0, 7);
    e->GetMarkerTrackColor(3, r, g, b);
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1, 1, 7));

    // An LED's centre-of-gravity colour is also its tracking-window colour.
    e->SetLEDCGColor(2, 0, 0, 0);
    // The all-zero rule has been applied before the colour reaches the window colour, hence red 1.
    EXPECT_EQ(e->Objects()->leds[2].windowColor.Red(), 1);
    e->SetMarkerCGColor(5, 10, 20, 30);
    EXPECT_EQ(e->Objects()->markers[5].windowColor.Blue(), 30);
}

TEST_F(TrackerSettingsTest, HalfResolutionLimits)
{
    struct Case {
        int size, markerHalf, areaHalf;
    };
    // A half-resolution limit is the full one divided by 4 without remainder: 10 gives 2 and 401
    // gives 100. Under 4 the quotient is 0; marker limits then keep the full value, 3, while LED
    // and body limits become 0.
    for (const Case c : {Case{3, 3, 0}, Case{4, 1, 1}, Case{7, 1, 1}, Case{10, 2, 2}, Case{401, 100, 100}}) {
        e->SetMarkerMinSize(2, c.size);
        e->SetAllMarkersMaxSize(c.size);
        EXPECT_EQ(e->GetMarkerMinSize(2), c.size);
        EXPECT_EQ(e->Objects()->markers[2].half.minArea, c.markerHalf) << c.size;
        EXPECT_EQ(e->Objects()->markers[11].half.maxArea, c.markerHalf) << c.size;
        e->SetLEDMinArea(c.size);
        e->SetBodyMaxArea(c.size);
        // The LED setter takes no index, so the limit has to arrive at each LED.
        for (const auto& led : e->Objects()->leds) {
            EXPECT_EQ(led.full.minArea, c.size);
            EXPECT_EQ(led.half.minArea, c.areaHalf) << c.size;
        }
        EXPECT_EQ(e->Objects()->body.half.maxArea, c.areaHalf) << c.size;
    }
    EXPECT_EQ(e->GetFirstMarkerMaxSize(), 401);
}

TEST_F(TrackerSettingsTest, SpeedWindowFollowsTheFrameRate)
{
    struct Case {
        int rate;
        double window, stored;
        uint32_t history;
    };
    // The stored window is at least one frame interval, and the history is window times rate,
    // rounded up, with a minimum of 2. At rate 30, 0.51 s makes 15.3 and so 16 entries; at rate
    // 10, 0.05 s is raised to 0.1 s and 2 entries.
    for (const Case c : {Case{30, 0.0, 1.0 / 30, 2}, Case{30, 0.5, 0.5, 15}, Case{30, 0.51, 0.51, 16},
                         Case{10, 0.05, 0.1, 2}, Case{25, 1.0, 1.0, 25}}) {
        // Written to the field directly, so the new interval can reach the objects only through
        // the SetSpeedWindow call that follows.
        e->frameRate = c.rate;
        e->SetSpeedWindow(c.window);
        EXPECT_DOUBLE_EQ(e->GetSpeedWindow(), c.stored) << c.window;
        e->Objects()->ForEachObject([&](KST_TrackObject& o) {
            EXPECT_EQ(o.HistoryLength(), c.history) << c.window;
            EXPECT_DOUBLE_EQ(o.FrameInterval(), 1.0 / c.rate);
        });
    }
    // A new rate keeps the window and lengthens the history.
    e->SetSpeedWindow(0.5);
    e->SetFrameRate(60);
    EXPECT_DOUBLE_EQ(e->GetSpeedWindow(), 0.5);
    EXPECT_EQ(e->Objects()->body.HistoryLength(), 30u);
}

TEST_F(TrackerSettingsTest, MarkerColourModelAndTrackingMode)
{
    e->SetMarkerTargetColor(1, 0, 0, 255);
    const KST_Marker& m = e->Objects()->markers[1];
    const uint16_t hue = e->GetMarkerHue(1);
    EXPECT_GT(hue, 0);
    EXPECT_EQ(e->GetMarkerValue(1), m.valueTarget);
    e->SetMarkerHTolerance(1, 5);
    // A copy, because m refers to the live marker and the next setter changes it.
    const uint16_t narrowLower = m.hueLower;
    e->SetMarkerHTolerance(1, 40);
    EXPECT_NE(m.hueLower, narrowLower); // bounds recomputed by the setter

    e->SetTrackingMode(kTrackMarkersExt);
    EXPECT_TRUE(e->tracker.markerExtendedMode);
    e->SetTrackingMode(kTrackMarkers);
    EXPECT_FALSE(e->tracker.markerExtendedMode);
    EXPECT_EQ(e->GetTrackingMode(), kTrackMarkers);

    e->SetJitterDetection(false);
    EXPECT_FALSE(e->GetJitterDetection());
    e->Objects()->ForEachObject([](KST_TrackObject& o) {
        // The averaged object is left out, so nothing is asserted about its flag.
        if (dynamic_cast<KST_AvCG*>(&o) == nullptr) {
            EXPECT_FALSE(o.jitterDetection);
        }
    });

    e->SetLEDActive(0, true);
    e->SetLEDActive(2, true);
    e->SetLEDActive(7, true); // out of range: ignored
    EXPECT_EQ(e->GetLEDCount(), 2);
    EXPECT_FALSE(e->IsLEDActive(7));
}

TEST_F(TrackerSettingsTest, DefaultColoursByIndex)
{
    struct Case {
        int index;
        uint8_t r, g, b;
    };
    // Indices 7 and -1 have no default colour; the caller's variables must keep their 9s.
    for (const Case c : {Case{0, 255, 0, 0}, Case{3, 255, 0, 255}, Case{4, 255, 255, 0}, Case{7, 9, 9, 9},
                         Case{-1, 9, 9, 9}}) {
        uint8_t r = 9, g = 9, b = 9;
        SourceEngine::GetDefaultMarkerColor(c.index, r, g, b);
        EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(c.r, c.g, c.b)) << c.index;
    }
    uint8_t r = 9, g = 9, b = 9;
    SourceEngine::GetDefaultLEDColor(3, r, g, b);
    EXPECT_EQ(r, 9);
    SourceEngine::GetDefaultLEDColor(2, r, g, b);
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(0, 0, 255));
}

// An arena whose box reaches outside the frame.
class WideArena final : public EngineArena {
public:
    int ZoneCount() const override { return 1; }
    int ShapeCount() const override { return 1; }
    bool Bounds(int& l, int& t, int& r, int& b) const override
    {
        // Left, right and bottom overshoot a 640 x 480 frame while top lies inside it, so a
        // correct clip changes three sides and keeps one.
        l = -5;
        t = 10;
        r = 700;
        b = 500;
        return true;
    }
    bool ContainsPoint(int, int) const override { return true; }
    bool OutlineCrossesRect(int, int, int, int) const override { return false; }
    bool SegmentCrossesOutline(int, int, int, int) const override { return false; }
    bool ZoneColourOfSegment(int, int, int, int, uint8_t&, uint8_t&, uint8_t&) const override { return false; }
    void SetLineWidthAndMargin(int, int) override {}
    void RecomputeBounds(int, int) override {}
    void Rescale(int, int, int, int) override {}
};

class WideArenaFactory final : public EngineArenaFactory {
public:
    std::unique_ptr<EngineArena> CreateArena(int) override { return std::make_unique<WideArena>(); }
};

TEST(TrackerRestartTest, WindowIsTheArenaClippedToTheLastPixel)
{
    test::StandInWorld world;
    WideArenaFactory arenas;
    SourceCount = 1;
    CreateSourceSlot(0, 0, 0, 640, 480);
    SourceEngine* e = EngineOf(0);
    int l = 0, t = 0, r = 0, b = 0;
    e->GetRestartWindow(l, t, r, b); // no arena shapes yet: the whole frame
    EXPECT_EQ(std::make_tuple(l, t, r, b), std::make_tuple(0, 0, 639, 479));
    // Installed after the first window query, so that query runs without an arena and the next one
    // with it.
    Services().arenas = &arenas;
    e->CreateArena();
    e->GetRestartWindow(l, t, r, b);
    EXPECT_EQ(std::make_tuple(l, t, r, b), std::make_tuple(0, 10, 639, 479));

    e->SetBodyThreshold(77);
    // Emptied here so that a "body.Reset" entry can come only from the restart below.
    world.trace.Clear();
    e->RestartBodyTracking();
    EXPECT_EQ(e->GetBodyThreshold(), 77); // settings stay
    EXPECT_EQ(e->firstFrameCounter, 1);
    EXPECT_TRUE(world.trace.Has("body.Reset"));
    // The factory is a local of this test, so the global pointer to it is cleared before it goes
    // away.
    Services().arenas = nullptr;
}

} // namespace
} // namespace kst
