#include <gtest/gtest.h>

#include <functional>

#include "../EngineStandIns.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/GlobalEvents.h"
#include "engine/MrkConnect.h"
#include "engine/trackers/TrackerFactory.h"

namespace kst {
namespace {

// Two sources over simulated lines; source 0 is the one under test.
class EventMaintenanceTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    DigitalOutputs outputs;
    SimulatedLineDriver* sim = nullptr;
    SourceEngine* e = nullptr;
    void SetUp() override
    {
        auto d = std::make_unique<SimulatedLineDriver>();
        // The raw pointer is taken before ownership moves to the outputs; it stays usable for as
        // long as they hold the driver.
        sim = d.get();
        outputs.Attach(std::move(d));
        SourceCount = 1;
        CreateSourceSlot(0, 0, 0, 64, 48);
        e = EngineOf(0);
        e->CreateEventSet(outputs);
    }
    // Returns the new event's index, which the tests compare with the position they expect.
    int AddEvent() { return e->EventSet()->AddTrackingEvent(); }
    // Sets the frame time from which the combination updates work out how long a state has lasted.
    void SetRecorderTime(double t) { world.RecorderOf(0)->frameTime = t; }
};

// Every field reaches its own member: distinct values written to all of them read back unchanged,
// so no accessor pair is wired to a neighbour's field.
TEST_F(EventMaintenanceTest, EveryEventFieldKeepsItsOwnValue)
{
    ASSERT_EQ(AddEvent(), 0);
    // One setter and getter pair bound to event 0, with its name for the failure message.
    struct IntField {
        const char* name;
        std::function<void(int)> set;
        std::function<int()> get;
    };
// Stringizes the field name and pastes it after Set and Get, so one entry yields both accessors.
// The lambdas reach the engine through the fixture and are used within this test alone.
#define FIELD(Name) {#Name, [&](int v) { e->Set##Name(0, v); }, [&] { return e->Get##Name(0); }}
    const std::vector<IntField> fields = {
        FIELD(EventTimeThreshold),     FIELD(EventCondition),        FIELD(EventActiveLED),
        FIELD(EventActiveMarker),      FIELD(EventVectorLED1),       FIELD(EventVectorLED2),
        FIELD(EventVectorMarker1),     FIELD(EventVectorMarker2),    FIELD(EventLEDConnection1),
        FIELD(EventLEDConnection2),    FIELD(EventMarkerConnection1), FIELD(EventMarkerConnection2),
        FIELD(EventHeadingType),       FIELD(EventHeadingZone),      FIELD(EventHeadingLeftLED),
        FIELD(EventHeadingRightLED),   FIELD(EventHeadingNoseLED),   FIELD(EventHeadingNeckLED),
        FIELD(EventHeadingTypeMrk),    FIELD(EventHeadingZoneMrk),   FIELD(EventHeadingLeftMrk),
        FIELD(EventHeadingRightMrk),   FIELD(EventHeadingNoseMrk),   FIELD(EventHeadingNeckMrk),
        FIELD(EventSignalType),        FIELD(EventZone),             FIELD(EventTarget),
    };
#undef FIELD
    // All fields are written before the first is read. If two accessors shared a member, the later
    // write would replace the earlier value: the first field must still read 100 after the last
    // has been given 126.
    for (size_t k = 0; k < fields.size(); ++k) {
        fields[k].set(100 + static_cast<int>(k));
    }
    for (size_t k = 0; k < fields.size(); ++k) {
        EXPECT_EQ(fields[k].get(), 100 + static_cast<int>(k)) << fields[k].name;
    }

    e->SetEventThreshold(0, 1.5);
    e->SetEventThresholdInUnits(0, 2.5);
    e->SetEventPhotometryThreshold(0, 3.5);
    e->SetEventAngleTolerance(0, 4.5);
    e->SetEventPulseDuration(0, 5.5);
    e->SetEventHeadingCorrection(0, 6.5f);
    e->SetEventHeadingCorrectionMrk(0, 7.5f);
    const double doubles[] = {e->GetEventThreshold(0), e->GetEventThresholdInUnits(0),
                              e->GetEventPhotometryThreshold(0), e->GetEventAngleTolerance(0),
                              e->GetEventPulseDuration(0), e->GetEventHeadingCorrection(0),
                              e->GetEventHeadingCorrectionMrk(0)};
    // The values rise by 1 in the order of the setters, from 1.5 to 7.5. All are exact in binary,
    // so the two that are set as float also compare equal as double.
    for (int k = 0; k < 7; ++k) {
        EXPECT_DOUBLE_EQ(doubles[k], 1.5 + k) << k;
    }

    e->SetEventColor(0, 10, 20, 30);
    // Red sits in the lowest byte, then green, then blue.
    EXPECT_EQ(e->GetEvent(0)->color, 10u | (20u << 8) | (30u << 16));
    uint8_t r = 0, g = 0, b = 0;
    e->GetEventColor(0, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{10, 20, 30}));

    // Past the end: empty values, and writes change nothing.
    EXPECT_EQ(e->GetEventActiveLED(1), -1);
    e->SetEventActiveLED(1, 2);
    EXPECT_FALSE(e->GetEventAnimation(1));
    EXPECT_EQ(e->GetEventCount(), 1);
}

TEST_F(EventMaintenanceTest, PhotometryTargetAndFibreResetClearTheReference)
{
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(AddEvent(), k);
        // A start value other than -2.0 and 0 shows which events are touched below.
        e->GetEvent(k)->currentValue = 0.25;
    }
    e->SetEventTarget(0, kTargetPhotometry);
    // Choosing photometry as the target sets the current value to -2.0, whereas the speed target
    // on the next event leaves 0.25 in place.
    EXPECT_DOUBLE_EQ(e->GetEvent(0)->currentValue, -2.0);
    e->SetEventTarget(1, kTargetSpeed);
    EXPECT_DOUBLE_EQ(e->GetEvent(1)->currentValue, 0.25);

    e->SetEventZone(1, 4);
    e->SetEventZone(2, 3);
    // Events are matched by index. Event 1 has the speed target and is still cleared because its
    // index is 4; event 2 holds 3 and keeps its value.
    e->ResetFibreEvents(4);
    EXPECT_DOUBLE_EQ(e->GetEvent(1)->currentValue, -2.0);
    EXPECT_DOUBLE_EQ(e->GetEvent(2)->currentValue, 0.25);
}

// Lines above 11 are kept in the event (files may hold them) but never driven or marked: slots 12
// and up are input lines.
TEST_F(EventMaintenanceTest, OutputLineAssignmentKeepsLinesOutsideTheTableAway)
{
    // Each row gives the data output kind, the signal type before the assignment and the new line,
    // then the signal type expected afterwards and whether the new line may be written to at all.
    struct Case {
        int kind;
        int signalType;
        int line;
        int expectedSignalType;
        bool driven;
    };
    const Case cases[] = {
        {5, 1, 12, 1, false}, // stored, nothing else driven
        {5, 1, 7, 2, true},   // lines 6..11 are active high: level type 2
        {6, 2, 3, 1, true},   // lines 0..5 are active low: level type 1
        {5, 0, 3, 0, true},   // a pulse stays a pulse
        {1, 1, 7, 1, true},   // other kinds keep the signal type
        {1, 1, -1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        e->EventSet()->DeleteAllEvents();
        ASSERT_EQ(AddEvent(), 0);
        e->SetDataOutputKind(c.kind);
        e->AssignEventOutputLine(0, 9, kKindTrackingEvent);
        e->MarkOutputLineInUse(9);
        e->SetEventSignalType(0, c.signalType);
        // Clearing the history here leaves just the writes made by the second assignment, which
        // the loop below inspects.
        sim->ClearHistory();

        e->AssignEventOutputLine(0, c.line, kKindTrackingEvent);
        e->MarkOutputLineInUse(c.line);
        EXPECT_EQ(e->GetEventOutputLine(0), c.line);
        EXPECT_EQ(e->GetEventSignalType(0), c.expectedSignalType);
        // Moving the event away frees its former line, even when the new line is 12 or -1 and
        // nothing takes its place.
        EXPECT_FALSE(outputs.IsLineInUse(9));
        EXPECT_EQ(sim->Levels(9), (std::vector<int>{0})); // the old line went idle
        for (const auto& w : sim->Writes()) {
            EXPECT_TRUE(w.slot == 9 || (c.driven && w.slot == c.line)) << w.slot;
        }
        EXPECT_FALSE(outputs.IsLineInUse(12));
        if (c.driven) {
            EXPECT_TRUE(outputs.IsLineInUse(c.line));
            // Marking a line as in use reserves it but does not switch it on.
            EXPECT_FALSE(outputs.IsLineActive(c.line));
        }
        e->AssignEventOutputLine(0, -1, kKindTrackingEvent); // a stored 12 is not freed either
        EXPECT_FALSE(outputs.IsLineInUse(12));
    }
    // Only tracking events (0) and per-source combinations (3) have lines here.
    e->AssignEventOutputLine(0, 4, kKindGlobalComb);
    EXPECT_EQ(e->GetEventOutputLine(0), -1);
}

TEST_F(EventMaintenanceTest, SourceCombinationEdgesAndPulseHold)
{
    SourceEventSet& set = *e->EventSet();
    ASSERT_EQ(set.AddSourceEventComb(), 0);
    e->AssignEventOutputLine(0, 8, kKindSourceComb);
    KST_EventComb& c = *set.GetCombination(0);
    // Type 0 makes the output a pulse, here of 0.5 seconds, rather than a level that follows the
    // state.
    c.signalType = 0;
    c.pulseDuration = 0.5;

    // One frame: its time and the combination's result, then the line state, the number of
    // episodes and the episode time expected after the update.
    struct Step {
        double time;
        bool active;
        bool lineActive;
        int count;
        double episode;
    };
    // The pulse starts on the rising edge and holds while the combination stays active, until its
    // hold time has reached the pulse duration.
    const Step steps[] = {
        {1.0, true, true, 1, 0.0},    {1.25, true, true, 1, 0.25},  {1.5, true, true, 1, 0.5},
        {1.75, true, false, 1, 0.75}, {2.0, true, false, 1, 1.0},   {2.25, false, false, 1, 1.0},
        {2.5, true, true, 2, 0.25},
    };
    // The pulse starts at 1.0. At 1.5 it has been held for 0.5, yet the line is still on; it goes
    // idle on the next frame, 1.75, although the combination remains active. The falling edge at
    // 2.25 adds no time and leaves the episode at 1.0. The rising edge at 2.5 starts a second
    // episode, which already includes the 0.25 since the frame before.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        SetRecorderTime(s.time);
        e->UpdateSourceCombinationState(s.active, 0);
        EXPECT_EQ(c.state.active.Get() != 0, s.active);
        EXPECT_EQ(outputs.IsLineActive(8), s.lineActive);
        EXPECT_EQ(c.state.count, s.count);
        EXPECT_DOUBLE_EQ(c.state.episodeTime, s.episode);
        if (s.time == 1.75) {
            // After the pulse has ended the timer reads -1.0, so a finished pulse differs from one
            // at time zero.
            EXPECT_DOUBLE_EQ(c.pulseTimer, -1.0);
        }
    }
    // The two episodes add up to 1.0 + 0.25; the inactive frame at 2.25 contributes nothing.
    EXPECT_DOUBLE_EQ(c.state.cumulativeTime, 1.25);
    e->UpdateSourceCombinationState(true, 5); // no such combination: nothing happens
}

TEST_F(EventMaintenanceTest, GlobalCombinationEdgesOnALevelLine)
{
    GlobalEvents global(outputs);
    // The engine reaches the global combinations through this registration of its event set.
    global.RegisterSource(e->EventSet());
    ASSERT_EQ(global.AddGlobalEventComb(), 0);
    KST_EventComb& c = *global.GetCombination(0);
    // Type 2 is the level for active-high lines such as 10. The fields are written directly here,
    // so the line is configured by hand as well.
    c.signalType = 2;
    c.outputLine = 10;
    outputs.ConfigureOutputLine(10);
    const std::pair<bool, bool> frames[] = {{false, false}, {true, true}, {true, true}, {false, false}};
    double t = 2.0;
    for (auto [active, line] : frames) {
        // Time advances before each update, giving frames at 2.25, 2.5, 2.75 and 3.0. The two
        // active ones add 0.25 each, hence 0.5 in total, and the second is no new edge, so the
        // count stays 1.
        SetRecorderTime(t += 0.25);
        e->UpdateGlobalCombinationState(active, 0);
        EXPECT_EQ(outputs.IsLineActive(10), line);
    }
    EXPECT_EQ(c.state.count, 1);
    EXPECT_DOUBLE_EQ(c.state.cumulativeTime, 0.5);
    // The global object is local and dies before the fixture's event set, so the link between them
    // is undone first.
    global.UnregisterSource(e->EventSet());
}

TEST_F(EventMaintenanceTest, DeactivateEndsAnActiveEventAndClearsItsValue)
{
    ASSERT_EQ(AddEvent(), 0);
    KST_TrackEvent& ev = *e->GetEvent(0);
    e->AssignEventOutputLine(0, 2, kKindTrackingEvent);
    ev.signalType = 1;
    // The state is put in by hand: an event that is on, its level line driven, and some condition
    // time already gathered.
    ev.state.active = 1;
    outputs.SetLineActive(2);
    ev.state.conditionTime = 0.4;
    ev.currentValue = 12.0;
    e->DeactivateEvent(0, 0.1);
    EXPECT_EQ(ev.state.active.Get(), 0);
    // Ending the event must also release its level, or the line would stay on with no event behind
    // it.
    EXPECT_FALSE(outputs.IsLineActive(2));
    EXPECT_DOUBLE_EQ(ev.state.conditionTime, 0.0);
    EXPECT_DOUBLE_EQ(ev.currentValue, 0.0);
}

TEST_F(EventMaintenanceTest, PendingSequenceAttemptsAreTakenBackAtTheFileEnd)
{
    // Receives what the engine posts to its main window, so the notification can be checked
    // without a real window.
    platform::MessageReceiver window;
    e->mainWindow = window.Id();
    SourceEventSet& set = *e->EventSet();
    ASSERT_EQ(set.AddZoneSequence(), 0);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(AddEvent(), k);
        KST_TrackEvent& ev = *e->GetEvent(k);
        ev.target = kTargetZoneSequence;
        ev.index = 0;
        // All three events start in the middle of an attempt at sequence 0. Of the 5.0 total time,
        // 2.0 belongs to that attempt, and of the total length of 50.0, 20.0 does.
        ev.compute.inProgress = 1;
        ev.compute.currentStep = 1;
        ev.state.episodeTime = 2.0;
        ev.state.cumulativeTime = 5.0;
        ev.state.episodeLength = 20.0;
        ev.state.cumulativeLength = 50.0;
    }
    e->GetEvent(1)->state.active = 1; // an attempt that completed stays
    // No attempt is pending for this event, so its totals must stay too.
    e->GetEvent(2)->compute.inProgress = 0;

    e->CancelPendingSequenceEvents();
    const KST_TrackEvent& taken = *e->GetEvent(0);
    // The attempt's share is subtracted from the totals, 5.0 - 2.0 = 3.0 and 50.0 - 20.0 = 30.0,
    // before the episode time is cleared. In the opposite order there would be nothing left to
    // subtract.
    EXPECT_DOUBLE_EQ(taken.state.cumulativeTime, 3.0);
    EXPECT_DOUBLE_EQ(taken.state.episodeTime, 0.0);
    EXPECT_DOUBLE_EQ(taken.state.cumulativeLength, 30.0);
    EXPECT_EQ(taken.compute.inProgress, 0);
    EXPECT_EQ(taken.compute.currentStep, -1);
    EXPECT_DOUBLE_EQ(e->GetEvent(1)->state.cumulativeTime, 5.0);
    EXPECT_DOUBLE_EQ(e->GetEvent(2)->state.cumulativeTime, 5.0);

    std::vector<platform::PostedMessage> got;
    window.Pump([&](const platform::PostedMessage& m) { got.push_back(m); });
    // The call posts a single message although the source has three events on the sequence.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, platform::kWmUser + 7);
    EXPECT_EQ(got[0].wParam, 0u);
    EXPECT_EQ(got[0].lParam, 0);
}

// The connection lists live with the LED and marker trackers; ids are looked up, not positions.
// Removing zone 0 moves the later zones down: the zone events and heading events follow them, the
// events whose index names a sequence or a fibre keep theirs.
TEST_F(EventMaintenanceTest, RemovingAZoneRenumbersOnlyWhatNamesAZone)
{
    // An event's index and heading zone before the shift, and the two values expected after it.
    struct Case {
        int32_t target;
        int32_t index, headingZone;
        int32_t indexAfter, headingZoneAfter;
    };
    const Case cases[] = {
        {kTargetZone, 2, -1, 1, -1},
        {kTargetZoneSequence, 2, -1, 2, -1},
        {kTargetPhotometry, 2, -1, 2, -1},
        {kTargetHeadingToZone, -1, 3, -1, 2},
    };
    for (const Case& c : cases) {
        const int i = AddEvent();
        KST_TrackEvent& ev = *e->EventSet()->GetEvent(i);
        ev.target = c.target;
        ev.index = c.index;
        // The LED heading and the marker heading each hold a zone of their own, so both get the
        // same value and both must be shifted.
        ev.ledHeading.zone = ev.markerHeading.zone = c.headingZone;
    }
    // With zone 0 gone, the zone index 2 becomes 1 and the heading zone 3 becomes 2. An unset -1
    // must not move, and a 2 that names a sequence or a fibre remains 2.
    e->ShiftEventZoneIndexes(0);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const KST_TrackEvent& ev = *e->EventSet()->GetEvent(static_cast<int>(k));
        EXPECT_EQ(ev.index, cases[k].indexAfter) << "target " << cases[k].target;
        EXPECT_EQ(ev.ledHeading.zone, cases[k].headingZoneAfter) << "target " << cases[k].target;
        EXPECT_EQ(ev.markerHeading.zone, cases[k].headingZoneAfter) << "target " << cases[k].target;
    }
}

TEST(EventConnectionLookupTest, ConnectionIndexById)
{
    test::StandInWorld world;
    KstTrackerFactory trackers;
    // The factory is registered before the slot is created, since the engine's trackers come from
    // it.
    Services().trackers = &trackers;
    SourceCount = 1;
    CreateSourceSlot(0, 0, 0, 64, 48);
    SourceEngine* e = EngineOf(0);
    // The cast gives null if the engine holds another kind of tracker, and the assertions below
    // then stop the test before the pointers are used.
    auto* leds = dynamic_cast<LedTrackerStage*>(e->Tracker(kTrackLEDs));
    auto* markers = dynamic_cast<MarkerTrackerStage*>(e->Tracker(kTrackMarkers));
    ASSERT_NE(leds, nullptr);
    ASSERT_NE(markers, nullptr);
    for (int k = 0; k < 3; ++k) {
        leds->Connections().AddConnection();
        markers->Connections().AddConnection();
    }
    // New connections have ids equal to their positions. Giving id 7 to position 1 in one list and
    // position 2 in the other shows that each lookup searches its own list by id.
    leds->Connections().SetId(1, 7);
    markers->Connections().SetId(2, 7);
    EXPECT_EQ(e->FindLEDConnectionIndex(7), 1);
    EXPECT_EQ(e->FindMarkerConnectionIndex(7), 2);
    EXPECT_EQ(e->FindLEDConnectionIndex(2), 2);
    EXPECT_EQ(e->FindMarkerConnectionIndex(1), 1);
    EXPECT_EQ(e->FindLEDConnectionIndex(5), -1);
    // The factory is a local that is destroyed before the world, so the slots are removed while it
    // still exists.
    DestroyAllSourceSlots();
}

} // namespace
} // namespace kst
