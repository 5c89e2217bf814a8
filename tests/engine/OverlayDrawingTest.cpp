/*
 * Draws tracks, marks and shapes into a 400 by 100 KST_DrawTools and reads single pixels back to
 * see what appeared and what was erased. The partial track is a ring of recent points in the
 * KST_LED: each new point draws a segment from the one before and, once the ring is full, erases
 * the oldest segment. A counter per pixel tells how many segments cover it, so that erasing one
 * leaves the pixels of the others. Settings come from the global record of source 5, which the
 * fixture resets before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/DrawTools.h"
#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/TrackedKinds.h"
#include "engine/VisualizStruct.h"

namespace kst {
namespace {

// A simple arena for the tests: a vertical band with its edges at x = 100 and x = 300. The y
// coordinate plays no part, and both edges themselves count as outside.
class RectArena final : public EngineArena {
public:
    int ZoneCount() const override { return 1; }
    int ShapeCount() const override { return shapes; }
    bool Bounds(int& l, int& t, int& r, int& b) const override
    {
        l = 100, t = 0, r = 300, b = 100;
        return true;
    }
    // Without shapes, as the real arena, it contains no point and its outline crosses nothing.
    bool ContainsPoint(int x, int) const override { return shapes > 0 && x > 100 && x < 300; }
    bool OutlineCrossesRect(int, int, int, int) const override { return false; }
    // A crossing means that exactly one end lies inside: 50 to 150 crosses, 150 to 200 does not.
    // Two outer ends report none, even on opposite sides of the band.
    bool SegmentCrossesOutline(int x1, int, int x2, int) const override
    {
        return ContainsPoint(x1, 0) != ContainsPoint(x2, 0);
    }
    bool ZoneColourOfSegment(int, int, int, int, uint8_t&, uint8_t&, uint8_t&) const override { return false; }
    void SetLineWidthAndMargin(int, int) override {}
    void RecomputeBounds(int, int) override {}
    void Rescale(int, int, int, int) override {}
    // With 0 no point is inside, so no segment crosses either.
    int shapes = 1;
};

class PartialTrackTest : public ::testing::Test {
protected:
    static constexpr int kSource = 5;
    KST_DrawTools tools;
    KST_Frame frame{400, 100};
    KST_LED led;

    void SetUp() override
    {
        // Ties the tools to the settings record that the tests change through
        // VisualizRecord(kSource).
        tools.sourceIndex = kSource;
        tools.Allocate(400, 100, 4);
        KST_VisualizStruct& r = VisualizRecord(kSource);
        r.SetDefaults();
        r.showWholeTrack = false;
        led.trackColor.SetTrack(255, 0, 0); // stored as (255, 1, 1)
        led.cgColor.Set(255, 0, 0);
        led.windowColor.Set(255, 255, 0);
    }
    void TearDown() override { VisualizRecord(kSource).SetDefaults(); }
    // The point (0, 0) is taken as a lost position, so no test can use it as a real one.
    void Add(int x, int y = 50, const EngineArena* arena = nullptr)
    {
        tools.DrawTrack(led, PackPoint(static_cast<float>(x), static_cast<float>(y)), frame, arena);
    }
    // Matrix access takes the row first, hence y before x.
    int Count(int x, int y = 50) const { return tools.drawCount.at<uint16_t>(y, x); }
    // Blank means that all four channels are 0. Track colours store a zero component as 1, which
    // keeps a drawn pixel distinct from a blank one.
    bool Drawn(int x, int y = 50) const { return tools.partialTrack.at<cv::Vec4b>(y, x) != cv::Vec4b(0, 0, 0, 0); }
    int Points() const
    {
        // The two indexes alone cannot express an empty ring, so the flag is asked first.
        if (led.trackEmpty) return 0;
        const int n = VisualizRecord(kSource).trackPointsInEffect;
        // When the ring has wrapped, the points from the oldest to the end and from the start to
        // the newest are added: with n = 60, oldest 1 and newest 0 this gives 60 - 1 + 0 + 1 = 60.
        return led.trackNewest >= led.trackOldest ? led.trackNewest - led.trackOldest + 1
                                                  : n - led.trackOldest + led.trackNewest + 1;
    }
};

TEST_F(PartialTrackTest, TheSixtyFirstPointErasesTheOldestSegment)
{
    for (int k = 0; k < 60; ++k) Add(10 + 5 * k);
    EXPECT_EQ(Points(), 60);
    EXPECT_TRUE(Drawn(12));
    // Point 60 at x = 310 drops point 0 at x = 10, and with it the segment from 10 to 15.
    Add(10 + 5 * 60);
    EXPECT_EQ(Points(), 60);
    EXPECT_FALSE(Drawn(12)); // between points 0 and 1
    EXPECT_TRUE(Drawn(15));  // point 1 still starts the next segment
    EXPECT_EQ(Count(15), 1);
    EXPECT_TRUE(Drawn(10 + 5 * 60));
    EXPECT_EQ(tools.partialTrack.at<cv::Vec4b>(50, 300)[1], 1); // zero components stored as 1
    EXPECT_EQ(tools.partialTrack.at<cv::Vec4b>(50, 300)[2], 255);
    // Another 139 points send the ring round more than twice. At k = 70 and again at 140 x falls
    // back to 10, so the new segments also run over older ones.
    for (int k = 61; k < 200; ++k) Add(10 + (k % 70) * 5);
    EXPECT_EQ(Points(), 60);
}

TEST_F(PartialTrackTest, LoweringThePointsToShowKeepsTheNewest)
{
    for (int k = 0; k < 30; ++k) Add(10 + 5 * k);
    // Only the request changes here. The next added point shortens the track and brings
    // trackPointsInEffect into line.
    VisualizRecord(kSource).trackPointsToShow = 10;
    Add(10 + 5 * 30);
    EXPECT_EQ(Points(), 10);
    EXPECT_EQ(VisualizRecord(kSource).trackPointsInEffect, 10);
    // Of the points 0 to 30 the newest ten are 21 to 30, so the track now starts at x = 115.
    const int firstKept = 10 + 5 * 21;
    EXPECT_FALSE(Drawn(firstKept - 2));
    EXPECT_TRUE(Drawn(firstKept));
    EXPECT_TRUE(Drawn(firstKept + 2));
    EXPECT_TRUE(Drawn(10 + 5 * 30));
    for (int x = 1; x < firstKept; ++x) ASSERT_FALSE(Drawn(x)) << x;
    // Raising it again grows the track point by point.
    VisualizRecord(kSource).trackPointsToShow = 20;
    for (int k = 31; k < 36; ++k) Add(10 + 5 * k);
    // Erased points do not come back: ten kept and five new ones make 15, although 20 are allowed.
    EXPECT_EQ(Points(), 15);
    EXPECT_TRUE(Drawn(firstKept + 2));
}

TEST_F(PartialTrackTest, OverlappingSegmentsSurviveErasingTheOlder)
{
    VisualizRecord(kSource).trackPointsToShow = 3;
    // Both values are set, so the ring has three places from its first point on.
    VisualizRecord(kSource).trackPointsInEffect = 3;
    Add(10);
    Add(30);
    Add(20); // back over the first segment
    EXPECT_EQ(Count(25), 2);
    // The fourth point drops the first, which erases 10 to 30. The segment from 30 to 20 stays and
    // is now the only one over x = 28.
    Add(25);
    EXPECT_FALSE(Drawn(15)); // only the erased segment covered it
    EXPECT_TRUE(Drawn(28));  // the younger segment still covers it
    EXPECT_EQ(Count(28), 1);
}

TEST_F(PartialTrackTest, AThickDiagonalSegmentWidensAcrossAndErasesWhole)
{
    VisualizRecord(kSource).trackThickness = 3;
    VisualizRecord(kSource).trackPointsToShow = 2;
    VisualizRecord(kSource).trackPointsInEffect = 2;
    Add(20, 20);
    Add(40, 40); // a segment as steep as it is wide widens to the right
    for (int d = 0; d <= 20; ++d) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(Drawn(20 + d + k, 20 + d)) << d << " " << k;
            // A segment must count each of its pixels once. If it counted one twice, taking the
            // segment away would leave that pixel behind.
            ASSERT_EQ(Count(20 + d + k, 20 + d), 1) << d << " " << k;
        }
        // The pixel below the diagonal stays blank, so the width goes to the right only.
        ASSERT_FALSE(Drawn(20 + d, 20 + d + 1)) << d;
    }
    // Row 30, column 31 is the middle pixel of the three for d = 10. The channels are in blue,
    // green, red order.
    EXPECT_EQ(tools.partialTrack.at<cv::Vec4b>(30, 31), cv::Vec4b(1, 1, 255, 255));
    Add(60, 20); // the oldest segment goes, pixel for pixel
    // Stops before d = 20, because (40, 40) is also where the new segment starts.
    for (int d = 0; d < 20; ++d) {
        ASSERT_FALSE(Drawn(20 + d, 20 + d)) << d;
    }
}

TEST_F(PartialTrackTest, GapsLostPositionsAndTheArena)
{
    Add(10);
    // The gap takes the place of a point, so 10 and 40 are not joined.
    tools.DrawTrack(led, kTrackGap, frame, nullptr);
    Add(40);
    EXPECT_FALSE(Drawn(25));
    Add(0, 0); // lost position
    Add(60);
    // (20, 25) is the middle of a line from (40, 50) to (0, 0), which must not exist; the check
    // after it rules out a direct join from 40 to 60.
    EXPECT_FALSE(Drawn(20, 25));
    EXPECT_FALSE(Drawn(50));
    Add(80);
    EXPECT_TRUE(Drawn(70));

    RectArena arena;
    // The points live in the LED and the pixels in the tools, so a fresh start has to clear both.
    led.ClearTrack();
    tools.ClearPartialTrack(frame);
    Add(50, 50, &arena);
    Add(150, 50, &arena); // crosses the outline
    EXPECT_FALSE(Drawn(120));
    Add(200, 50, &arena); // inside
    EXPECT_TRUE(Drawn(180));
    Add(350, 50, &arena); // ends outside
    EXPECT_FALSE(Drawn(320));

    // Zones without an arena shape restrict nothing: the track is drawn everywhere.
    arena.shapes = 0;
    Add(390, 50, &arena);
    EXPECT_TRUE(Drawn(370));
}

TEST_F(PartialTrackTest, WholeTrackSegmentAndMarks)
{
    KST_VisualizStruct& r = VisualizRecord(kSource);
    r.showWholeTrack = true;
    r.showTrackingWindow = true;
    led.foundBefore = true;
    led.full.prevPacked = PackPoint(20, 20);
    led.full.packed = PackPoint(60, 20);
    led.full.windowX = 200;
    led.full.windowY = 10;
    led.full.windowWidth = 30;
    led.full.windowHeight = 20;
    tools.DrawPositionMarks(led, frame, nullptr, false);
    EXPECT_NE(tools.wholeTrack.at<cv::Vec4b>(20, 40), cv::Vec4b(0, 0, 0, 0));
    // The mark sits at (60, 20); these two pixels lie 10 to the right of it and 10 above it.
    EXPECT_EQ(tools.Overlay().at<cv::Vec4b>(20, 70)[2], 255); // cross-hair arm in the centre colour
    EXPECT_EQ(tools.Overlay().at<cv::Vec4b>(10, 60)[2], 255);
    // A window starting at 200 with a width of 30 ends at column 229.
    EXPECT_NE(tools.Overlay().at<cv::Vec4b>(10, 229), cv::Vec4b(0, 0, 0, 0)); // window corner
    RectArena arena;
    tools.ClearWholeTrack(frame);
    led.full.prevPacked = PackPoint(50, 20);
    led.full.packed = PackPoint(150, 20);
    tools.DrawPositionMarks(led, frame, &arena, true);
    // The step from 50 to 150 crosses the edge at x = 100, so the whole segment is left out, not
    // just a part.
    EXPECT_EQ(tools.wholeTrack.at<cv::Vec4b>(20, 100), cv::Vec4b(0, 0, 0, 0));
}

// The overlay is cleared every frame over what was drawn since the last clear only: every drawing
// must lie inside what it notes, at the borders and with thick lines too, or its pixels would stay.
TEST_F(PartialTrackTest, ClearingTheOverlayLeavesNothingOfAnyDrawing)
{
    KST_VisualizStruct& r = VisualizRecord(kSource);
    // Reaches past the left and bottom borders of the frame, so its drawing has to be clipped.
    std::vector<cv::Point> square{{-20, 70}, {30, 70}, {30, 130}, {-20, 130}};
    auto at = [&](int x, int y) { led.full.packed = PackPoint(static_cast<float>(x), static_cast<float>(y)); };
    struct Case {
        std::string name;
        std::function<void()> draw;
    };
    // The record and the LED are shared, so settings carry over from one case to the next; a case
    // has to set what it depends on.
    const std::vector<Case> cases = {
        {"thick cross at the corner", [&] { r.cgMarkShape = 0; r.cgMarkSize = 12; r.markThickness = 5; at(2, 2); tools.DrawMarkAt(led); }},
        {"circle at the far corner", [&] { r.cgMarkShape = 1; r.cgMarkSize = 15; r.markThickness = 3; at(398, 98); tools.DrawMarkAt(led); }},
        {"disc", [&] { r.cgMarkShape = 2; r.cgMarkSize = 9; at(200, 50); tools.DrawMarkAt(led); }},
        {"square", [&] { r.cgMarkShape = 3; r.cgMarkSize = 20; r.markThickness = 4; at(100, 99); tools.DrawMarkAt(led); }},
        {"filled square", [&] { r.cgMarkShape = 4; r.cgMarkSize = 7; at(0, 50); tools.DrawMarkAt(led); }},
        {"thick tracking window", [&] {
             r.showTrackingWindow = true;
             r.windowThickness = 6;
             led.full.windowX = 350, led.full.windowY = -5, led.full.windowWidth = 80, led.full.windowHeight = 60;
             tools.DrawWindow(led);
         }},
        {"filled and outlined contour with its offset", [&] {
             r.showContour = r.fillContour = true;
             led.contour = &square;
             // Moves the square to x 20 to 70 and y 10 to 70. The area noted for clearing must
             // follow the offset, not the raw contour.
             led.contourOffsetX = 40, led.contourOffsetY = -60;
             led.ellipseDrawn = false;
             tools.DrawObjectShape(led);
         }},
        {"ellipse", [&] {
             r.showContour = r.fillContour = true;
             led.contour = &square;
             led.ellipseDrawn = led.ellipseValid = true;
             led.majorAxis = 40, led.minorAxis = 12, led.orientation = 35;
             at(380, 80);
             tools.DrawObjectShape(led);
             led.ellipseDrawn = false;
         }},
        {"every contour of a slot", [&] {
             r.fillAllContours = true;
             ContourSlot& s = tools.slots[0];
             s.inUse = true;
             s.contours = {square, {{300, 10}, {340, 10}, {340, 40}}};
             // The triangle moves up to y -30 to 0, so only its lowest corner touches the frame.
             s.offsetX = 10, s.offsetY = -40;
             led.found = false;
             tools.FillAllContours(led, 0);
         }},
        {"arrow with a long head", [&] { tools.DrawArrow(150, 50, 390, 95, 0.4, cv::Scalar(0, 0, 255), 60); }},
    };
    for (const Case& c : cases) {
        c.draw();
        // A one-channel view of the same pixels, as countNonZero takes no multi-channel matrix.
        // Being a view, it also shows the result of the clearing.
        const cv::Mat all = tools.Overlay().reshape(1);
        // Without this check a case that draws nothing would pass the clearing test as well.
        EXPECT_GT(cv::countNonZero(all), 0) << c.name << ": nothing was drawn";
        tools.ClearOverlay();
        EXPECT_EQ(cv::countNonZero(all), 0) << c.name;
        EXPECT_TRUE(tools.OverlayDrawn().empty()) << c.name;
    }
}

} // namespace
} // namespace kst
