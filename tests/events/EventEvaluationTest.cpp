/*
 * Drives event evaluation one frame at a time through a test harness and compares counters, times,
 * path lengths, current values and output line histories with hand-computed numbers. A test adds
 * events, fills in zones, tracked points or fibre values, and calls Frame with rising frame
 * numbers, from which elapsed time follows at the harness's frame rate. State builds up inside the
 * events across frames, so the table-driven tests build a new harness for each row, and one row
 * cannot leak into the next. Output lines are assigned before the first frame, which puts their
 * idle level at frame 0 of the recorded history.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EventTestHarness.h"

namespace kst {
namespace {

using test::RectZones;
using test::SourceHarness;

// Filled by position, so the order of the members is part of every expectation row: count, the
// last episode's time, total time, the last episode's length, total length, current value, active
// flag. Times are in seconds and lengths in pixels.
struct Expected {
    int count;
    double episodeTime;
    double cumulativeTime;
    double episodeLength;
    double cumulativeLength;
    double currentValue;
    bool active;
};

// The label goes into the failure trace, because the checks below would otherwise report the same
// lines for whichever event failed. Lengths get a wider tolerance (1e-3) than times (1e-9).
void ExpectState(const KST_TrackEvent& e, const Expected& x, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(e.state.count, x.count);
    EXPECT_NEAR(e.state.episodeTime, x.episodeTime, 1e-9);
    EXPECT_NEAR(e.state.cumulativeTime, x.cumulativeTime, 1e-9);
    EXPECT_NEAR(e.state.episodeLength, x.episodeLength, 1e-3);
    EXPECT_NEAR(e.state.cumulativeLength, x.cumulativeLength, 1e-3);
    EXPECT_NEAR(e.currentValue, x.currentValue, 1e-6);
    EXPECT_EQ(e.state.active.Get() != 0, x.active);
}

// A walk along y = 150 through zone 0 ([100, 200) x [100, 200)) twice, at 10 frames per second.
struct Step {
    // The speed is an input of its own and is not derived from x. Most rows match the distance at
    // 10 frames per second (60 to 110 is 500 px/s), but the sixth moves 10 px at a stated 20 px/s,
    // which drops below the threshold of 50 and splits the speed event into two episodes.
    float x;
    double speed;
};
const Step kWalk[] = {{50, 0},    {60, 100}, {110, 500}, {120, 100}, {130, 100}, {140, 20},
                      {250, 1100}, {260, 100}, {150, 1100}, {160, 100}, {300, 1400}};

// Three events watch the same walk, so one set of frames checks presence, absence and speed
// together. The frames inside the zone are 3 to 6 and 9 to 10.
TEST(EventEvaluationTest, ScriptedTrajectoryCountsTimesLengthsAndLines) {
    SourceHarness h;
    h.SetZones({{100, 100, 200, 200}});

    // This reference is still written to after two more Add calls, so the harness must keep
    // earlier events at their address when it adds new ones.
    KST_TrackEvent& inZone = h.Add();
    inZone.index = 0;
    inZone.timeThreshold = 3;
    inZone.signalType = 1; // "Level" on a low-true line
    // The first argument is the event's position in the set, in the order of the Add calls, so 0
    // is this event and 1 below is the next one.
    h.set.AssignEventOutputLine(0, 0, kKindTrackingEvent);

    // The signal type stays at its default here, and the expected history is that of a pulse: the
    // line drops again at frame 5 while later occurrences are still to come.
    KST_TrackEvent& absent = h.Add();
    absent.index = 0;
    absent.condition = kConditionOutsideZone;
    absent.timeThreshold = 1;
    absent.pulseDuration = 0.25;
    h.set.AssignEventOutputLine(1, 11, kKindTrackingEvent);

    KST_TrackEvent& fast = h.Add();
    fast.target = kTargetSpeed;
    fast.condition = kConditionAbove;
    fast.threshold = 50.0;
    fast.timeThreshold = 2;
    fast.activeLed = 0;
    inZone.activeLed = 0;
    absent.activeLed = 0;

    int n = 1;
    for (const Step& s : kWalk) h.Frame(n++, s.x, 150, true, s.speed);

    // Frames 3 to 6 satisfy the threshold of 3 at frame 5, yet the episode is credited from frame
    // 3: 4 x 0.1 s. Its length includes the step into the zone, 50 + 10 + 10 + 10 = 80, but not
    // the step out. The second visit lasts two frames and adds nothing, neither count nor time.
    ExpectState(inZone, {1, 0.4, 0.4, 80, 80, 0, false}, "present in zone, 3 frames");
    // Absent in frames 1, 2, 7, 8 and 11, which is three episodes and 0.5 s. The very first frame
    // has no previous position, so the total length is 0 + 10 + 110 + 10 + 140 = 270.
    ExpectState(absent, {3, 0.1, 0.5, 140, 270, 0, true}, "absent from zone, 1 frame");
    // Fast in frames 2 to 5 and 7 to 11: 0.4 s + 0.5 s and 80 px + 380 px. The event is still
    // active at the end, so its current episode is the second one.
    ExpectState(fast, {2, 0.5, 0.9, 380, 460, 1400, true}, "speed above 50 px/s, 2 frames");

    using H = std::vector<std::pair<int64_t, int>>;
    // Configured idle (1) at assignment, active (0) from the third frame in the zone, idle on leaving.
    EXPECT_EQ(h.sim->History(0), (H{{0, 1}, {5, 0}, {7, 1}}));
    // Pulses of 0.25 s; a new occurrence while a pulse still runs starts none.
    EXPECT_EQ(h.sim->History(11), (H{{0, 0}, {1, 1}, {5, 0}, {7, 1}}));
}

TEST(EventEvaluationTest, LevelAndPulseOutputsOnBothPolarities) {
    // Each history entry is a frame number and the level the line changes to. At 8 frames per
    // second a step is exactly 0.125 s, so the 1.0 s pulse started at frame 1 is used up at frame
    // 9 without rounding and the line changes at frame 10. The 0.2 s pulse is used up at frame 3
    // and the line changes at frame 4.
    struct Case {
        int line;
        int signalType;
        double pulse;
        std::vector<std::pair<int64_t, int>> history;
    };
    // 8 frames per second: in the zone in frames 1-3, outside afterwards.
    const Case cases[] = {
        {0, 1, 1.0, {{0, 1}, {1, 0}, {4, 1}}},  // LTO "Level", either level type
        {4, 2, 1.0, {{0, 1}, {1, 0}, {4, 1}}},
        {6, 2, 1.0, {{0, 0}, {1, 1}, {4, 0}}},  // HTO "Level"
        {7, 1, 1.0, {{0, 0}, {1, 1}, {4, 0}}},
        {8, 0, 1.0, {{0, 0}, {1, 1}, {10, 0}}}, // 1.0 s pulse outlives the short event
        {2, 0, 1.0, {{0, 1}, {1, 0}, {10, 1}}},
        {9, 0, 0.2, {{0, 0}, {1, 1}, {4, 0}}},  // a short pulse ends at the first frame past its duration
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " type " << c.signalType);
        SourceHarness h(8);
        h.SetZones({{100, 100, 200, 200}});
        KST_TrackEvent& e = h.Add();
        e.index = 0;
        e.activeLed = 0;
        e.timeThreshold = 1;
        e.signalType = c.signalType;
        e.pulseDuration = c.pulse;
        h.set.AssignEventOutputLine(0, c.line, kKindTrackingEvent);
        // Sixteen frames leave room after the longest pulse, so an extra switch after frame 10
        // would show up in the history.
        for (int f = 1; f <= 16; ++f) h.Frame(f, f <= 3 ? 150.f : 300.f, 150);
        EXPECT_EQ(h.sim->History(c.line), c.history);
        EXPECT_EQ(e.state.count, 1);
    }
}

TEST(EventEvaluationTest, TimeThresholdEdges) {
    struct Case {
        int threshold;
        int framesInside;
        int count;
    };
    // Thresholds 0 and 1 both trigger on the first frame inside. With a threshold of 4, three
    // frames are one short and the fourth triggers.
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {4, 3, 0}, {4, 4, 1}, {10, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " inside " << c.framesInside);
        SourceHarness h;
        h.SetZones({{100, 100, 200, 200}});
        KST_TrackEvent& e = h.Add();
        e.index = 0;
        e.activeLed = 0;
        e.timeThreshold = c.threshold;
        int f = 1;
        for (int k = 0; k < c.framesInside; ++k) h.Frame(f++, 150, 150);
        EXPECT_EQ(e.state.count, c.count);
        // The frame outside must neither complete a count that was one frame short nor keep the
        // time gathered so far; a later visit has to start again from zero.
        h.Frame(f++, 300, 150);
        EXPECT_EQ(e.state.count, c.count);
        EXPECT_EQ(e.state.conditionTime, 0.0);
        EXPECT_FALSE(e.state.active.Get());
    }
}

// Losing the tracked point does not end an active event at once. With interruption on loss enabled
// it ends after about five seconds, and with it disabled it stays active however long the loss
// lasts here.
TEST(EventEvaluationTest, LossTimeOutEndsActiveEvent) {
    struct Case {
        int target;
        bool interrupt;
        bool activeAfter;
        double value;
    };
    // After the time-out the head-direction event reads 900, which lies outside the range of
    // angles and so cannot be taken for a measured direction. Without interruption it reads 0, the
    // angle of the vector from (100, 100) to (110, 100).
    const Case cases[] = {{kTargetZone, true, false, 0},   {kTargetZone, false, true, 0},
                          {kTargetHeadDirection, true, false, 900}, {kTargetHeadDirection, false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " interrupt " << c.interrupt);
        SourceHarness h;
        h.global.SetInterruptOnLoss(c.interrupt);
        h.SetZones({{100, 100, 200, 200}});
        KST_TrackEvent& e = h.Add();
        e.target = c.target;
        e.index = 0;
        e.activeLed = 0;
        e.timeThreshold = 1;
        e.signalType = 2;
        e.vectorLed1 = 1;
        e.vectorLed2 = 2;
        e.angleTolerance = 1.0;
        e.useAvCG = c.target == kTargetHeadDirection ? 1 : 0; // no object: the vector alone decides
        h.objects.averaged.found = false;
        h.set.AssignEventOutputLine(0, 6, kKindTrackingEvent);
        h.objects.leds[1] = {true, true, 100, 100, 0};
        h.objects.leds[2] = {true, true, 110, 100, 0};
        int f = 1;
        h.Frame(f++, 150, 150);
        ASSERT_TRUE(e.state.active.Get());
        // Lost: LED 0 for the zone event, the vector's end LED for head direction.
        h.objects.leds[2].found = c.target != kTargetHeadDirection;
        // Frame 1 was the last one tracked, so these 49 lost frames end at 4.9 s. The two frames
        // after them reach 5.0 s and 5.1 s, so the result does not hang on how a sum of exactly
        // 5.0 s is rounded.
        for (int k = 0; k < 49; ++k) h.Frame(f++, 0, 0, false);
        EXPECT_TRUE(e.state.active.Get()); // 4.9 s
        h.Frame(f++, 0, 0, false);
        h.Frame(f++, 0, 0, false);
        EXPECT_EQ(e.state.active.Get() != 0, c.activeAfter);
        EXPECT_EQ(h.outputs.IsLineActive(6), c.activeAfter);
        EXPECT_NEAR(e.currentValue, c.value, 1e-6);
        EXPECT_EQ(e.state.count, 1);
    }
}

// A camera source armed for a remote recording that has not started measures nothing (compute when
// armed off), yet its animated head-direction events still draw their vectors.
TEST(EventEvaluationTest, WhileTheGateIsClosedHeadDirectionVectorsAreDrawnAndNothingIsMeasured) {
    // Records arrows instead of painting them. It is declared outside the loop, so it outlives the
    // harness that holds its address, and it must be cleared for each pass because both passes
    // append to the same list.
    struct Arrows final : EventOverlay {
        struct Arrow {
            float x1, y1, x2, y2;
            uint32_t colour;
            int size;
        };
        std::vector<Arrow> drawn;
        void DrawArrow(float x1, float y1, float x2, float y2, uint32_t colour, int size) override {
            drawn.push_back({x1, y1, x2, y2, colour, size});
        }
    } arrows;
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "evaluated" : "gate closed");
        arrows.drawn.clear();
        SourceHarness h;
        h.ctx.sourceKind = 1;
        h.ctx.armed = true;
        // With the source armed, this flag alone opens or closes the gate: the rest of the setup
        // is the same in both passes, so any difference in the counters comes from it.
        h.ctx.recordingActive = open;
        h.ctx.overlay = &arrows;
        h.global.SetComputeWhenArmed(false);
        KST_TrackEvent& animated = h.Add();
        animated.target = kTargetHeadDirection;
        animated.vectorLed1 = 1;
        animated.vectorLed2 = 2;
        animated.activeLed = 0;
        animated.angleTolerance = 1.0;
        animated.timeThreshold = 1;
        animated.animation = 1;
        animated.color = 0x123456;
        // This event has animation off, and the zone event below has it on but is no
        // head-direction event. Neither may add an arrow, which is why the count stays at two per
        // frame.
        KST_TrackEvent& plain = h.Add();
        plain.target = kTargetHeadDirection;
        plain.vectorLed1 = 1;
        plain.vectorLed2 = 2;
        plain.activeLed = -1;
        plain.animation = 0;
        KST_TrackEvent& zone = h.Add();
        zone.target = kTargetZone;
        zone.index = 0;
        zone.activeLed = 0;
        zone.timeThreshold = 1;
        zone.animation = 1;
        h.SetZones({{100, 100, 200, 200}});
        // Set before the frames and expected in the second arrow, so Frame has to move LED 0
        // without overwriting its colour.
        h.objects.leds[0].colour = 0xABCDEF;
        h.objects.leds[1] = {true, true, 100, 150, 0};
        h.objects.leds[2] = {true, true, 120, 150, 0};
        h.Frame(1, 150, 150);
        h.Frame(2, 150, 150);
        // Per frame: the vector in the event's colour and the line to the object in the object's.
        ASSERT_EQ(arrows.drawn.size(), 4u);
        EXPECT_EQ(arrows.drawn[0].x1, 100.0f);
        EXPECT_EQ(arrows.drawn[0].x2, 120.0f);
        EXPECT_EQ(arrows.drawn[0].colour, 0x123456u);
        EXPECT_EQ(arrows.drawn[0].size, 20);
        EXPECT_EQ(arrows.drawn[1].x2, 150.0f);
        EXPECT_EQ(arrows.drawn[1].colour, 0xABCDEFu);
        EXPECT_EQ(animated.state.active.Get() != 0, open);
        EXPECT_EQ(animated.state.count, open ? 1 : 0);
        EXPECT_EQ(zone.state.count, open ? 1 : 0);
        if (!open) {
            EXPECT_EQ(animated.currentValue, 0.0);
        }
    }
}

// The vector runs from LED 0, placed at (100, 100) by Frame, to LED 1 at (110, 100), so it has
// angle 0. The direction to the object is taken from LED 0 as well: (100, 50) is straight above it
// and gives exactly -pi / 2.
TEST(EventEvaluationTest, HeadDirectionAngles) {
    struct Case {
        EventTrackedPoint object; // LED 2
        bool useObject;
        double threshold;
        float value;
        bool active;
    };
    const float pi = 3.1415927410125732f;
    // Without an object the value is the vector's angle minus the threshold: 0 - 0.5 = -0.5 is
    // within the tolerance of 0.6. For -3.5 the difference of 3.5 exceeds pi, so 2 pi is taken
    // off, giving about -2.78, which is outside it.
    const Case cases[] = {
        {{true, true, 200, 100, 0}, true, 0, 0.0f, true},        // object straight ahead
        {{true, true, 100, 50, 0}, true, 0, -pi / 2, false},     // object above (y grows downward)
        {{true, true, 1, 100, 0}, true, 0, pi, false},           // behind
        {{true, true, 0, 0, 0}, false, 0.5, -0.5f, true},        // no object: against the threshold angle
        {{true, true, 0, 0, 0}, false, -3.5, 3.5f - 2 * pi, false}, // brought into [-pi, pi]
    };
    for (const Case& c : cases) {
        SourceHarness h;
        KST_TrackEvent& e = h.Add();
        e.target = kTargetHeadDirection;
        e.vectorLed1 = 0;
        e.vectorLed2 = 1;
        e.activeLed = c.useObject ? 2 : -1;
        e.threshold = c.threshold;
        e.angleTolerance = 0.6;
        e.timeThreshold = 1;
        h.objects.leds[1] = {true, true, 110, 100, 0};
        h.objects.leds[2] = c.object;
        h.Frame(1, 100, 100);
        EXPECT_NEAR(e.currentValue, c.value, 1e-5) << c.object.x << "," << c.object.y;
        EXPECT_EQ(e.state.active.Get() != 0, c.active);
    }
}

TEST(EventEvaluationTest, DegenerateVectorsCountAsLost) {
    // Head direction with both points on one pixel, and a connection of zero length: never active,
    // never NaN, and an active event runs into the loss time-out.
    for (int target : {kTargetHeadDirection, kTargetConnectionAngle}) {
        SourceHarness h;
        KST_TrackEvent& e = h.Add();
        e.target = target;
        // Threshold and tolerance of 4.0 are both larger than pi, so any angle that can be
        // computed satisfies either event. Only the loss of the angle can end them.
        e.condition = kConditionBelow;
        e.threshold = 4.0;
        e.angleTolerance = 4.0;
        e.vectorLed1 = 0;
        e.vectorLed2 = 1;
        e.activeLed = 0;
        e.timeThreshold = 1;
        h.objects.ledConnections = {{0, 1}, {1, 2}};
        e.ledConnection1 = 0;
        e.ledConnection2 = 1;
        h.objects.leds[1] = {true, true, 110, 100, 0};
        h.objects.leds[2] = {true, true, 110, 140, 0};
        h.Frame(1, 100, 100);
        ASSERT_TRUE(e.state.active.Get()) << target;
        h.objects.leds[1] = {true, true, 100, 100, 0}; // on top of LED 0
        // Frames 2 to 60 add up to 5.9 s without a usable vector, past the loss time-out. The test
        // does not set interruption on loss and relies on the harness having it enabled.
        for (int f = 2; f <= 60; ++f) h.Frame(f, 100, 100);
        EXPECT_FALSE(e.state.active.Get()) << target;
        EXPECT_FALSE(std::isnan(e.currentValue)) << target;
        EXPECT_EQ(e.state.count, 1) << target;
    }
}

// The angle is measured at the shared LED between the two directions leading away from it,
// whatever order a connection stores its ends in. In the second row the stored directions 1 to 0
// and 0 to 2 are both (-10, 0) and would give 0, but seen from LED 0 the other ends lie opposite
// each other, which gives pi.
TEST(EventEvaluationTest, ConnectionAngles) {
    struct Case {
        std::vector<EventConnection> connections;
        EventTrackedPoint p1, p2; // LEDs 1 and 2 (LED 0 at 100, 100)
        float value;
    };
    const float pi = 3.1415927410125732f;
    const Case cases[] = {
        {{{0, 1}, {0, 2}}, {true, true, 110, 100, 0}, {true, true, 100, 90, 0}, pi / 2},
        {{{1, 0}, {0, 2}}, {true, true, 110, 100, 0}, {true, true, 90, 100, 0}, pi},      // shared end point
        {{{0, 1}, {2, 0}}, {true, true, 130, 170, 0}, {true, true, 115, 135, 0}, 0.0f},  // A1 = B2
        {{{0, 1}, {1, 2}}, {true, true, 103, 107, 0}, {true, true, 106, 114, 0}, pi},    // A2 = B1, cosine clamped
    };
    for (const Case& c : cases) {
        SourceHarness h;
        KST_TrackEvent& e = h.Add();
        e.target = kTargetConnectionAngle;
        e.condition = kConditionAbove;
        e.threshold = 1.0;
        e.ledConnection1 = 0;
        e.ledConnection2 = 1;
        e.timeThreshold = 1;
        h.objects.ledConnections = c.connections;
        h.objects.leds[1] = c.p1;
        h.objects.leds[2] = c.p2;
        h.Frame(1, 100, 100);
        EXPECT_NEAR(e.currentValue, c.value, 1e-3);
        // In the last row the directions from LED 1 are (-3, -7) and (3, 7). Rounding can push
        // their cosine slightly below -1, where acos returns NaN, hence the clamp.
        EXPECT_FALSE(std::isnan(e.currentValue));
        EXPECT_EQ(e.state.active.Get() != 0, c.value > 1.0f);
    }
}

// For type 1 the ray starts at the second point and points away from the first. The row from x =
// 90 to x = 120 shows this: starting at the first point it would enter the zone, but starting
// inside it only leaves, and that is no hit.
TEST(EventEvaluationTest, HeadingRayTowardsZone) {
    struct Case {
        int type;
        EventTrackedPoint a, b; // left/right or neck/nose (LEDs 1 and 2)
        float correction;
        bool hit;
    };
    // Zone 0 is [100, 200) x [100, 200).
    const Case cases[] = {
        {1, {true, true, 20, 150, 0}, {true, true, 40, 150, 0}, 0, true},    // nose towards the zone
        {1, {true, true, 40, 150, 0}, {true, true, 20, 150, 0}, 0, false},   // looking away
        {1, {true, true, 40, 150, 0}, {true, true, 20, 150, 0}, 180, true},  // turned by the correction
        {1, {true, true, 90, 150, 0}, {true, true, 120, 150, 0}, 0, false},  // nose inside the zone
        {1, {true, true, 20, 99, 0}, {true, true, 40, 99, 0}, 0, false},     // parallel to an edge, outside
        {1, {true, true, 20, 100, 0}, {true, true, 40, 100, 0}, 0, false},   // along an edge: only grazes
        {1, {true, true, 20, 20, 0}, {true, true, 30, 30, 0}, 0, true},      // through a corner, inwards
        {0, {true, true, 150, 60, 0}, {true, true, 140, 60, 0}, 0, true},    // left/right: facing +y image
        {0, {true, true, 140, 60, 0}, {true, true, 150, 60, 0}, 0, false},
    };
    for (const Case& c : cases) {
        SourceHarness h;
        h.SetZones({{100, 100, 200, 200}});
        KST_TrackEvent& e = h.Add();
        e.target = kTargetHeadingToZone;
        e.timeThreshold = 1;
        // The correction is in degrees: 180 turns the second row's miss into the third row's hit
        // with the same points. LEDs 1 and 2 fill both pairs of roles in opposite order, and the
        // type selects which pair is used.
        e.ledHeading = {c.type, 1, 2, 2, 1, 0, c.correction};
        h.objects.leds[1] = c.a;
        h.objects.leds[2] = c.b;
        h.Frame(1, 100, 100);
        EXPECT_EQ(e.state.active.Get() != 0, c.hit) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y
                                                     << " type " << c.type << " corr " << c.correction;
    }
}

TEST(EventEvaluationTest, PhotometryEventEndsWhenFibreLosesItsValue) {
    SourceHarness h;
    h.fibres.values = {0.0, 0.05};
    KST_TrackEvent& e = h.Add();
    e.target = kTargetPhotometry;
    e.condition = kConditionAbove;
    e.index = 1;
    e.timeThreshold = 2;
    e.signalType = 2;
    h.set.AssignEventOutputLine(0, 7, kKindTrackingEvent);
    h.Frame(1, 1, 1);
    h.Frame(2, 1, 1);
    ASSERT_TRUE(e.state.active.Get());
    EXPECT_NEAR(e.currentValue, 0.05, 1e-12);
    // NaN stands for a fibre without a value. Unlike a lost LED, it ends the event on the very
    // next frame with no time-out, and the current value becomes -2.
    h.fibres.values[1] = std::nan("");
    h.Frame(3, 1, 1);
    EXPECT_FALSE(e.state.active.Get());
    EXPECT_EQ(e.currentValue, -2.0);
    EXPECT_FALSE(h.outputs.IsLineActive(7));
    // A fibre event has no moving object, so it gathers time but no path length.
    EXPECT_EQ(e.state.cumulativeLength, 0.0);

    e.index = 5; // out of range: inert
    h.Frame(4, 1, 1);
    EXPECT_EQ(e.state.count, 1);
}

TEST(EventEvaluationTest, SpeedUsesCalibratedThresholdAndIgnoresOtherConditions) {
    struct Case {
        int condition;
        bool calibrated;
        double speed;
        int count;
    };
    // Threshold 100 px/s or 10 cm/s at 0.05 cm per pixel.
    const Case cases[] = {{kConditionAbove, false, 100.0, 1}, {kConditionAbove, false, 99.994, 0},
                          {kConditionBelow, false, 99.996, 0}, {kConditionBelow, false, 99.0, 1},
                          {kConditionAbove, true, 199.8, 0},  {kConditionAbove, true, 200.0, 1},
                          {kConditionInZone, false, 500.0, 0}};
    for (const Case& c : cases) {
        SourceHarness h;
        h.ctx.useCalibration = c.calibrated;
        h.ctx.meanScale = 0.05;
        KST_TrackEvent& e = h.Add();
        e.target = kTargetSpeed;
        e.condition = c.condition;
        e.threshold = 100.0;
        e.thresholdInUnits = 10.0;
        e.activeLed = 0;
        e.timeThreshold = 1;
        h.Frame(1, 50, 50, true, c.speed);
        EXPECT_EQ(e.state.count, c.count) << c.condition << " " << c.speed;
        // The current value stays in pixels per second even with calibration, and it is updated
        // even when the condition does not apply to speed and nothing is counted.
        EXPECT_EQ(e.currentValue, c.speed);
    }
}

// The second argument asks about single events when true and about combinations when false. The
// two answers differ only in the row with output kind 5, where events are evaluated behind a
// closed gate but combinations are not.
TEST(EventEvaluationTest, EvaluationGate) {
    struct Case {
        int sourceKind;
        bool armed;
        bool computeWhenArmed;
        bool recording;
        int outputKind;
        bool events;
        bool combinations;
    };
    // Being armed does not stop source kind 0. Source kind 1 stops when armed, unless computing
    // when armed is enabled or the recording is running. Kind -1 evaluates nothing.
    const Case cases[] = {
        {0, true, false, false, 0, true, true},   {1, false, false, false, 0, true, true},
        {1, true, false, false, 0, false, false}, {1, true, true, false, 0, true, true},
        {1, true, false, true, 0, true, true},    {1, true, false, false, 5, true, false},
        {-1, false, false, false, 0, false, false},
    };
    for (const Case& c : cases) {
        KST_EventGlobal g;
        g.SetComputeWhenArmed(c.computeWhenArmed);
        EventFrameContext ctx;
        ctx.global = &g;
        ctx.sourceKind = c.sourceKind;
        ctx.armed = c.armed;
        ctx.recordingActive = c.recording;
        ctx.dataOutputKind = c.outputKind;
        // The pointer difference is the row's index, which identifies the failing case in the
        // message.
        EXPECT_EQ(ShouldEvaluateEvents(ctx, true), c.events) << &c - cases;
        EXPECT_EQ(ShouldEvaluateEvents(ctx, false), c.combinations) << &c - cases;
    }
}

TEST(EventEvaluationTest, ResetLeavesZeroedStateAndOneFrameFirstStep) {
    SourceHarness h;
    h.SetZones({{100, 100, 200, 200}});
    KST_TrackEvent& e = h.Add();
    e.index = 0;
    e.activeLed = 0;
    e.timeThreshold = 1;
    h.Frame(30, 150, 150);
    h.Frame(31, 160, 150);
    e.ResetState();
    EXPECT_EQ(e.state.count, 0);
    // A last position of -1 means there is none yet. The next frame therefore adds no length,
    // although the object moved from 160 to 170 across the reset.
    EXPECT_EQ(e.state.lastX, -1.0f);
    h.Frame(50, 170, 150); // 1.9 s after the last frame, but the first step after a reset is 1 / rate
    EXPECT_NEAR(e.state.episodeTime, 0.1, 1e-12);
    EXPECT_EQ(e.state.episodeLength, 0.0);
}

} // namespace
} // namespace kst
