/*
 * Tests how up to three coloured LEDs are found, told apart and followed through losses. Blobs in
 * a frame become candidates with a colour direction, and assignment matches those directions to
 * the LEDs' target colours by angle; following then places the next search window. Target vectors
 * and the count of active LEDs are derived data, so the fixture recomputes them after changing
 * colours or flags and before tracking. Some tests draw whole frames, while others call the
 * assignment, angle, contour or window step alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "TrackerRig.h"
#include "engine/MrkConnect.h"
#include "engine/VisualizStruct.h"
#include "engine/trackers/LedTracker.h"
#include "engine/trackers/TrackerCommon.h"

namespace kst {
namespace {

struct Colour {
    uint8_t r, g, b;
};
// One channel dominates and the others stay at 40, so the directions are clearly apart without
// lying on the axes.
constexpr Colour kRed{255, 40, 40}, kGreen{40, 255, 40}, kBlue{40, 40, 255};

class LedTrackerTest : public ::testing::Test {
protected:
    test::TrackerRig rig;
    KST_TrackingFunctionLED leds;
    CMrkConnect connections;

    void SetUp() override
    {
        leds.Init(rig.tools, &connections);
        leds.SetFrames(&rig.full, &rig.half);
    }
    // Sets the target colours of all three LEDs, including inactive ones, because assignment also
    // compares a blob with the targets of the other LEDs. Flags are only switched on here, never
    // off.
    void Activate(std::initializer_list<int> which, std::array<Colour, 3> targets = {kRed, kGreen, kBlue})
    {
        for (int i = 0; i < 3; ++i) {
            KST_LED& l = rig.rat.leds[static_cast<size_t>(i)];
            l.targetRed = targets[static_cast<size_t>(i)].r;
            l.targetGreen = targets[static_cast<size_t>(i)].g;
            l.targetBlue = targets[static_cast<size_t>(i)].b;
            l.threshold = 60;
        }
        for (const int i : which) {
            rig.rat.leds[static_cast<size_t>(i)].active = true;
        }
        // Must follow the colour changes above, just as the count after it must follow the flag
        // changes.
        ComputeLedTargetVectors(rig.rat);
        leds.CountActiveLeds(rig.rat);
    }
    void Track(const std::vector<uint8_t>& f)
    {
        rig.Load(f);
        leds.TrackFrame(rig.rat);
    }
    KST_LED& Led(int i) { return rig.rat.leds[static_cast<size_t>(i)]; }
};

// Scales a colour to length 1, so that brightness drops out and only the mix of channels is
// compared.
struct CandidateColour {
    explicit CandidateColour(Colour c)
    {
        const float n = std::sqrt(float(c.r) * c.r + float(c.g) * c.g + float(c.b) * c.b);
        unit = {c.r / n, c.g / n, c.b / n};
    }
    std::array<float, 3> unit{};
};

// Builds a candidate by hand, so assignment can be tested without drawing blobs.
LedCandidate CandidateOf(Colour c, double area)
{
    LedCandidate d;
    const float n = std::sqrt(float(c.r) * c.r + float(c.g) * c.g + float(c.b) * c.b);
    d.red = c.r;
    d.green = c.g;
    d.blue = c.b;
    d.norm = n;
    // Black has length 0 and so no direction. NaN stands for that, and an angle computed from it
    // is NaN as well, which fails every less-than comparison.
    d.unitRed = n > 0 ? c.r / n : NAN;
    d.unitGreen = n > 0 ? c.g / n : NAN;
    d.unitBlue = n > 0 ? c.b / n : NAN;
    d.area = area;
    return d;
}

TEST_F(LedTrackerTest, ThreeLedsAreToldApartByColourInEveryAreaOrder)
{
    Activate({0, 1, 2});
    std::array<float, 3> radii{5.0f, 8.0f, 11.0f};
    const std::array<Colour, 3> colours{kRed, kGreen, kBlue};
    const std::array<cv::Point2f, 3> at{{{200, 150}, {400, 300}, {300, 380}}};
    // next_permutation stops after the last ordering, so only a sorted start visits all six.
    std::sort(radii.begin(), radii.end());
    // Both centre paths: intensity-weighted (small blobs) and moment centroid (large-blob area 10).
    for (const int large : {rig.full.pixelCount, 10}) {
        rig.full.largeBlobArea = large;
        do {
            SCOPED_TRACE(testing::Message() << large << ": " << radii[0] << " " << radii[1] << " " << radii[2]);
            for (KST_LED& l : rig.rat.leds) {
                // Sends each LED back to a search of the whole frame; otherwise the windows of the
                // previous ordering would carry over.
                l.RestartInRect(0, 0, 640, 480);
            }
            auto f = rig.Plain(20, 20, 20);
            for (int i = 0; i < 3; ++i) {
                rig.Disc(f, at[i].x, at[i].y, radii[i], colours[i].r, colours[i].g, colours[i].b);
            }
            for (int frame = 0; frame < 3; ++frame) { // one shared search, then one window each
                Track(f);
                for (int i = 0; i < 3; ++i) {
                    ASSERT_TRUE(Led(i).found) << i << " frame " << frame;
                    EXPECT_NEAR(Led(i).full.x, at[i].x, 1.0f) << i;
                    EXPECT_NEAR(Led(i).full.y, at[i].y, 1.0f) << i;
                    // Each blob's own colour, not a mix with the blobs filled before it in the window.
                    const CandidateColour own(colours[i]);
                    for (int k = 0; k < 3; ++k) {
                        EXPECT_NEAR(Led(i).blobVector[static_cast<size_t>(k)], own.unit[static_cast<size_t>(k)], 0.01f);
                    }
                }
            }
        } while (std::next_permutation(radii.begin(), radii.end()));
    }
}

TEST_F(LedTrackerTest, AssignmentTiesGoToTheEarlierRowAndForeignColoursToNoLed)
{
    struct Case {
        std::vector<int> active;
        std::array<Colour, 3> targets;
        std::vector<Colour> blobs; // largest first
        // For each LED the index of its blob in the list, or -1 for none. With the blobs blue,
        // red, green, the red, green and blue LEDs get 1, 2 and 0.
        std::array<int, 3> expected;
    };
    const Colour black{0, 0, 0};
    const std::vector<Case> cases{
        // Rows 0 and 1 both give 0: row 0 wins (L0 = A, L1 = B).
        {{0, 1, 2}, {kRed, kRed, kBlue}, {kRed, kRed, kBlue}, {0, 1, 2}},
        {{0, 1, 2}, {kRed, kGreen, kBlue}, {kBlue, kRed, kGreen}, {1, 2, 0}},
        {{0, 1, 2}, {kRed, kGreen, kBlue}, {kGreen, kBlue}, {-1, 0, 1}},
        {{0, 1, 2}, {kRed, kGreen, kBlue}, {kBlue}, {-1, -1, 0}},
        {{0, 1, 2}, {kRed, kRed, kBlue}, {kRed}, {-1, -1, -1}}, // a tie of single angles: none
        {{0, 2}, {kRed, kGreen, kBlue}, {kGreen, kBlue, kRed}, {2, -1, 1}},
        {{0, 2}, {kRed, kGreen, kBlue}, {kGreen, kRed}, {1, -1, -1}},
        // One active LED: a blob nearer another LED's target is not taken.
        {{0}, {kRed, kGreen, kBlue}, {kGreen}, {-1, -1, -1}},
        {{0}, {kRed, kGreen, kBlue}, {kGreen, kBlue, kRed}, {2, -1, -1}},
        {{1}, {kRed, kGreen, kBlue}, {kRed, kGreen}, {-1, 1, -1}},
        // A black blob has no direction: no sum with it is ever taken.
        {{0, 1, 2}, {kRed, kGreen, kBlue}, {black, kGreen, kBlue}, {-1, -1, -1}},
        {{0}, {kRed, kGreen, kBlue}, {black}, {-1, -1, -1}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(n);
        for (KST_LED& l : rig.rat.leds) l.active = false;
        // Called with an empty list to set the target colours alone; the flags follow on the next
        // line and are then counted again.
        Activate({}, c.targets);
        for (const int i : c.active) rig.rat.leds[static_cast<size_t>(i)].active = true;
        leds.CountActiveLeds(rig.rat);
        std::vector<LedCandidate> blobs;
        // Areas of 100, 99, 98 keep the list in the largest-first order that the cases are written
        // in.
        for (size_t i = 0; i < c.blobs.size(); ++i) blobs.push_back(CandidateOf(c.blobs[i], 100.0 - i));
        std::vector<const LedCandidate*> chosen;
        // Pointers are taken only once the vector is complete, since a growing vector may move its
        // elements.
        for (const LedCandidate& b : blobs) chosen.push_back(&b);
        EXPECT_EQ(leds.Assign(rig.rat, chosen), c.expected);
    }
}

TEST(LedColourAngleTest, PerfectMatchesGiveZeroNotNaN)
{
    // Counts the unit vectors whose squares add up to slightly more than 1 in float, where an
    // unclamped arc cosine would give NaN.
    int overOne = 0;
    for (int r = 1; r < 256; r += 7) {
        for (int g = 0; g < 256; g += 11) {
            const float n = std::sqrt(float(r * r + g * g + 9));
            const std::array<float, 3> u{r / n, g / n, 3 / n};
            overOne += u[0] * u[0] + u[1] * u[1] + u[2] * u[2] > 1.0f ? 1 : 0;
            const float a = ColourAngle(u, u);
            ASSERT_FALSE(std::isnan(a)) << r << " " << g;
            // Not exactly 0: near 1 the arc cosine turns a tiny rounding error into a visible
            // angle.
            EXPECT_LT(a, 0.05f);
        }
    }
    EXPECT_GT(overOne, 0); // the rounding case the clamp is there for did occur
    EXPECT_NEAR(ColourAngle({1, 0, 0}, {0, 1, 0}), 90.0f, 1e-4f);
    // The clamp must not turn a missing direction into a number, or a black blob could be matched.
    EXPECT_TRUE(std::isnan(ColourAngle({NAN, NAN, NAN}, {1, 0, 0})));
}

TEST_F(LedTrackerTest, HaloDuplicatesWithinFivePixelsAreDropped)
{
    Activate({0});
    struct Case {
        int gap; // pixels between two 3 x 8 blobs; centres are gap + 3 apart
        int candidates;
    };
    // The centres are 4, 5 and 6 px apart. Distances 4 and 5 count as the same blob, so the limit
    // of five is inclusive, and 6 leaves two candidates.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 2}}) {
        SCOPED_TRACE(c.gap);
        Led(0).RestartInRect(0, 0, 640, 480);
        test::KeepFullResolution(Led(0), {50, 50, 300, 300});
        auto f = rig.Plain(20, 20, 20);
        rig.Rect(f, 100, 100, 3, 8, 255, 40, 40);
        // The first blob fills columns 100 to 102, so column 103 is where the gap starts.
        rig.Rect(f, 103 + c.gap, 100, 3, 8, 255, 40, 40);
        Track(f);
        EXPECT_EQ(leds.candidateCount, c.candidates);
        EXPECT_TRUE(Led(0).found);
    }
    // The largest qualifying contours come first; the limits are exclusive.
    std::vector<std::vector<cv::Point>> contours;
    for (const int side : {4, 6, 5, 3}) { // areas 9, 25, 16, 4
        contours.push_back({{0, 0}, {side - 1, 0}, {side - 1, side - 1}, {0, side - 1}});
    }
    // A parent entry of -1 marks each contour as an outer one.
    const std::vector<cv::Vec4i> outer(4, cv::Vec4i(-1, -1, -1, -1));
    // Between 4 and 26 the areas 25, 16 and 9 remain, giving indices 1, 2, 0. With limits 9 and 25
    // in the next check only 16 is left.
    EXPECT_EQ(trackers::LargestContours(contours, outer, 4, 26, 3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(trackers::LargestContours(contours, outer, 9, 25, 3), (std::vector<int>{2}));
}

TEST_F(LedTrackerTest, LostLedFollowsItsCompanionThenSearchesTheWholeFrame)
{
    Activate({0, 1});
    // LED 0 moves right, LED 1 moves down, 2 px per frame each; LED 0 vanishes after frame 9.
    auto frameAt = [&](int n, bool withLed0) {
        auto f = rig.Plain(20, 20, 20);
        if (withLed0) rig.Disc(f, 100.0f + 2.0f * n, 200.0f, 6, kRed.r, kRed.g, kRed.b);
        rig.Disc(f, 400.0f, 100.0f + 2.0f * n, 6, kGreen.r, kGreen.g, kGreen.b);
        return f;
    };
    for (int n = 0; n < 10; ++n) Track(frameAt(n, true));
    ASSERT_TRUE(Led(0).found);
    ASSERT_TRUE(Led(1).found);
    // The expected position is carried along by hand from here. It starts near (118, 200), moves
    // to (120, 200) in the first lost frame and reaches (120, 206) by the fourth.
    float x = Led(0).full.x, y = Led(0).full.y;
    for (int lost = 1; lost <= 60; ++lost) {
        const int n = 9 + lost;
        Track(frameAt(n, false));
        SCOPED_TRACE(lost);
        ASSERT_FALSE(Led(0).found);
        ASSERT_TRUE(Led(1).found);
        EXPECT_EQ(Led(0).framesLost, lost);
        if (lost == 1) {
            x += 2.0f; // its own velocity
        } else if (lost <= 4) {
            y += 2.0f; // the companion's velocity
        } else if (lost < 60) {
            // From the fifth to the 59th lost frame the expected position is read from the
            // companion after tracking, so it moves with that LED.
            x = Led(1).full.x; // placed on the companion
            y = Led(1).full.y;
        } else {
            x = y = 0.0f; // the whole frame
        }
        EXPECT_NEAR(Led(0).full.x, x, 0.3f);
        EXPECT_NEAR(Led(0).full.y, y, 0.3f);
    }
    // After the 60th lost frame the window spans the frame again.
    EXPECT_EQ(Led(0).full.windowWidth, 639);
}

TEST_F(LedTrackerTest, LostLedWithoutCompanionCoastsFiveFramesThenSearchesTheWholeFrame)
{
    Activate({0});
    for (int n = 0; n < 8; ++n) {
        auto f = rig.Plain(20, 20, 20);
        rig.Disc(f, 100.0f + 2.0f * n, 200.0f, 6, kRed.r, kRed.g, kRed.b);
        Track(f);
    }
    const float x = Led(0).full.x;
    for (int lost = 1; lost <= 6; ++lost) {
        Track(rig.Plain(20, 20, 20));
        SCOPED_TRACE(lost);
        if (lost < 6) {
            // With no companion to copy, the LED's own velocity is used for all five frames,
            // ending 10 px to the right of the last find.
            EXPECT_NEAR(Led(0).full.x, x + 2.0f * lost, 0.3f);
            if (lost > 1) {
                EXPECT_EQ(Led(0).full.windowSide, 200);
            }
        } else {
            // The sixth lost frame gives up the prediction, and position 0, 0 stands for a search
            // without one.
            EXPECT_EQ(Led(0).full.x, 0.0f);
            EXPECT_EQ(Led(0).full.y, 0.0f);
        }
    }
}

TEST_F(LedTrackerTest, WindowSideChangesOnlyBeyondTwentyPercent)
{
    struct Case {
        int objectSize, side, expected;
    };
    // The wanted side is three times the object size, at least 20. Size 8 wants 24, exactly 20
    // percent over 20, so the side stays; size 9 wants 27 and is taken. Size 0 falls back to 20,
    // and size 20 wants 60, half as much again as 40.
    for (const Case c : {Case{8, 20, 20}, Case{9, 20, 27}, Case{0, 40, 20}, Case{20, 40, 60}}) {
        KST_LED& l = Led(0);
        l.RestartInRect(0, 0, 640, 480);
        l.found = true;
        l.foundBefore = true;
        l.SetPosition(100, 100);
        // Equal old and new positions mean no movement, which leaves the object size as the reason
        // for a new side.
        l.full.prevX = l.full.x;
        l.full.prevY = l.full.y;
        l.full.objectSize = c.objectSize;
        l.full.windowSide = c.side;
        trackers::FollowObject(l, nullptr, -1.0f, {}, rig.tools, nullptr);
        EXPECT_EQ(l.full.windowSide, c.expected) << c.objectSize;
        // Whole-number halving: 27 becomes 13.
        EXPECT_EQ(l.half.windowSide, c.expected / 2);
    }
}

TEST_F(LedTrackerTest, AveragedCentreAndConnections)
{
    Activate({0, 1});
    // Only the two active LEDs enter the average, so the expected x is (100 + 300) / 2 = 200.
    rig.rat.avcg.ledSelected = {true, true, false};
    VisualizRecord(0).showConnections = true;
    connections.AddConnection();
    connections.SetFirstPoint(0, 0);
    connections.SetSecondPoint(0, 1);
    connections.SetColor(0, 10, 20, 250);
    auto f = rig.Plain(20, 20, 20);
    rig.Disc(f, 100, 200, 6, kRed.r, kRed.g, kRed.b);
    rig.Disc(f, 300, 200, 6, kGreen.r, kGreen.g, kGreen.b);
    Track(f);
    Track(f);
    EXPECT_TRUE(rig.rat.avcg.found);
    EXPECT_NEAR(rig.rat.avcg.full.x, 200.0f, 0.5f);
    // The pixel halfway between the two LEDs is covered by neither disc, so its colour can only
    // come from the connection line.
    const cv::Vec4b mid = rig.tools.Overlay().at<cv::Vec4b>(200, 200);
    // Overlay pixels are stored blue first, so the colour 10, 20, 250 reads back in reverse,
    // followed by full alpha.
    EXPECT_EQ(mid, cv::Vec4b(250, 20, 10, 255));
    // The record is reached through a global function, so the flag is put back to false after use.
    VisualizRecord(0).showConnections = false;
    Track(rig.Plain(20, 20, 20));
    EXPECT_FALSE(rig.rat.avcg.found);
    // Without a found LED there is nothing to average, and -1 marks the position as absent.
    EXPECT_EQ(rig.rat.avcg.full.x, -1.0f);
}

} // namespace
} // namespace kst
