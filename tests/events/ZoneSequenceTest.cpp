/*
 * Walks a simulated animal through rectangular zones and checks when a zone sequence counts, stays
 * active, or is given up. SequenceHarness builds three zones, one sequence and one event that
 * follows it; Run feeds one x position per frame, and the tests then read the event's totals, its
 * line history and the posted messages. An attempt begins when the first zone is reached for its
 * dwell and ends by completing the sequence or by being cancelled.
 */
#include <gtest/gtest.h>

#include "EventTestHarness.h"

namespace kst {
namespace {

using test::SourceHarness;

// kZ0, kZ1 and kZ2 lie inside the three zones, which span x 100 to 200, 300 to 400 and 500 to 600.
// kOut, kGap and kFar lie in none of them.
constexpr float kOut = 50, kZ0 = 150, kZ1 = 350, kZ2 = 550, kGap = 250, kFar = 450;

struct Walk {
    std::vector<float> xs; // y = 150; 0 means lost
};

// The state after the last frame of a walk. In the table, a message goes with each attempt that
// was cancelled, and a completed one sends none.
struct Outcome {
    int count;
    double cumulativeTime;
    double cumulativeLength;
    bool active;
    int inProgress;
    size_t messages;
};

struct SequenceHarness : SourceHarness {
    // The order matters: the zones come before the event so that its times are sized, and the
    // sequence comes before the event that points at it.
    explicit SequenceHarness(std::vector<int> steps, int dwell = 2, int rate = 10) : SourceHarness(rate) {
        SetZones({{100, 100, 200, 200, dwell}, {300, 100, 400, 200, dwell}, {500, 100, 600, 200, dwell}});
        const int s = set.AddZoneSequence();
        for (size_t k = 0; k < steps.size(); ++k) {
            // The new step starts as -1 and is then overwritten with the wanted zone.
            set.AddSequenceStep(s);
            set.GetSequence(s)->steps[k] = steps[k];
        }
        KST_TrackEvent& e = Add();
        e.target = kTargetZoneSequence;
        e.index = s;
        e.activeLed = 0;
    }
    KST_TrackEvent& Event() { return *set.GetEvent(0); }
    // f is a reference, so frame numbers run on if a test calls Run again. An x of 0 makes the
    // frame a lost one.
    void Run(const std::vector<float>& xs, int& f) {
        for (float x : xs) Frame(f++, x, 150, x > 0);
    }
};

TEST(ZoneSequenceTest, AttemptsTable) {
    struct Case {
        const char* what;
        std::vector<float> xs;
        Outcome out;
        int dwell = 2;
    };
    // Sixty frames are 6 s at the default rate of 10 frames per second.
    const std::vector<float> lost(60, 0.0f);
    auto cat = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Totals run from the first frame in zone 0 to the last in the final zone. For "in order"
    // those are frames 2 to 7: 6 x 0.1 s = 0.6 s, and 100 + 10 + 90 + 100 + 10 + 10 = 320, which
    // includes the step into zone 0 but not the step out at the end.
    const Case cases[] = {
        // 0 reached at its second frame, left, 1 reached (active, counted), left: complete.
        {"in order", {kOut, kZ0, 160, kGap, kZ1, 360, 370, kFar}, {1, 0.6, 320, false, 0, 0}},
        {"active in the last zone", {kOut, kZ0, 160, kGap, kZ1, 360, 370}, {1, 0.6, 320, true, 1, 0}},
        // Zone 1 before zone 0, and zone 2 for one frame only: neither counts nor cancels.
        {"out of order", {kZ1, kGap, kZ0, 160, kGap, kZ2, kGap, kZ1, 360, kFar}, {1, 0.7, 910, false, 0, 0}},
        {"foreign zone for its dwell", {kZ0, 160, kZ2, 560, 570}, {0, 0.0, 0, false, 0, 1}},
        {"left before the dwell", {kZ0, 160, 170, kGap, kZ1, kFar}, {0, 0.0, 0, false, 0, 1}, 3},
        {"first zone visits do not add up", {kZ0, kGap, kZ0, kGap, kZ0, kGap}, {0, 0.0, 0, false, 0, 0}},
        {"lost during the attempt", cat({kZ0, 160}, lost), {0, 0.0, 0, false, 0, 1}},
        {"lost while active", cat({kZ0, 160, kGap, kZ1, 360}, lost), {1, 0.5, 210, false, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SequenceHarness h({0, 1}, c.dwell);
        int f = 1;
        h.Run(c.xs, f);
        const KST_TrackEvent& e = h.Event();
        EXPECT_EQ(e.state.count, c.out.count);
        EXPECT_NEAR(e.state.cumulativeTime, c.out.cumulativeTime, 1e-9);
        EXPECT_NEAR(e.state.cumulativeLength, c.out.cumulativeLength, 1e-3);
        EXPECT_EQ(e.state.active.Get() != 0, c.out.active);
        EXPECT_EQ(e.compute.inProgress, c.out.inProgress);
        const auto messages = h.Messages();
        ASSERT_EQ(messages.size(), c.out.messages);
        for (const auto& m : messages) {
            EXPECT_EQ(m.msg, 0x407u);
            EXPECT_EQ(m.wParam, 0u); // event index
            EXPECT_EQ(m.lParam, 0);  // source index
        }
    }
}

TEST(ZoneSequenceTest, LevelFollowsTheLastZoneAndPulsesRunOut) {
    using H = std::vector<std::pair<int64_t, int>>;
    {
        SequenceHarness h({0, 1});
        h.Event().signalType = 2;
        h.set.AssignEventOutputLine(0, 6, kKindTrackingEvent);
        int f = 1;
        h.Run({kOut, kZ0, 160, kGap, kZ1, 360, 370, kFar}, f);
        // Each pair is a frame and the level from then on. Zone 1 is entered in frame 5, reaches
        // its dwell of 2 in frame 6, and is left in frame 8.
        EXPECT_EQ(h.sim->History(6), (H{{0, 0}, {6, 1}, {8, 0}}));
    }
    {
        // A 1 s pulse keeps counting after the one-zone sequence is complete.
        SequenceHarness h({0}, 1, 8);
        h.Event().pulseDuration = 1.0;
        h.set.AssignEventOutputLine(0, 8, kKindTrackingEvent);
        int f = 1;
        h.Run({kZ0, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut}, f);
        // At 8 frames per second, frame 9 is exactly 1.0 s after the start in frame 1. The line
        // drops in frame 10, the first one more than a second later.
        EXPECT_EQ(h.sim->History(8), (H{{0, 0}, {1, 1}, {10, 0}}));
        EXPECT_EQ(h.Event().state.count, 1);
    }
    {
        // The last zone's dwell is reached in the frame the animal leaves it: counted, but a level
        // is not switched on, since nothing would switch it off again.
        SequenceHarness h({0, 1});
        h.Event().signalType = 2;
        h.set.AssignEventOutputLine(0, 7, kKindTrackingEvent);
        int f = 1;
        // Zone 1 holds the animal in frame 4 alone; the leaving frame 5 brings its dwell to 2.
        // With a dwell of 3, as in the table above, the same short visit cancels the attempt.
        h.Run({kZ0, 160, kGap, kZ1, kFar, kFar}, f);
        EXPECT_EQ(h.Event().state.count, 1);
        EXPECT_EQ(h.sim->History(7), (H{{0, 0}}));
    }
}

TEST(ZoneSequenceTest, UnsetStepAndOwnDynamicZone) {
    {
        SequenceHarness h({0, -1});
        int f = 1;
        h.Run({kZ0, 160, kGap, kZ1, 360, kFar}, f);
        // No zone matches a step of -1, so the full visit to zone 1 neither completes the sequence
        // nor cancels it.
        EXPECT_EQ(h.Event().compute.inProgress, 1); // waits at the unset step
        EXPECT_EQ(h.Event().compute.currentStep, 1);
        EXPECT_EQ(h.Event().state.count, 0);
    }
    {
        // Zone 2 follows the event's own LED: staying in it cancels nothing.
        SequenceHarness h({0, 1});
        // Kind 5 with LED 0 makes the zone follow the LED that the event tracks. As a fixed zone,
        // its two-frame dwell would cancel the attempt, as in "foreign zone for its dwell".
        h.zones.zones[2].kind = 5;
        h.zones.zones[2].led = 0;
        int f = 1;
        h.Run({kZ0, 160, kZ2, 560, 570, kZ1, 360, kFar}, f);
        EXPECT_EQ(h.Event().state.count, 1);
        EXPECT_TRUE(h.Messages().empty());
    }
}

TEST(ZoneSequenceTest, PlaybackEndCancelsPendingAttempts) {
    SequenceHarness h({0, 1});
    int f = 1;
    h.Run({kZ0, 160, kGap}, f);
    // Makes sure an attempt is really pending; otherwise the zeros below would prove nothing.
    ASSERT_GT(h.Event().state.cumulativeTime, 0.0);
    CancelPendingSequenceEvents(h.set, h.ctx);
    // The partial time and length are dropped, and one message is sent, just as for an attempt
    // cancelled during a walk.
    EXPECT_EQ(h.Event().state.cumulativeTime, 0.0);
    EXPECT_EQ(h.Event().state.cumulativeLength, 0.0);
    EXPECT_EQ(h.Messages().size(), 1u);
}

} // namespace
} // namespace kst
