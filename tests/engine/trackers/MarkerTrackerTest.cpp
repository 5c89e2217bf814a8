/*
 * Feeds synthetic frames to the marker tracker and checks colour table entries, hue ranges and the
 * positions found. The fixture ties one tracker to the rig's drawing tools and frame records.
 * Target sets up a marker and recounts the active ones, and Track loads a frame and searches it in
 * the same animal, so positions, velocities and loss counts carry over between the Track calls of
 * a test. With extendedMode off a marker is matched through its lookup table, which has to be
 * built first; with it on the tests build no table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TrackerRig.h"
#include "engine/MrkConnect.h"
#include "engine/trackers/MarkerColorTable.h"
#include "engine/trackers/MarkerTracker.h"

namespace kst {
namespace {

class MarkerTrackerTest : public ::testing::Test {
protected:
    test::TrackerRig rig;
    KST_TrackingFunctionMarkers markers;
    CMrkConnect connections;

    void SetUp() override
    {
        markers.Init(rig.tools, &connections);
        markers.SetFrames(&rig.full, &rig.half);
        markers.SetStripeCount(3);
    }
    KST_Marker& M(int i) { return rig.rat.markers[static_cast<size_t>(i)]; }
    // A failed ASSERT_TRUE returns from this helper only, before the markers are recounted, and
    // the calling test runs on.
    void Target(int i, uint8_t r, uint8_t g, uint8_t b, bool table)
    {
        KST_Marker& m = M(i);
        m.active = true;
        m.targetRed = r;
        m.targetGreen = g;
        m.targetBlue = b;
        m.SetHSVFromTarget();
        if (table) {
            ASSERT_TRUE(BuildMarkerColorTable(m));
        }
        markers.CountActiveMarkers(rig.rat);
    }
    void Track(const std::vector<uint8_t>& f)
    {
        rig.Load(f);
        markers.TrackFrame(rig.rat);
    }
};

TEST_F(MarkerTrackerTest, ColourTableOfARedTarget)
{
    KST_Marker& m = M(0);
    m.targetRed = 255;
    ASSERT_TRUE(BuildMarkerColorTable(m));
    const MarkerColorTable& t = *m.lookup;
    struct Entry {
        uint8_t r, g, b;
        int value;
    };
    // Black looks up as the grey direction: 255 - 255 / sqrt(2) x |(1,1,1)/sqrt(3) - (1,0,0)| = 89.
    for (const Entry e : {Entry{255, 0, 0, 255}, Entry{10, 0, 0, 255}, Entry{0, 255, 0, 0}, Entry{0, 0, 255, 0},
                          Entry{0, 0, 0, 89}, Entry{50, 50, 50, 89}, Entry{255, 128, 0, 172}}) {
        // Entries depend on direction alone, so 10,0,0 scores as high as 255,0,0. For 255,128,0
        // the unit vector is about (0.894, 0.449, 0), at distance 0.461 from pure red: 255 - 180.3
        // x 0.461 = 172.
        EXPECT_NEAR(t.At(e.r, e.g, e.b), e.value, 1) << int{e.r} << " " << int{e.g} << " " << int{e.b};
    }
    // Building the table also leaves the target's unit vector and length in the marker.
    EXPECT_FLOAT_EQ(m.targetVector[0], 1.0f);
    EXPECT_FLOAT_EQ(m.targetNorm, 255.0f);
    // A black target has no direction: nothing matches.
    m.targetRed = 0;
    // The marker's lookup may now point to another table, so the entries are read through m.lookup
    // and no longer through t.
    ASSERT_TRUE(BuildMarkerColorTable(m));
    for (const size_t i : {size_t{0}, MarkerColorIndex(255, 0, 0), MarkerColorIndex(7, 200, 9)}) {
        EXPECT_EQ(m.lookup->At(i), 0);
    }
    EXPECT_EQ(m.lookup->Black(), 0);
}

TEST_F(MarkerTrackerTest, DarkPixelsTakeTheBlackEntry)
{
    Target(0, 255, 0, 0, true);
    // One above the 89 of the black entry, so a pixel looked up as black cannot pass.
    M(0).threshold = 90;
    // The region spans 100 to 299 both ways and so holds both squares; at full resolution the
    // scores land in fullSet.grey, which is read below.
    test::KeepFullResolution(M(0), {100, 100, 200, 200});
    auto f = rig.Plain(0, 0, 0);
    rig.Rect(f, 150, 150, 20, 20, 30, 0, 0);  // red direction, but only 30 bright: looked up as black
    rig.Rect(f, 200, 200, 20, 20, 120, 0, 0); // bright enough: its own entry
    Track(f);
    const cv::Mat& grey = rig.tools.fullSet.grey.mat;
    // By its direction alone this pixel would score 255, like any pure red.
    EXPECT_EQ(grey.at<uint8_t>(160, 160), M(0).lookup->At(0, 0, 0));
    EXPECT_EQ(grey.at<uint8_t>(210, 210), 255);
    ASSERT_TRUE(M(0).found);
    // Columns 200 to 219 have their centre at 209.5; with the dark square counted in, the centre
    // would be pulled to 184.5.
    EXPECT_NEAR(M(0).full.x, 209.5f, 0.5f); // the dark square's 89 stays below the threshold
}

TEST(MarkerHsvTest, HueRangesWrapThroughZero)
{
    KST_Marker m;
    m.hueTarget = 10;
    m.hueTolerance = 20;
    m.saturationTarget = 50;
    m.valueTarget = 50;
    m.UpdateHueBounds();
    m.UpdateSaturationBounds();
    m.UpdateValueBounds();
    // Targets are in degrees, bounds in bytes. 10 - 20 wraps to 350 degrees, about 248 on the byte
    // scale, and 10 + 20 = 30 degrees is about 21, so the lower bound ends up above the upper one.
    ASSERT_EQ(m.hueLower, 248);
    ASSERT_EQ(m.hueUpper, 21);
    struct Case {
        int hue, saturation, value;
        bool match;
    };
    // Both bounds belong to the range: 21 and 248 match, 22 does not. The last two cases have a
    // matching hue and fail on saturation and on value alone.
    for (const Case c : {Case{250, 128, 128, true}, Case{5, 128, 128, true}, Case{100, 128, 128, false},
                         Case{21, 128, 128, true}, Case{22, 128, 128, false}, Case{248, 128, 128, true},
                         Case{5, 20, 128, false}, Case{5, 128, 250, false}}) {
        EXPECT_EQ(MarkerHsvMatches(m, static_cast<uint8_t>(c.hue), static_cast<uint8_t>(c.saturation),
                                   static_cast<uint8_t>(c.value)),
                  c.match)
            << c.hue << " " << c.saturation << " " << c.value;
    }
    // Equal bounds mean a single hue, not the whole circle.
    m.hueLower = m.hueUpper = 40;
    EXPECT_TRUE(MarkerHsvMatches(m, 40, 128, 128));
    EXPECT_FALSE(MarkerHsvMatches(m, 39, 128, 128));
    EXPECT_FALSE(MarkerHsvMatches(m, 41, 128, 128));
}

TEST_F(MarkerTrackerTest, TwelveMarkersAreTrackedInBothModes)
{
    const SyntheticVideo video(SyntheticVideo::MarkerScene());
    for (const bool extended : {true, false}) {
        SCOPED_TRACE(extended ? "mode 4" : "mode 3");
        // Each mode gets its own rig and tracker instead of the fixture's, so nothing found in one
        // mode helps the other.
        test::TrackerRig r;
        KST_TrackingFunctionMarkers t;
        t.Init(r.tools, nullptr);
        t.SetFrames(&r.full, &r.half);
        t.SetStripeCount(4);
        t.extendedMode = extended;
        for (int i = 0; i < 12; ++i) {
            const SynthObject& o = video.Scene().objects[static_cast<size_t>(i)];
            KST_Marker& m = r.rat.markers[static_cast<size_t>(i)];
            m.active = true;
            m.targetRed = o.red;
            m.targetGreen = o.green;
            m.targetBlue = o.blue;
            m.SetHSVFromTarget();
            // In mode 4 lookup stays unset, and the markers must still be found.
            if (!extended) {
                ASSERT_TRUE(BuildMarkerColorTable(m));
            }
        }
        t.CountActiveMarkers(r.rat);
        for (int n = 0; n < 5; ++n) {
            r.Load(video.Render(n));
            t.TrackFrame(r.rat);
            for (int i = 0; i < 12; ++i) {
                const KST_Marker& m = r.rat.markers[static_cast<size_t>(i)];
                const SynthPoint p = video.Truth(i, n);
                ASSERT_TRUE(m.found) << i << " frame " << n;
                EXPECT_NEAR(m.full.x, p.x, n == 0 ? 1.5f : 0.5f) << i << " frame " << n;
                EXPECT_NEAR(m.full.y, p.y, n == 0 ? 1.5f : 0.5f) << i << " frame " << n;
            }
        }
        EXPECT_FALSE(r.rat.markers[0].halfResolution);
        EXPECT_TRUE(r.rat.avcg.found);
    }
}

// The disc matches the target exactly, so only the absent table keeps it from being found; the
// frame still counts as lost.
TEST_F(MarkerTrackerTest, ActiveMarkerWithoutItsTableIsNotSearched)
{
    Target(0, 255, 0, 0, false);
    auto f = rig.Plain(10, 10, 10);
    rig.Disc(f, 100, 100, 6, 255, 0, 0);
    Track(f);
    EXPECT_FALSE(M(0).found);
    EXPECT_EQ(M(0).framesLost, 1);
}

TEST_F(MarkerTrackerTest, LostMarkerFollowsTheFirstFoundMarker)
{
    markers.extendedMode = true;
    Target(0, 255, 0, 0, false);
    Target(3, 0, 0, 255, false);
    // The red disc moves 2 pixels right per frame and the blue one 2 pixels down. Numbering goes
    // on at 9 + lost below, so the blue disc never jumps.
    auto frameAt = [&](int n, bool withFirst) {
        auto f = rig.Plain(10, 10, 10);
        if (withFirst) rig.Disc(f, 100.0f + 2.0f * n, 200.0f, 6, 255, 0, 0);
        rig.Disc(f, 400.0f, 100.0f + 2.0f * n, 6, 0, 0, 255);
        return f;
    };
    for (int n = 0; n < 10; ++n) Track(frameAt(n, true));
    ASSERT_TRUE(M(0).found);
    ASSERT_TRUE(M(3).found);
    EXPECT_NEAR(M(0).distances[3], std::hypot(300.0f - 18.0f, 100.0f - 18.0f), 1.0f);
    // 2 pixels per frame at 25 frames per second make 50 pixels per second.
    EXPECT_NEAR(M(0).full.velocity2X, 50.0f, 1.0f); // the second copy of the velocity
    float x = M(0).full.x, y = M(0).full.y;
    for (int lost = 1; lost <= 6; ++lost) {
        Track(frameAt(9 + lost, false));
        SCOPED_TRACE(lost);
        ASSERT_FALSE(M(0).found);
        // The expected position goes through three stages: one frame on the marker's own velocity,
        // three on the movement of marker 3, then marker 3's position itself. From (118, 200) that
        // gives (120, 200), then (120, 202) to (120, 206), then (400, 128) and (400, 130).
        if (lost == 1) {
            x += 2.0f;
        } else if (lost <= 4) {
            y += 2.0f;
        } else {
            x = M(3).full.x;
            y = M(3).full.y;
        }
        EXPECT_NEAR(M(0).full.x, x, 0.3f);
        EXPECT_NEAR(M(0).full.y, y, 0.3f);
    }
}

TEST(MarkerRangesTest, OverlapOfHueSaturationAndValueRanges)
{
    KST_OneRat rat;
    auto set = [&](int i, int hue, int s, int v) {
        KST_Marker& m = rat.markers[static_cast<size_t>(i)];
        m.hueTarget = static_cast<uint16_t>(hue);
        m.saturationTarget = static_cast<uint8_t>(s);
        m.valueTarget = static_cast<uint8_t>(v);
        m.hueTolerance = m.saturationTolerance = m.valueTolerance = 20;
    };
    struct Case {
        int hueA, hueB, sB, vB;
        bool overlap;
    };
    for (const Case c : {Case{10, 45, 50, 50, true}, Case{10, 50, 50, 50, false}, Case{350, 20, 50, 50, true},
                         Case{10, 10, 90, 50, false}, Case{10, 10, 50, 89, true}}) {
        set(0, c.hueA, 50, 50);
        set(1, c.hueB, c.sB, c.vB);
        // Ranges that only touch do not overlap. Hue 10 covers -10 to 30: 45 starts at 25 and
        // overlaps, 50 starts at 30 and does not. 350 and 20 meet through zero. Value 89 starts at
        // 69, below the 70 where the other range ends.
        EXPECT_EQ(KST_TrackingFunctionMarkers::ColorRangesOverlap(0, 1, rat), c.overlap) << c.hueA << " " << c.hueB;
    }
}

} // namespace
} // namespace kst
