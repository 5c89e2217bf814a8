/*
 * Runs the body tracker on drawn frames whose true object position is known, and checks position,
 * velocity, window size, masks and the motion measure. The fixture wires one tracker to a rig that
 * owns the images and tools; each step loads a frame into the rig and then tracks it, so state
 * such as the last position carries over from frame to frame. Tests that compare settings build a
 * separate rig and tracker per case to avoid that carry-over. The last test drives the tracker
 * through the engine's frame step and watches the messages posted to a window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../EngineStandIns.h"
#include "TrackerRig.h"
#include "engine/StripeOps.h"
#include "engine/trackers/ContourTracker.h"
#include "engine/trackers/TrackerFactory.h"
#include "platform/PostedMessages.h"

namespace kst {
namespace {

class ContourTrackerTest : public ::testing::Test {
protected:
    // Declared before body and therefore destroyed after it, since SetUp gives body the rig's
    // tools and the addresses of its frames.
    test::TrackerRig rig;
    KST_TrackingFunctionBody body;

    void SetUp() override
    {
        body.Init(rig.tools);
        body.SetFrames(&rig.full, &rig.half);
    }
    void Track(const std::vector<uint8_t>& frame)
    {
        // Loading comes first: Track receives only the tracked objects and takes the pixels from
        // the frames set in SetUp.
        rig.Load(frame);
        body.Track(rig.rat);
    }
    KST_WholeBody& B() { return rig.rat.body; }
};

TEST_F(ContourTrackerTest, FollowsAMovingDarkDiscWithinAThirdOfAPixel)
{
    const SyntheticVideo video(SyntheticVideo::DarkDiscScene());
    for (int n = 0; n < 60; ++n) {
        Track(video.Render(n));
        const SynthPoint t = video.Truth(0, n);
        ASSERT_TRUE(B().found) << n;
        // The first frame is searched over the whole frame at half resolution.
        const float tolerance = n == 0 ? 1.0f : 0.3f;
        EXPECT_NEAR(B().full.x, t.x, tolerance) << n;
        EXPECT_NEAR(B().full.y, t.y, tolerance) << n;
        // Both resolutions are kept in step, whichever of them was searched.
        EXPECT_NEAR(B().half.x, B().full.x / 2, 1e-4) << n;
    }
    EXPECT_FALSE(B().halfResolution);
    EXPECT_EQ(B().full.windowSide, 62); // set once from the first frame's half-resolution box of 21
    EXPECT_NEAR(B().full.velocityX, 50.0f, 8.0f); // 2 px per frame at 25 fps
}

TEST_F(ContourTrackerTest, ThresholdSidesOfBothBackgroundTypes)
{
    struct Case {
        int type;
        int threshold;
        int grey;       // grey value of the square (a quarter of its byte sum)
        int background; // grey of the rest
        bool object;
    };
    // Type 0 takes dark objects and type 1 bright ones, both with an exclusive limit. For
    // threshold 100, type 0 accepts grey 154 but not 155 (255 - 100), and type 1 accepts 101 but
    // not 100.
    const Case cases[] = {
        {0, 100, 154, 191, true}, {0, 100, 155, 191, false}, {1, 100, 101, 0, true}, {1, 100, 100, 0, false},
        {2, 100, 10, 191, false}, // an unknown type gives an empty mask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.grey);
        // A new rig and tracker per case, so no earlier find or window affects the result.
        test::TrackerRig r;
        KST_TrackingFunctionBody t;
        t.Init(r.tools);
        t.SetFrames(&r.full, &r.half);
        t.backgroundType = c.type;
        r.rat.body.threshold = c.threshold;
        // Spreads four times the grey value over three bytes that differ by at most 1. Grey 154
        // gives 616 = 206 + 205 + 205. Grey 191 is the highest that fits, as 764 = 255 + 255 + 254
        // while 192 would need 768.
        auto bytes = [](int grey, uint8_t& a, uint8_t& b, uint8_t& d) {
            const int sum = 4 * grey;
            a = static_cast<uint8_t>(sum / 3 + (sum % 3 > 0 ? 1 : 0));
            b = static_cast<uint8_t>(sum / 3 + (sum % 3 > 1 ? 1 : 0));
            d = static_cast<uint8_t>(sum / 3);
        };
        uint8_t a = 0, b = 0, d = 0;
        bytes(c.background, a, b, d);
        auto f = r.Plain(a, b, d);
        bytes(c.grey, a, b, d);
        r.Rect(f, 200, 150, 60, 60, a, b, d);
        r.Load(f);
        t.Track(r.rat);
        EXPECT_EQ(r.rat.body.found, c.object);
        if (c.object) {
            // The square covers columns 200 to 259, so its centre is at 229.5.
            EXPECT_NEAR(r.rat.body.full.x, 229.5f, 0.6f);
        }
    }
}

TEST_F(ContourTrackerTest, JitterThresholdKeepsSmallMovesOfLargeObjects)
{
    struct Area {
        double area, threshold;
    };
    // The tolerated movement shrinks as the area grows, because the centre of a larger object is
    // measured more steadily.
    for (const Area a : {Area{100, 0.415}, Area{4000, 0.187}, Area{40000, 0.109}}) {
        EXPECT_NEAR(JitterThreshold(a.area), a.threshold, 0.002) << a.area;
    }
    // A 64 x 64 square (contour area 3969) found twice: a stored position 0.1 px off is kept, one
    // 0.3 px off is replaced by the measured centre.
    auto f = rig.Plain(220, 220, 220);
    // The contour runs through the outer pixels, so a side of 64 gives 63 x 63 = 3969. That is
    // close to the 4000 case above, whose threshold of 0.187 lies between the two offsets tried
    // below.
    rig.Rect(f, 300, 200, 64, 64, 20, 20, 20);
    Track(f);
    Track(f);
    ASSERT_TRUE(B().found);
    const float measuredX = B().full.x;
    struct Move {
        float offset;
        bool kept;
    };
    for (const Move m : {Move{0.1f, true}, Move{0.3f, false}}) {
        // Shifts the stored position instead of the square; to the tracker this looks like a move
        // of the same size to the right.
        B().SetPosition(measuredX - m.offset, B().full.y);
        Track(f);
        ASSERT_TRUE(B().found);
        EXPECT_NEAR(B().full.x, m.kept ? measuredX - m.offset : measuredX, 1e-4) << m.offset;
    }
    // With detection off, even the 0.1 px difference must be replaced by the measured centre.
    B().jitterDetection = false;
    B().SetPosition(measuredX - 0.1f, B().full.y);
    Track(f);
    EXPECT_NEAR(B().full.x, measuredX, 1e-4);
}

TEST_F(ContourTrackerTest, LossIsBridgedForFiveFramesThenReportedAtTheOrigin)
{
    // A small disc (window side 20) moving 2 px per frame, seen in frames 1 to 10.
    SynthScene s = SyntheticVideo::DarkDiscScene();
    s.objects[0].radius = 5.0f;
    // Index 9 is the last frame with the disc, so the loop below sees it ten times and each later
    // frame is empty.
    s.objects[0].lastFrame = 9;
    const SyntheticVideo video(s);
    float lastX = 0.0f;
    for (int n = 0; n < 10; ++n) {
        Track(video.Render(n));
        ASSERT_TRUE(B().found);
        lastX = B().full.x;
    }
    EXPECT_EQ(B().full.windowSide, 20);
    for (int lost = 1; lost <= 5; ++lost) { // frames 11 to 15
        Track(video.Render(9 + lost));
        SCOPED_TRACE(lost);
        EXPECT_FALSE(B().found);
        EXPECT_EQ(B().framesLost, lost);
        // While bridging, the position runs on at the last velocity of 2 px per frame, so after
        // five lost frames it is 10 px further right.
        EXPECT_NEAR(B().full.x, lastX + 2.0f * lost, 0.3f);
        EXPECT_NEAR(B().full.y, 240.0f, 0.3f);
        // The first lost frame still has the tight window; from the second on it is widened to 200
        // to catch an object that left its path.
        EXPECT_EQ(B().full.windowSide, lost == 1 ? 20 : 200);
    }
    Track(video.Render(15)); // frame 16
    EXPECT_EQ(B().full.x, 0.0f);
    EXPECT_EQ(B().full.y, 0.0f);
    EXPECT_EQ(B().full.packed, 0);
    // The search now covers the whole region again (at half resolution).
    EXPECT_EQ(B().full.windowWidth, 639);
    EXPECT_GT(B().half.velocityX, kVelocityUnknown); // the other resolution keeps a known velocity
}

TEST_F(ContourTrackerTest, ContourTreatmentsOnADiscWithAThinLine)
{
    // A disc with a separate 4-pixel-wide line beside it.
    auto f = rig.Plain(220, 220, 220);
    rig.Disc(f, 320, 240, 30, 20, 20, 20);
    rig.Rect(f, 380, 100, 4, 200, 20, 20, 20);
    // Tracks the same frame with one contour treatment on a new rig and returns the resulting
    // full-resolution mask.
    auto maskOf = [&](int treatment, int level) {
        test::TrackerRig r;
        KST_TrackingFunctionBody t;
        t.Init(r.tools);
        t.SetFrames(&r.full, &r.half);
        t.contourTreatment = treatment;
        t.closeLevel = t.detailLevel = level;
        // Without this the first search would run at half resolution and the full-resolution mask
        // would not be the one to compare. The region holds both the disc and the line.
        test::KeepFullResolution(r.rat.body, {50, 50, 500, 350});
        r.Load(f);
        t.Track(r.rat);
        // Cloned so that the mask has its own pixels once the local rig is destroyed.
        return r.tools.fullSet.maskA.mat.clone();
    };
    const cv::Mat plain = maskOf(0, 0);
    const cv::Mat advanced = maskOf(3, 2);
    // Both rectangles leave a margin of about 5 pixels round their shape and do not overlap, so
    // each count concerns one shape only.
    const cv::Rect disc(285, 205, 71, 71);
    const cv::Rect line(375, 95, 14, 210);
    // The line has 4 x 200 = 800 pixels, most of which must survive without treatment.
    EXPECT_GT(cv::countNonZero(plain(line)), 700);
    EXPECT_EQ(cv::countNonZero(advanced(line)), 0);
    EXPECT_EQ(cv::countNonZero(plain(disc) != advanced(disc)), 0); // the outline stays exact
    const cv::Mat detail = maskOf(2, 2);
    EXPECT_EQ(cv::countNonZero(detail(line)), 0);
    // Treatment 2 removes the line too but also takes pixels from the disc, which treatment 3 does
    // not.
    EXPECT_LT(cv::countNonZero(detail(disc)), cv::countNonZero(plain(disc)));
}

TEST_F(ContourTrackerTest, MotionMeasureOfIdenticalAndDisjointMasks)
{
    KST_TrackImages& set = rig.tools.fullSet;
    // Clears the whole mask, not just its region, so nothing from the case before is left over.
    auto prepare = [&](RoiImage& m, const cv::Rect& roi, const cv::Rect& blob) {
        m.mat.setTo(cv::Scalar::all(0));
        m.roi = roi;
        m.mat(blob).setTo(cv::Scalar::all(255));
    };
    struct Case {
        cv::Rect prevRoi, prevBlob, curRoi, curBlob;
        int16_t measure;
    };
    // The scale runs to 1023 for a complete change. Identical masks give 1, which keeps them apart
    // from 0 for a pair with nothing in it. In the third case the blobs share half their width:
    // 400 of the 600 covered pixels differ, and 1023 x 400 / 600 = 682.
    const Case cases[] = {
        {{0, 0, 100, 100}, {10, 10, 20, 20}, {0, 0, 100, 100}, {10, 10, 20, 20}, 1},
        {{0, 0, 100, 100}, {10, 10, 20, 20}, {200, 0, 100, 100}, {210, 10, 20, 20}, 1023},
        {{0, 0, 100, 100}, {10, 10, 20, 20}, {0, 0, 100, 100}, {20, 10, 20, 20}, 682}, // 400 of 600 changed
        {{0, 0, 100, 100}, {0, 0, 0, 0}, {0, 0, 100, 100}, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        prepare(set.maskA, c.prevRoi, c.prevBlob);
        prepare(set.maskB, c.curRoi, c.curBlob);
        EXPECT_EQ(MotionMeasure(&set.maskA, &set.maskB, set.motion1, set.motion2), c.measure);
    }
    // Stale pixels of an older frame outside a mask's own region do not count.
    prepare(set.maskA, {0, 0, 100, 100}, {10, 10, 20, 20});
    prepare(set.maskB, {0, 0, 100, 100}, {10, 10, 20, 20});
    // This blob lies outside the region of maskA but inside the widened region of maskB. If it
    // counted, 400 of 800 pixels would differ and the result would be far above 1.
    set.maskA.mat(cv::Rect(150, 10, 20, 20)).setTo(cv::Scalar::all(255));
    set.maskB.roi = {0, 0, 200, 100};
    EXPECT_EQ(MotionMeasure(&set.maskA, &set.maskB, set.motion1, set.motion2), 1);
    // No previous mask, or masks from different resolutions as in the next check, cannot be
    // compared and give 0.
    EXPECT_EQ(MotionMeasure(nullptr, &set.maskB, set.motion1, set.motion2), 0);
    EXPECT_EQ(MotionMeasure(&set.maskA, &rig.tools.halfSet.maskA, set.motion1, set.motion2), 0);
}

TEST_F(ContourTrackerTest, MotionMeasureFromTrackedFrames)
{
    body.motionEnabled = true;
    auto f = rig.Plain(220, 220, 220);
    rig.Disc(f, 320, 240, 20, 20, 20, 20);
    // Several frames are needed because the first is searched at half resolution, and a measure
    // needs two masks of the same resolution.
    Track(f);
    Track(f);
    Track(f);
    EXPECT_EQ(body.motionMeasure, 1);
    auto g = rig.Plain(220, 220, 220);
    // A shift of 4 px on a disc of radius 20 changes roughly 320 of about 1420 covered pixels, or
    // some 230 on the scale to 1023; the limits below leave room for edge effects.
    rig.Disc(g, 324, 240, 20, 20, 20, 20);
    Track(g);
    EXPECT_GT(body.motionMeasure, 100);
    EXPECT_LT(body.motionMeasure, 400);
}

TEST_F(ContourTrackerTest, BackgroundDifferenceFindsTheObjectWhateverItsBrightness)
{
    const auto back = rig.Plain(120, 120, 120);
    // One block copy, which relies on the background image being continuous and as large as the
    // frame.
    std::memcpy(rig.tools.fullSet.background.mat.data, back.data(), back.size());
    rig.tools.halfSet.background.mat.setTo(cv::Scalar(120, 120, 120, 255));
    body.useBackground = true;
    body.backgroundPresent = true;
    B().threshold = 30;
    // The levels differ from the background of 120 by 110 and 120, one darker and one brighter,
    // both well over the threshold of 30.
    for (const uint8_t level : {uint8_t{10}, uint8_t{240}}) {
        auto f = back;
        rig.Rect(f, 100, 100, 40, 30, level, level, level);
        rig.Rect(f, 400, 300, 3, 3, level, level, level); // too small to survive the smoothing threshold
        Track(f);
        ASSERT_TRUE(B().found) << int{level};
        EXPECT_NEAR(B().full.x, 119.5f, 0.6f);
        EXPECT_NEAR(B().full.y, 114.5f, 0.6f);
    }
}

TEST_F(ContourTrackerTest, LargestContourWinsAndTheMinimumAreaIsExclusive)
{
    auto f = rig.Plain(220, 220, 220);
    rig.Rect(f, 100, 100, 11, 11, 20, 20, 20); // contour area 100
    rig.Rect(f, 300, 300, 21, 21, 20, 20, 20); // contour area 400
    struct Case {
        int minArea;
        bool found;
        float x;
    };
    // With 0 both squares qualify and the larger one, centred at 310, wins. At 399 its area of 400
    // still passes; at 400 it does not, and nothing is found.
    for (const Case c : {Case{0, true, 310.0f}, Case{399, true, 310.0f}, Case{400, false, 0.0f}}) {
        SCOPED_TRACE(c.minArea);
        test::TrackerRig r;
        KST_TrackingFunctionBody t;
        t.Init(r.tools);
        t.SetFrames(&r.full, &r.half);
        test::KeepFullResolution(r.rat.body, {50, 50, 500, 350});
        r.rat.body.full.minArea = c.minArea;
        r.Load(f);
        t.Track(r.rat);
        ASSERT_EQ(r.rat.body.found, c.found);
        if (c.found) {
            EXPECT_NEAR(r.rat.body.full.x, c.x, 0.01f);
        }
    }
}

// The engine's frame step with these trackers: the body is followed and its loss reported at the
// 26th consecutive lost frame at 25 frames per second.
class SyntheticReader final : public EngineFileReader {
public:
    explicit SyntheticReader(SynthScene s) : video(std::move(s)) {}
    int Width() const override { return video.Scene().width; }
    int Height() const override { return video.Scene().height; }
    bool HasFrameData() const override { return false; }
    bool ReadFrame(uint32_t n, uint8_t* frame, int w, int) override
    {
        // Four bytes per pixel, so a row is 4 * w bytes long.
        video.Render(static_cast<int>(n), frame, 4 * w);
        // Reading succeeds even after the disc has gone, so the loss reported later comes from
        // tracking and not from a failed read.
        return true;
    }
    bool FrameStamp(uint32_t, double&, uint32_t&) override { return false; }
    void ApplyStoredResults(uint32_t, SourceEngine&) override {}
    SyntheticVideo video;
};

TEST(ContourTrackerEngineTest, FrameStepTracksAndReportsTheLoss)
{
    test::StandInWorld world;
    KstTrackerFactory factory;
    Services().trackers = &factory;
    platform::MessageReceiver mainWindow;
    SourceCount = 1;
    CreateSourceSlot(0, mainWindow.Id(), 0, 320, 240);
    SourceEngine* e = EngineOf(0);
    // One stripe worker: the subject is the tracking, not the parallel split.
    const int workers = StripeThreadCount();
    StripeSetThreadCount(1);
    SourceSlots[0]->SetKind(kSourceCamera);
    e->frameCount = 1000;
    e->currentFileFrame = -1;
    e->fileFrameRate = 25;
    e->trackingMode = kTrackBody;
    e->RestartBodyDefaults();
    e->Objects()->SetFrameInterval(1.0 / 25.0);
    SynthScene s = SyntheticVideo::DarkDiscScene(320, 240);
    s.objects[0].x0 = 60.0f;
    s.objects[0].lastFrame = 9;
    e->SetFileReader(std::make_unique<SyntheticReader>(s));
    // Empties the window's queue, so each call returns only what was posted since the call before.
    auto messages = [&] {
        std::vector<platform::PostedMessage> out;
        mainWindow.Pump([&](const platform::PostedMessage& m) { out.push_back(m); });
        return out;
    };
    for (uint32_t f = 0; f < 10; ++f) {
        e->FrameStep(f, false);
        ASSERT_TRUE(e->Objects()->body.found) << f;
        EXPECT_NEAR(e->Objects()->body.full.x, 60.0f + 2.0f * f, f == 0 ? 1.0f : 0.3f);
    }
    auto ready = messages();
    // Ten tracked frames produce a single ready message: the state is posted when it changes, not
    // per frame.
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].wParam, kTrackingReady);
    for (uint32_t lost = 1; lost <= 25; ++lost) {
        e->FrameStep(9 + lost, false);
    }
    // Frames 10 to 34 are 25 lost frames, still one short of the report.
    EXPECT_TRUE(messages().empty());
    e->FrameStep(35, false); // the 26th lost frame
    auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].msg, kMsgTrackingState);
    EXPECT_EQ(m[0].wParam, kTrackingLost);
    StripeSetThreadCount(workers);
}

} // namespace
} // namespace kst
