/*
 * Checks the window, ellipse, recolouring, reset and centre calculations of KST_DrawTools on
 * points and images built inside each test, so no state passes from one test to the next. The
 * expected numbers come from hand calculation or from the exact shape painted into the grey image.
 * BoxArena supplies the arena where a window has to be judged inside or outside it; elsewhere a
 * null arena leaves that check out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/DrawTools.h"
#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/TrackedKinds.h"
#include "engine/VisualizStruct.h"

namespace kst {
namespace {

// An arena made of one axis-aligned rectangle with one zone.
class BoxArena final : public EngineArena {
public:
    BoxArena(int l, int t, int r, int b) : l_(l), t_(t), r_(r), b_(b) {}
    int ZoneCount() const override { return 1; }
    int ShapeCount() const override { return 1; }
    bool Bounds(int& l, int& t, int& r, int& b) const override
    {
        l = l_;
        t = t_;
        r = r_;
        b = b_;
        return true;
    }
    bool ContainsPoint(int x, int y) const override { return x > l_ && x < r_ && y > t_ && y < b_; }
    bool OutlineCrossesRect(int x, int y, int w, int h) const override
    {
        // Only two opposite corners are compared: the outline crosses when one is inside and the
        // other is not. Two outside corners give false, as for a window far from the box.
        const bool in1 = ContainsPoint(x, y), in2 = ContainsPoint(x + w, y + h);
        return in1 != in2;
    }
    bool SegmentCrossesOutline(int x1, int y1, int x2, int y2) const override
    {
        return ContainsPoint(x1, y1) != ContainsPoint(x2, y2);
    }
    bool ZoneColourOfSegment(int, int, int, int, uint8_t&, uint8_t&, uint8_t&) const override { return false; }
    void SetLineWidthAndMargin(int, int) override {}
    void RecomputeBounds(int, int) override {}
    void Rescale(int, int, int, int) override {}

private:
    int l_, t_, r_, b_;
};

TEST(DrawToolsWindowTest, UpdateWindowCases)
{
    KST_DrawTools tools;
    struct Case {
        int px, py; // predicted point (a = p, b = p)
        cv::Rect expected;
    };
    // A size of 40 reaches 20 pixels to each side of the predicted point, 41 with the point
    // itself. For 630,10 the left edge is 610 and the right is cut at 639, leaving 29; the top is
    // cut from -10 to 0, leaving 10 + 20 + 1 = 31 rows.
    const std::vector<Case> cases = {
        {630, 10, {610, 0, 29, 31}},
        {0, 100, {0, 0, 638, 478}},   // on the left limit: the whole region
        {320, 240, {300, 220, 41, 41}},
        {639, 240, {0, 0, 638, 478}}, // on the right limit
        {5, 474, {0, 454, 26, 25}},
    };
    for (const Case& c : cases) {
        TrackGeometry g;
        g.limitLeft = 0;
        g.limitTop = 0;
        g.limitRight = 639;
        g.limitBottom = 479;
        const int32_t p = PackPoint(static_cast<float>(c.px), static_cast<float>(c.py));
        const cv::Rect w = tools.UpdateWindow(g, p, p, 40, tools.fullSet, nullptr, false);
        EXPECT_EQ(w, c.expected) << c.px << "," << c.py;
        EXPECT_EQ(g.windowX, c.expected.x);
        EXPECT_EQ(g.roiWidth, c.expected.width);
        EXPECT_EQ(g.sizeHeight, c.expected.height);
    }
    // Extrapolation: moving right by 10 per frame predicts 10 further.
    TrackGeometry g;
    g.limitRight = 639;
    g.limitBottom = 479;
    // The newer point comes first: 110 + (110 - 100) = 120. A size of 20 reaches 10 to each side,
    // so the window starts at 110,90 and is 21 wide.
    const cv::Rect w = tools.UpdateWindow(g, PackPoint(110, 100), PackPoint(100, 100), 20, tools.fullSet, nullptr, false);
    EXPECT_EQ(w, cv::Rect(110, 90, 21, 21));
}

TEST(DrawToolsWindowTest, WindowCompletelyOutsideTheArenaSearchesEverywhere)
{
    KST_DrawTools tools;
    BoxArena arena(300, 300, 600, 450);
    TrackGeometry g;
    g.limitRight = 639;
    g.limitBottom = 479;
    g.sizeWidth = 40;
    g.sizeHeight = 40;
    // The first position lies left of and above the box, the second within it. Without an arena
    // the answer is false even for the first position.
    EXPECT_TRUE(tools.WindowOutsideArena({100, 100}, {40, 40}, g, &arena, false));
    EXPECT_FALSE(tools.WindowOutsideArena({400, 400}, {40, 40}, g, &arena, false));
    EXPECT_FALSE(tools.WindowOutsideArena({100, 100}, {40, 40}, g, nullptr, false));
    // At half resolution the corners are doubled into the arena's coordinates.
    EXPECT_FALSE(tools.WindowOutsideArena({200, 200}, {20, 20}, g, &arena, true));
    const int32_t p = PackPoint(100, 100);
    EXPECT_EQ(tools.UpdateWindow(g, p, p, 40, tools.fullSet, &arena, false), cv::Rect(0, 0, 638, 478));
}

TEST(DrawToolsEllipseTest, FitsASyntheticEllipse)
{
    struct Case {
        double a, b, angle;
    };
    for (const Case& c : {Case{40, 15, 30}, Case{25, 24, 0}, Case{50, 12, 135}}) {
        KST_DrawTools tools;
        tools.Allocate(320, 240, 4);
        cv::Mat& grey = tools.fullSet.grey.mat;
        grey.setTo(0);
        // Pixel centres inside the exact ellipse (a drawn one is half a pixel too fat).
        const double t = c.angle * 3.14159265358979 / 180.0;
        for (int y = 0; y < grey.rows; ++y) {
            for (int x = 0; x < grey.cols; ++x) {
                // 160,120 is the middle of the image. The offset is turned into the ellipse's own
                // axes, u along a and v along b, so the plain ellipse equation decides whether the
                // pixel is lit.
                const double dx = x - 160.0, dy = y - 120.0;
                const double u = dx * std::cos(t) + dy * std::sin(t);
                const double v = -dx * std::sin(t) + dy * std::cos(t);
                if (u * u / (c.a * c.a) + v * v / (c.b * c.b) <= 1.0) {
                    grey.at<uint8_t>(y, x) = 255;
                }
            }
        }
        // The contour only has to enclose the shape: it reaches 60 pixels from the centre to each
        // side, more than the longest half axis of 50. The fit must measure the grey pixels within
        // it, not this square.
        const std::vector<cv::Point> contour = {{100, 60}, {220, 60}, {220, 180}, {100, 180}};
        KST_LED led;
        led.full.windowWidth = 120; // a small window keeps the full resolution
        led.full.windowHeight = 120;
        tools.FitEllipse(led, contour);
        ASSERT_TRUE(led.ellipseValid);
        EXPECT_NEAR(led.majorAxis, c.a, 0.02 * c.a) << c.a;
        EXPECT_NEAR(led.minorAxis, c.b, 0.02 * c.b) << c.b;
        // A nearly round shape has no stable direction. 25 by 24 has a ratio of about 1.04 and is
        // skipped; 40 by 15 and 50 by 12 are checked.
        if (c.a / c.b > 1.5) {
            // Orientation counts anticlockwise with y up; the fixture's angle turns with y down.
            const double d = std::fabs(std::fmod(led.orientation - (180.0 - c.angle) + 360.0, 180.0));
            // Directions repeat after 180 degrees, so the difference is taken both ways round. For
            // a fixture angle of 30 the target is 150; a result of 149 gives d = 179, which counts
            // as 1 degree off.
            EXPECT_LT(std::min(d, 180.0 - d), 2.0) << led.orientation;
        }
        EXPECT_TRUE(led.HasEllipse());
    }
}

TEST(DrawToolsEllipseTest, DegenerateBlobsGiveNoEllipse)
{
    KST_DrawTools tools;
    tools.Allocate(64, 64, 4);
    cv::Mat& grey = tools.fullSet.grey.mat;
    KST_Marker m;
    m.majorAxis = 3.0;
    // A single bright pixel: zero moments; a one-pixel line: a zero axis and infinite ratio.
    for (auto draw : {+[](cv::Mat& g) { g.at<uint8_t>(10, 10) = 255; },
                      +[](cv::Mat& g) { cv::line(g, {5, 20}, {40, 20}, cv::Scalar(255)); }}) {
        grey.setTo(0);
        draw(grey);
        // Set before each fit, so that a false afterwards can only come from the fit itself.
        m.ellipseValid = true;
        tools.FitEllipse(m, {{0, 0}, {50, 0}, {50, 40}, {0, 40}});
        EXPECT_FALSE(m.ellipseValid);
        EXPECT_EQ(m.majorAxis, 3.0); // the old values stay
    }
}

TEST(DrawToolsLayersTest, RecolourTrackReachesTheLastPixels)
{
    KST_DrawTools tools;
    tools.Allocate(37, 23, 4); // 851 pixels: not a multiple of the worker count
    KST_Frame frame(37, 23);
    // Pixels are stored blue first. The third colour differs from green by one step in one
    // channel, so it shows that only exact matches are replaced.
    const cv::Vec4b green(1, 255, 1, 0), blue(255, 1, 1, 0), other(1, 255, 2, 0);
    for (cv::Mat* layer : {&tools.wholeTrack, &tools.partialTrack}) {
        layer->setTo(cv::Scalar(1, 255, 1, 0));
        layer->at<cv::Vec4b>(5, 5) = other;
    }
    tools.RecolourTrack(1, 255, 1, 1, 1, 255, frame);
    for (cv::Mat* layer : {&tools.wholeTrack, &tools.partialTrack}) {
        EXPECT_EQ(layer->at<cv::Vec4b>(22, 36), blue);
        EXPECT_EQ(layer->at<cv::Vec4b>(0, 0), blue);
        EXPECT_EQ(layer->at<cv::Vec4b>(5, 5), other);
        // Split into single channels, each pixel has exactly one byte of 255: 850 recoloured
        // pixels and the one left alone give 851.
        EXPECT_EQ(cv::countNonZero(layer->reshape(1) == 255), 37 * 23 - 1 + 1);
    }
}

TEST(DrawToolsLayersTest, ResetLeavesLastRowAndColumnOutsideTheRegion)
{
    KST_TrackImages set;
    set.Allocate(40, 30, 4);
    set.maskA.mat.setTo(9);
    set.Reset();
    EXPECT_EQ(set.maskA.roi, cv::Rect(0, 0, 39, 29));
    EXPECT_EQ(set.grey.roi, cv::Rect(0, 0, 39, 29));
    // The region of 39 by 29 ends at column 38 and row 28, so that corner is cleared while row 29
    // and column 39 keep the 9.
    EXPECT_EQ(set.maskA.mat.at<uint8_t>(28, 38), 0);
    EXPECT_EQ(set.maskA.mat.at<uint8_t>(29, 10), 9);
    EXPECT_EQ(set.maskA.mat.at<uint8_t>(10, 39), 9);
    EXPECT_EQ(set.narrowWidth, 10);
    EXPECT_EQ(set.wideHeight, 15);
}

TEST(DrawToolsBlobTest, WeightedCentreOfABrightSpot)
{
    KST_DrawTools tools;
    tools.Allocate(100, 100, 4);
    cv::Mat& grey = tools.fullSet.grey.mat;
    grey.setTo(0);
    cv::circle(grey, {60, 40}, 5, cv::Scalar(200), cv::FILLED);
    tools.fullSet.scratch.mat.setTo(99); // left-overs of an earlier frame must not count
    TrackGeometry g;
    g.windowX = 40;
    g.windowY = 20;
    g.windowWidth = 40;
    g.windowHeight = 40;
    // The window starts at 40,20, so the spot at 60,40 lies at 20,20 within it, in the middle of
    // the contour. The result must be shifted back to image coordinates.
    const std::vector<cv::Point> contour = {{10, 10}, {30, 10}, {30, 30}, {10, 30}}; // window coordinates
    const cv::Point2f c = tools.WeightedBlobCentre(tools.fullSet, g, contour, 0, 0, 40, 40, 10);
    EXPECT_NEAR(c.x, 60.0f, 0.5f);
    EXPECT_NEAR(c.y, 40.0f, 0.5f);
    grey.setTo(0);
    // In a black image the weights add up to zero, so there is no centre to divide out and the
    // result is 0,0.
    EXPECT_EQ(tools.WeightedBlobCentre(tools.fullSet, g, contour, 0, 0, 40, 40, 10), cv::Point2f(0, 0));
}

} // namespace
} // namespace kst
