/*
 * Checks how the event lists number, name, recolour and delete their items, and what happens to
 * output and input lines when an item goes. List-only tests build a SourceEventSet from a lock and
 * a DigitalOutputs; tests that need frames or simulated lines take a SourceHarness. An item is
 * found by its position in the list, while its names come from its id, so deleting shifts
 * positions but leaves names alone. Many steps build on the list left by the step before, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "EventTestHarness.h"
#include "events/EventColors.h"
#include "events/GlobalEvents.h"
#include "foundation/StartStopConditions.h"
#include "platform/Random15.h"

namespace kst {
namespace {

using test::SourceHarness;

// Keeps list order, so one comparison checks both the numbering and the position of the items.
std::vector<std::string> ShortNames(const SourceEventSet& set) {
    std::vector<std::string> out;
    for (const auto& e : set.Events()) out.push_back(e->shortName);
    return out;
}

TEST(EventListsTest, IdsAndNamesFollowTheLastItem) {
    platform::RecursiveLock lock;
    DigitalOutputs outputs;
    // The source index counts from 0 and the names count from 1, so index 2 gives the "3" in
    // "EV3.1".
    SourceEventSet set(2, lock, outputs); // source 3
    for (int k = 0; k < 3; ++k) set.AddTrackingEvent();
    EXPECT_EQ(ShortNames(set), (std::vector<std::string>{"EV3.1", "EV3.2", "EV3.3"}));
    EXPECT_EQ(set.GetEvent(1)->name, "Event 3.2");
    // The items left keep ids 1 and 2: nothing is renumbered to close the gap.
    set.DeleteTrackingEvent(0);
    EXPECT_EQ(ShortNames(set), (std::vector<std::string>{"EV3.2", "EV3.3"}));
    // Position 1 now holds EV3.3 (id 2). Once it is gone the last item has id 1, so the next one
    // added gets 1 + 1 = 2 and is EV3.3 again.
    set.DeleteTrackingEvent(1);
    set.AddTrackingEvent(); // follows the current last item: reuses the deleted id
    EXPECT_EQ(ShortNames(set), (std::vector<std::string>{"EV3.2", "EV3.3"}));
    EXPECT_FALSE(set.DeleteTrackingEvent(5));
    // Setting an id also rebuilds the short name: id 6 is shown as number 7.
    set.SetEventId(0, 6);
    EXPECT_EQ(set.GetEvent(0)->shortName, "EV3.7");

    set.AddSourceEventComb();
    EXPECT_EQ(set.GetCombination(0)->kind, kKindSourceComb);
    // An emptied list has no last item to follow, so numbering begins again at id 0.
    set.DeleteSourceEventComb(0);
    set.AddSourceEventComb();
    EXPECT_EQ(set.GetCombination(0)->id, 0);
    EXPECT_EQ(set.GetCombination(0)->name, "Comb 3.1");
    EXPECT_EQ(set.GetCombination(0)->shortName, "EC3.1");

    set.AddZoneSequence();
    set.AddZoneSequence();
    const KST_ZoneSeq& sq = *set.GetSequence(1);
    EXPECT_EQ(sq.name, "Sequence 3.2");
    EXPECT_EQ(sq.shortName, "SQ3.2");
    // The label leaves out the source number that the name and short name carry.
    EXPECT_EQ(sq.label, "Sequence 2");
    EXPECT_EQ(sq.outlineColor[3], 255);
    EXPECT_TRUE(set.AddSequenceStep(1));
    EXPECT_TRUE(set.AddSequenceStep(1));
    // A new step holds -1, meaning that no zone is chosen yet.
    EXPECT_EQ(sq.steps, (std::vector<int32_t>{-1, -1}));
    EXPECT_TRUE(set.DeleteSequenceStep(1, 0));
    // Sequence 0 has no steps, and sequence 7 below does not exist; both calls report false and
    // change nothing.
    EXPECT_FALSE(set.DeleteSequenceStep(0, 0));
    EXPECT_FALSE(set.AddSequenceStep(7));
    set.DeleteZoneSequence(0);
    EXPECT_EQ(set.GetSequence(0)->shortName, "SQ3.2");

    set.AddAnalysisEvent();
    // Analysis events are numbered on their own: the first is EV3.1 although the tracking list
    // already holds items.
    EXPECT_EQ(set.AnalysisEvents()[0]->shortName, "EV3.1");
    EXPECT_EQ(set.AnalysisEvents()[0]->color, KST_TrackEventBasic::kDefaultColor);
    EXPECT_FALSE(set.DeleteAnalysisEvent(-1));

    while (set.GetEventCount() < SourceEventSet::kMaxEvents) set.AddTrackingEvent();
    // A full list refuses the new event and returns -1 in place of a position, so callers must
    // check before using the result as an index.
    EXPECT_EQ(set.AddTrackingEvent(), -1);
}

// A settings file may give an item the id INT32_MAX: it shows its number counted wide, and the
// next item added takes the lowest id that no item holds instead of one past it.
TEST(EventListsTest, AnItemAfterTheLargestIdTakesTheLowestFreeId) {
    SourceHarness h;
    SourceEventSet set(2, h.lock, h.outputs);
    set.AddTrackingEvent();
    set.AddTrackingEvent();
    set.SetEventId(1, INT32_MAX);
    // Id plus one is 2147483648, which no longer fits in 32 signed bits, so the number has to be
    // formed in a wider type.
    EXPECT_EQ(set.GetEvent(1)->shortName, "EV3.2147483648");
    set.AddTrackingEvent();
    // Ids 0 and INT32_MAX are taken, which leaves 1 as the lowest free one.
    EXPECT_EQ(set.GetEvent(2)->id, 1);
    EXPECT_EQ(set.GetEvent(2)->shortName, "EV3.2");

    GlobalEvents g(h.outputs);
    g.AddGlobalEventComb();
    // Written straight into the record, so just the numbering of the next item is checked here,
    // not this item's own name.
    g.GetCombination(0)->id = INT32_MAX;
    g.AddGlobalEventComb();
    EXPECT_EQ(g.GetCombination(1)->id, 0);
    EXPECT_EQ(g.GetCombination(1)->shortName, "EC1");
    g.AddInputEvent();
    // The boundary case: one past this id is INT32_MAX, which still fits, so the usual rule
    // applies and the search for a free id is not needed.
    g.GetInputEvent(0)->id = INT32_MAX - 1;
    g.AddInputEvent();
    EXPECT_EQ(g.GetInputEvent(1)->id, INT32_MAX);
    EXPECT_EQ(g.GetInputEvent(1)->name, "Input Event 2147483648");
}

TEST(EventListsTest, RecordDefaults) {
    KST_TrackEvent e;
    EXPECT_EQ(e.kind, kKindTrackingEvent);
    EXPECT_EQ(e.index, -1); // a zone event starts without a zone
    EXPECT_EQ(e.threshold, 0.0);
    EXPECT_EQ(e.timeThreshold, 10);
    EXPECT_EQ(e.pulseDuration, 1.0);
    // -1.0 means that no pulse is running; 0.0 could not be told from a pulse that has just begun.
    EXPECT_EQ(e.pulseTimer, -1.0);
    EXPECT_EQ(e.color, 0x00FF00u);
    EXPECT_EQ(e.compute.currentStep, -1);
    // Sizes zoneTimes, so it must come before the write to element 3.
    e.SetZoneCount(4);
    e.compute.zoneTimes[3] = 1.5;
    e.compute.currentStep = 2;
    // Clears the times and the step but keeps the zone count: four zeros remain, not an empty
    // vector.
    e.ResetCompute();
    EXPECT_EQ(e.compute.zoneTimes, (std::vector<double>(4, 0.0)));
    EXPECT_EQ(e.compute.currentStep, -1);
    // A negative count is taken as 0.
    e.SetZoneCount(-3);
    EXPECT_EQ(e.compute.zoneCount, 0);
    e.SetZoneCount(1 << 30); // limited, never a huge allocation
    EXPECT_EQ(e.compute.zoneCount, KST_TrackEventCompute::kMaxZones);
    KST_TrackEventComputeBasicLite lite;
    lite.analysisFirst = 4;
    lite.analysisSecond = 9;
    // The two analysis fields go back to 0 and 1, not both to 0.
    lite.Reset();
    EXPECT_EQ(lite.analysisFirst, 0);
    EXPECT_EQ(lite.analysisSecond, 1);
}

// The count is set between two additions: the first event must be resized in place, and the second
// must pick up the count the set remembers.
TEST(EventListsTest, ZoneCountReachesEveryEvent) {
    platform::RecursiveLock lock;
    DigitalOutputs outputs;
    SourceEventSet set(0, lock, outputs);
    set.AddTrackingEvent();
    set.UpdateEventsZoneCount(5);
    set.AddTrackingEvent();
    for (const auto& e : set.Events()) EXPECT_EQ(e->compute.zoneTimes.size(), 5u);
}

TEST(EventListsTest, TenRandomColoursArePairwiseDistinct) {
    // A fixed seed makes the draws, and so the result, the same on each run.
    platform::SeedRand15(7);
    platform::RecursiveLock lock;
    DigitalOutputs outputs;
    SourceEventSet set(0, lock, outputs);
    for (int k = 0; k < 10; ++k) set.AddTrackingEvent();
    for (int a = 0; a < 10; ++a) {
        for (int b = a + 1; b < 10; ++b) {
            const EventRgb x = UnpackEventColor(set.GetEvent(a)->color);
            const EventRgb y = UnpackEventColor(set.GetEvent(b)->color);
            // Two colours are apart when at least one channel differs by more than 5. A difference
            // of exactly 5 in all three channels is still too close.
            const bool apart = std::abs(x.red - y.red) > 5 || std::abs(x.green - y.green) > 5 || std::abs(x.blue - y.blue) > 5;
            EXPECT_TRUE(apart) << a << " " << b;
        }
    }
    // A draw too close to an existing colour is drawn again.
    platform::SeedRand15(11);
    const EventRgb first = PickDistinctColor({});
    // The same seed makes the second call start from the same random numbers, so its first
    // candidate equals the colour to avoid and must be rejected.
    platform::SeedRand15(11);
    const EventRgb second = PickDistinctColor({first});
    EXPECT_TRUE(std::abs(first.red - second.red) > 5 || std::abs(first.green - second.green) > 5 ||
                std::abs(first.blue - second.blue) > 5);
}

TEST(EventListsTest, DeletingFreesLinesAndResetsRestLines) {
    SourceHarness h;
    h.Add();
    h.Add();
    h.set.AssignEventOutputLine(0, 2, kKindTrackingEvent);
    h.set.AssignEventOutputLine(1, 9, kKindTrackingEvent);
    EXPECT_TRUE(h.outputs.IsLineInUse(2));
    h.set.AssignEventOutputLine(1, 10, kKindTrackingEvent); // the old line is released
    EXPECT_FALSE(h.outputs.IsLineInUse(9));
    // The line is made active first, so the deletion has to switch it off as well as release it.
    h.outputs.SetLineActive(2);
    h.set.DeleteTrackingEvent(0);
    EXPECT_FALSE(h.outputs.IsLineInUse(2));
    EXPECT_FALSE(h.outputs.IsLineActive(2));

    // Resetting a level event on a low-true line leaves the line idle, not active.
    KST_TrackEvent& e = *h.set.GetEvent(0);
    e.signalType = 1;
    h.set.AssignEventOutputLine(0, 1, kKindTrackingEvent);
    h.outputs.SetLineActive(1);
    // A count set by hand shows that the reset clears the totals too, not just the line.
    e.state.count = 3;
    h.set.ResetEventOutput(0);
    EXPECT_FALSE(h.outputs.IsLineActive(1));
    EXPECT_EQ(e.state.count, 0);
}

TEST(EventListsTest, EndAllEventsReturnsEveryLineToIdle) {
    SourceHarness h;
    h.SetZones({{100, 100, 200, 200}});
    struct Line {
        int line, signalType;
    };
    // Types 1 and 2 hold their line as a level, type 0 gives a timed pulse, so each way of ending
    // an output is covered.
    const Line lines[] = {{0, 1}, {6, 2}, {9, 0}};
    for (int k = 0; k < 3; ++k) {
        KST_TrackEvent& e = h.Add();
        e.index = 0;
        e.activeLed = 0;
        // One frame inside the zone is enough, so a single Frame call switches on all three lines.
        e.timeThreshold = 1;
        e.signalType = lines[k].signalType;
        h.set.AssignEventOutputLine(k, lines[k].line, kKindTrackingEvent);
    }
    h.Frame(1, 150, 150);
    for (const Line& l : lines) ASSERT_TRUE(h.outputs.IsLineActive(l.line)) << l.line;
    h.set.EndAllEvents();
    for (const Line& l : lines) EXPECT_FALSE(h.outputs.IsLineActive(l.line)) << l.line;
    for (const auto& e : h.set.Events()) {
        EXPECT_FALSE(e->state.active.Get());
        // Ending an event keeps its count, unlike ResetEventOutput, which sets it to 0.
        EXPECT_EQ(e->state.count, 1);
        if (e->signalType == 0) {
            EXPECT_EQ(e->pulseTimer, -1.0);
        }
    }
    // The next occurrence starts a new pulse.
    h.Frame(2, 150, 150);
    // The animal never left the zone. The event fires again because EndAllEvents cleared its
    // active state, so this frame counts as a new onset.
    EXPECT_TRUE(h.outputs.IsLineActive(9));
}

TEST(EventListsTest, DeletingASourceCombinationRenumbersOwnListReferences) {
    platform::RecursiveLock lock;
    DigitalOutputs outputs;
    SourceEventSet set(0, lock, outputs);
    for (int k = 0; k < 4; ++k) set.AddSourceEventComb();
    KST_EventComb& user = *set.GetCombination(0);
    // A reference is kept twice, as a list position in ref1 and as a pointer in operand1. Deletion
    // must keep the two in agreement.
    user.ref1 = {3, -1, kKindSourceComb};
    user.operand1 = set.GetCombination(3);
    user.ref2 = {1, -1, kKindSourceComb};
    user.operand2 = set.GetCombination(1);
    KST_EventComb* last = set.GetCombination(3);
    set.DeleteSourceEventComb(1);
    // Position 3 moves down to 2 when item 1 goes, while the pointer still names the same record.
    EXPECT_EQ(user.ref1.index, 2);
    EXPECT_EQ(user.operand1, last);
    // The reference to the deleted item is cleared in both forms, so no dangling pointer stays
    // behind.
    EXPECT_FALSE(user.ref2.IsSet());
    EXPECT_EQ(user.operand2, nullptr);
}

TEST(EventListsTest, InputEventsListAndLines) {
    SourceHarness h;
    GlobalEvents g(h.outputs);
    StartStopConditions conditions;
    // Must be set before the deletion below, which also corrects the positions stored in the
    // conditions.
    g.SetStartStopConditions(&conditions);
    for (int k = 0; k < 3; ++k) g.AddInputEvent();
    EXPECT_EQ(g.GetInputEvent(0)->name, "Input Event 1");
    EXPECT_EQ(g.GetInputEvent(2)->shortName, "IE3");
    EXPECT_EQ(g.GetInputEvent(0)->kind, kKindInputEvent);

    struct Case {
        int event, slot;
        bool accepted;
    };
    // The rows run in order and depend on each other. Event 1 is refused slot 12 while event 0
    // holds it, and gets it in the last row because event 0 has moved to 13. Slots 11 and 24 are
    // refused although nobody holds them.
    const Case cases[] = {{0, 12, true}, {1, 12, false}, {1, 23, true}, {2, 11, false},
                          {2, 24, false}, {2, 16, true}, {0, 13, true}, {1, 12, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(g.SetInputEventLine(c.event, c.slot), c.accepted) << c.event << " -> " << c.slot;
    }
    EXPECT_EQ(g.GetInputEvent(0)->inputLine, 13);
    EXPECT_EQ(g.GetInputEvent(1)->inputLine, 12); // released 23 when it moved
    EXPECT_FALSE(h.outputs.IsLineInUse(23));
    EXPECT_TRUE(h.outputs.IsLineInUse(16));
    EXPECT_EQ(h.outputs.GetLineMode(16), DigitalOutputs::kInputActiveLow);

    conditions.startInputEvent = 0;
    conditions.stopInputEvent = 2;
    g.DeleteInputEvent(0);
    // The start condition named the deleted event and becomes unset; the stop condition follows
    // its event from position 2 to 1.
    EXPECT_EQ(conditions.startInputEvent, -1);
    EXPECT_EQ(conditions.stopInputEvent, 1);
    EXPECT_EQ(g.GetInputEvent(0)->shortName, "IE2");
    EXPECT_FALSE(h.outputs.IsLineInUse(13));

    g.DeleteAllInputEvents();
    EXPECT_TRUE(g.InputEvents().empty());
    // After the list is emptied, both the position and the number start afresh.
    EXPECT_EQ(g.AddInputEvent(), 0);
    EXPECT_EQ(g.GetInputEvent(0)->name, "Input Event 1");
}

} // namespace
} // namespace kst
