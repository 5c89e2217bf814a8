/*
 * These tests check the state kept for each tracked object of one animal: position history and
 * speed, colour bounds, default colours, search windows and packed coordinates. Speed comes from a
 * ring of positions that is filled once per frame, so a test sets the found flag and position
 * first and pushes afterwards. The colour and window tests set targets or sizes and then read back
 * the values derived from them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/OneRat.h"

namespace kst {
namespace {

// Plays one frame in which the object was seen. The flag has to be set before the push, because a
// push without it counts as a loss and restarts the history.
void Found(KST_TrackObject& o, float x, float y)
{
    o.found = true;
    o.SetPosition(x, y);
    o.PushHistory();
}

TEST(TrackObjectHistoryTest, SpeedOverTwoPositionsDividesBySpanOnce)
{
    KST_LED led;
    EXPECT_EQ(led.GetSpeed(), 0.0);
    led.SetHistoryLength(2);
    led.SetFrameInterval(1.0 / 25.0);
    Found(led, 100, 100);
    EXPECT_EQ(led.GetSpeed(), 0.0);
    // The step is (3, 4), a distance of 5 pixels in 1/25 second, which gives 125 pixels per
    // second.
    Found(led, 103, 104);
    EXPECT_NEAR(led.GetSpeed(), 125.0, 1e-3);
    Found(led, 106, 108); // the ring has wrapped: newest against the one before
    EXPECT_NEAR(led.GetSpeed(), 125.0, 1e-3);
}

TEST(TrackObjectHistoryTest, LossRestartsTheHistory)
{
    KST_WholeBody body;
    body.SetHistoryLength(3);
    body.SetFrameInterval(0.1);
    // Ten pushes overrun the ring of three. Newest against oldest is 20 pixels over two intervals
    // of 0.1 s, hence 100.
    for (int i = 0; i < 10; ++i) Found(body, 10.0f * i, 0.0f);
    const double before = body.GetSpeed();
    EXPECT_NEAR(before, 100.0, 1e-3);
    body.found = false;
    body.PushHistory();
    EXPECT_EQ(body.GetSpeed(), before); // kept while lost
    Found(body, 500, 0);
    EXPECT_EQ(body.GetSpeed(), 0.0);    // first position after a loss
    Found(body, 510, 0);
    EXPECT_EQ(body.GetSpeed(), 0.0);    // not yet N positions
    Found(body, 520, 0);
    // The third position after the loss fills the ring again: 520 - 500 = 20 pixels in 0.2 s. The
    // jump from 90 to 500 does not enter the speed.
    EXPECT_NEAR(body.GetSpeed(), 100.0, 1e-3);
}

TEST(TrackObjectHistoryTest, WithoutRingNothingHappensAndHugeLengthsFail)
{
    KST_Marker m;
    Found(m, 5, 5);
    EXPECT_EQ(m.GetSpeed(), 0.0);
    // The oversized request is refused and the object stays without a ring, so the next push must
    // still be harmless.
    EXPECT_FALSE(m.SetHistoryLength(1u << 29));
    Found(m, 9, 9);
    EXPECT_EQ(m.GetSpeed(), 0.0);
}

TEST(MarkerColourModelTest, HueSaturationAndValueBounds)
{
    struct Case {
        int target, tolerance, lower, upper;
    };
    // Degrees are scaled to a byte and rounded: 10 - 20 wraps to 350, and 350 * 255 / 360 gives
    // 248, while 30 gives 21. A lower bound above the upper one therefore means a range through
    // zero. An upper end of exactly 360 stays 255 and does not wrap to 0.
    for (const Case& c : std::vector<Case>{{10, 20, 248, 21}, {350, 20, 234, 7}, {340, 20, 227, 255}, {0, 0, 0, 0}}) {
        KST_Marker m;
        m.hueTarget = static_cast<uint16_t>(c.target);
        m.hueTolerance = static_cast<uint8_t>(c.tolerance);
        m.UpdateHueBounds();
        EXPECT_EQ(m.hueLower, c.lower) << "hue " << c.target;
        EXPECT_EQ(m.hueUpper, c.upper) << "hue " << c.target;
    }
    // Percentages are clamped to 0..100 before scaling: 90 with 20 covers 70 to 110, so 178.5
    // rounds to 179 and the top becomes 255.
    for (const Case& c : std::vector<Case>{{90, 20, 179, 255}, {10, 20, 0, 77}, {100, 20, 204, 255}}) {
        KST_Marker m;
        m.saturationTarget = static_cast<uint8_t>(c.target);
        m.saturationTolerance = static_cast<uint8_t>(c.tolerance);
        m.valueTarget = static_cast<uint8_t>(c.target);
        m.valueTolerance = static_cast<uint8_t>(c.tolerance);
        m.UpdateSaturationBounds();
        m.UpdateValueBounds();
        EXPECT_EQ(m.saturationLower, c.lower) << "sat " << c.target;
        EXPECT_EQ(m.saturationUpper, c.upper) << "sat " << c.target;
        EXPECT_EQ(m.valueLower, c.lower);
        EXPECT_EQ(m.valueUpper, c.upper);
    }
}

TEST(OneRatTest, DefaultColourTable)
{
    KST_OneRat rat;
    struct Case {
        const KST_TrackObject* o;
        uint8_t cg[3], fill[3], track[3];
    };
    // The table points into rat, so rat has to outlive it.
    const std::vector<Case> cases = {
        {&rat.leds[0], {255, 0, 0}, {255, 128, 128}, {255, 1, 1}},
        {&rat.leds[2], {0, 0, 255}, {128, 128, 255}, {1, 1, 255}},
        {&rat.markers[3], {255, 0, 255}, {255, 128, 255}, {255, 1, 255}},
        {&rat.markers[8], {128, 255, 128}, {64, 255, 128}, {128, 255, 128}},
        {&rat.markers[11], {128, 128, 255}, {128, 64, 255}, {128, 128, 255}},
        {&rat.body, {255, 0, 0}, {255, 255, 1}, {1, 255, 1}},
        {&rat.avcg, {255, 0, 0}, {255, 255, 1}, {1, 255, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.o->cgColor.Red(), c.cg[0]);
        EXPECT_EQ(c.o->cgColor.Green(), c.cg[1]);
        EXPECT_EQ(c.o->cgColor.Blue(), c.cg[2]);
        EXPECT_EQ(c.o->fillColor.Red(), c.fill[0]);
        EXPECT_EQ(c.o->fillColor.Green(), c.fill[1]);
        EXPECT_EQ(c.o->fillColor.Blue(), c.fill[2]);
        EXPECT_EQ(c.o->trackColor.Red(), c.track[0]);
        EXPECT_EQ(c.o->trackColor.Green(), c.track[1]);
        EXPECT_EQ(c.o->trackColor.Blue(), c.track[2]);
        // Both forms of a colour agree.
        EXPECT_EQ(c.o->cgColor.scalar[2], c.cg[0]);
        // The byte form keeps the alpha channel fourth, and it is fully opaque.
        EXPECT_EQ(c.o->cgColor.bgra[3], 255);
    }
    EXPECT_EQ(rat.body.contourColor.Green(), 1);
    EXPECT_EQ(rat.body.noseColor.Red(), 255);
    EXPECT_EQ(rat.body.tailColor.Blue(), 255);
    // Marker HSV targets come from the target colour: green is at 120 degrees, fully saturated.
    EXPECT_EQ(rat.markers[1].hueTarget, 120);
    EXPECT_EQ(rat.markers[1].saturationTarget, 100);
    EXPECT_EQ(rat.markers[1].valueTarget, 100);
}

TEST(TrackObjectWindowTest, WindowsAtBothResolutionsAndBodyAreas)
{
    KST_WholeBody body;
    // The last two arguments are the right and bottom limits, not sizes: the width is 641 - 10 =
    // 631. Half resolution halves lengths with truncation (21 to 10, 631 to 315) and quarters the
    // maximum area, while the minimum area stays 5 at both.
    body.ResetGeometry(10, 21, 641, 481);
    EXPECT_EQ(body.full.windowX, 10);
    EXPECT_EQ(body.full.windowWidth, 631);
    EXPECT_EQ(body.full.limitBottom, 481);
    EXPECT_EQ(body.full.minArea, 5);
    EXPECT_EQ(body.full.maxArea, 100000);
    EXPECT_EQ(body.half.minArea, 5);
    EXPECT_EQ(body.half.maxArea, 25000);
    EXPECT_EQ(body.half.windowY, 10);
    EXPECT_EQ(body.half.windowWidth, 315);
    EXPECT_EQ(body.half.windowSide, 10);
    EXPECT_EQ(body.full.windowSide, 20);
    EXPECT_EQ(body.full.velocityX, kVelocityUnknown);
}

TEST(TrackObjectWindowTest, HalfResolutionHasHysteresis)
{
    KST_LED led;
    auto use = [&](int w, int h) {
        led.full.windowWidth = w;
        led.full.windowHeight = h;
        return led.UseHalfResolution(320, 240, 160, 120);
    };
    // The calls depend on their order, since the object remembers its last answer. Half resolution
    // starts once the window exceeds 320 x 240 in width here, and ends only when it is below 160 x
    // 120 in both directions.
    EXPECT_FALSE(use(100, 100));
    EXPECT_TRUE(use(330, 100));
    EXPECT_TRUE(use(200, 100));  // between the limits: stays
    EXPECT_TRUE(use(150, 130));  // narrow but not low enough
    EXPECT_FALSE(use(150, 110));
}

TEST(TrackObjectWindowTest, AveragedCentreKeepsSelectionUntilReset)
{
    KST_OneRat rat;
    rat.avcg.markerSelected[4] = false;
    rat.avcg.ledSelected[1] = false;
    // Restarting the search in a rectangle leaves the chosen markers and LEDs alone; only the full
    // reset selects them all again.
    rat.avcg.RestartInRect(0, 0, 10, 10);
    EXPECT_FALSE(rat.avcg.markerSelected[4]);
    rat.avcg.ResetState();
    EXPECT_TRUE(rat.avcg.markerSelected[4]);
    EXPECT_TRUE(rat.avcg.ledSelected[1]);
}

TEST(PackedPointTest, RoundsHalfUpAndSplits)
{
    const int32_t p = PackPoint(10.5f, 20.49f);
    EXPECT_EQ(PackedX(p), 11);
    EXPECT_EQ(PackedY(p), 20);
    // Half is added and the result rounded down, so -2.6 becomes floor(-2.1) = -3, where
    // truncation would give -2. The sign must also survive the packing.
    EXPECT_EQ(PackedX(PackPoint(-2.6f, 3.0f)), -3);
}

} // namespace
} // namespace kst
