#include <gtest/gtest.h>

#include "EngineStandIns.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/GlobalEvents.h"

namespace kst {
namespace {

// Two sources whose event sets drive simulated lines; line 7 (HTO2) is active high.
class EngineOutputsTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    // Declared before global, which is built on it, so it is destroyed after it.
    DigitalOutputs outputs;
    SimulatedLineDriver* sim = nullptr;
    std::unique_ptr<GlobalEvents> global;
    SourceEngine* e0 = nullptr;
    SourceEngine* e1 = nullptr;

    void SetUp() override
    {
        auto d = std::make_unique<SimulatedLineDriver>();
        // The driver is handed over on the next line; this pointer only looks at it and is valid
        // as long as outputs keeps it.
        sim = d.get();
        outputs.Attach(std::move(d));
        global = std::make_unique<GlobalEvents>(outputs);
        SourceCount = 2;
        CreateSourceSlot(0, 0, 0, 32, 32);
        CreateSourceSlot(1, 0, 0, 32, 32);
        e0 = EngineOf(0);
        e1 = EngineOf(1);
        for (SourceEngine* e : {e0, e1}) {
            e->CreateEventSet(outputs);
            global->RegisterSource(e->EventSet());
        }
    }
    void TearDown() override
    {
        for (SourceEngine* e : {e0, e1}) {
            global->UnregisterSource(e->EventSet());
        }
        test::ResetSourceTable();
    }
    // Tests hold this reference while they add more events, so they depend on existing events
    // staying where they are.
    KST_TrackEvent& AddEvent(SourceEngine* e, int line, int signalType)
    {
        const int i = e->EventSet()->AddTrackingEvent();
        e->EventSet()->AssignEventOutputLine(i, line, kKindTrackingEvent);
        KST_TrackEvent& ev = *e->GetEvent(i);
        ev.signalType = signalType;
        return ev;
    }
    // An occurrence under way with its line driven active.
    static void Occur(KST_TrackEvent& ev, DigitalOutputs& out)
    {
        ev.state.active = 1;
        ev.state.count = 3;
        ev.state.cumulativeTime = 2.5;
        if (ev.outputLine >= 0) {
            out.SetLineActive(ev.outputLine);
            // Signal type 0 is a pulse, given 0.2 still to run; -1.0 means that no pulse is
            // running. An event without a line keeps its timer as it was.
            ev.pulseTimer = ev.signalType == 0 ? 0.2 : -1.0;
        }
    }
};

TEST_F(EngineOutputsTest, ResetsPutTheEventSetsLinesToIdleAndClearTheirState)
{
    KST_TrackEvent& level = AddEvent(e1, 7, 2);
    KST_TrackEvent& pulse = AddEvent(e1, 8, 0);
    KST_TrackEvent& none = AddEvent(e1, -1, 1);
    for (KST_TrackEvent* ev : {&level, &pulse, &none}) {
        Occur(*ev, outputs);
    }
    ASSERT_TRUE(outputs.IsLineActive(7));
    e1->ResetEventOutput(0);
    EXPECT_FALSE(outputs.IsLineActive(7));
    EXPECT_EQ(level.state.count, 0);
    EXPECT_TRUE(outputs.IsLineActive(8)) << "only the named event is reset";
    e1->ResetEventOutput(5); // no such event: nothing happens
    e1->ResetAllEventOutputs();
    EXPECT_FALSE(outputs.IsLineActive(8));
    EXPECT_EQ(pulse.state.active, 0);
    EXPECT_EQ(none.state.count, 0) << "an event without a line only has its state reset";
}

TEST_F(EngineOutputsTest, OnlySourceZeroIdlesTheGlobalCombinationsLines)
{
    const int g = global->AddGlobalEventComb();
    global->SetGlobalCombOutputLine(false, g, 9);
    // The line is switched on directly with no occurrence behind it, so the two resets are the
    // only calls that can change it.
    outputs.SetLineActive(9);
    e1->ResetAllEventOutputs();
    EXPECT_TRUE(outputs.IsLineActive(9));
    e0->ResetAllEventOutputs();
    EXPECT_FALSE(outputs.IsLineActive(9));
    // The source's own combinations follow the same reset.
    const int c = e1->EventSet()->AddSourceEventComb();
    e1->AssignEventOutputLine(c, 10, kKindSourceComb);
    outputs.SetLineActive(10);
    e1->EventSet()->GetCombination(c)->state.active = 1;
    e1->ResetCombinationOutput(c);
    EXPECT_FALSE(outputs.IsLineActive(10));
    EXPECT_EQ(e1->EventSet()->GetCombination(c)->state.active, 0);
}

TEST_F(EngineOutputsTest, EndingEventsStopsOccurrencesButKeepsTheirTotals)
{
    KST_TrackEvent& level = AddEvent(e1, 7, 2);
    KST_TrackEvent& pulse = AddEvent(e1, 8, 0);
    Occur(level, outputs);
    Occur(pulse, outputs);
    // Sequence progress is set here because ending all events must drop it, whereas ending a
    // single event on loss, further down, must keep it.
    pulse.compute.inProgress = 1;
    e1->EndAllEvents();
    for (KST_TrackEvent* ev : {&level, &pulse}) {
        EXPECT_EQ(ev->state.active, 0);
        EXPECT_EQ(ev->state.count, 3) << "counts and cumulative values stay";
        EXPECT_FALSE(outputs.IsLineActive(ev->outputLine));
    }
    EXPECT_EQ(pulse.pulseTimer, -1.0) << "a running pulse ends at once";
    EXPECT_EQ(pulse.compute.inProgress, 0);
    // Ending one event on loss keeps its sequence progress.
    Occur(level, outputs);
    level.compute.inProgress = 1;
    e1->EndEventOnLoss(level);
    EXPECT_EQ(level.state.active, 0);
    EXPECT_FALSE(outputs.IsLineActive(7));
    EXPECT_EQ(level.compute.inProgress, 1);
}

TEST_F(EngineOutputsTest, ExpiredEvents)
{
    platform::MessageReceiver main;
    e1->mainWindow = main.Id();
    KST_TrackEvent& pending = AddEvent(e1, -1, 0);
    pending.state.conditionTime = 0.3;
    // The 3 comes back as wParam exactly as passed in. It is not looked up from the event, whose
    // own index is 0 here.
    e1->ExpireEvent(pending, 3);
    EXPECT_EQ(pending.state.conditionTime, 0.0) << "a condition under its threshold is dropped";
    std::vector<platform::PostedMessage> got;
    main.Pump([&](const platform::PostedMessage& m) { got.push_back(m); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, kMsgEventExpired);
    EXPECT_EQ(got[0].wParam, 3u);
    EXPECT_EQ(got[0].lParam, 1); // the source index
    KST_TrackEvent& active = AddEvent(e1, 7, 2);
    // This event is already active, so expiring it takes the other path: the occurrence is ended
    // and its line goes idle, and no message is posted.
    Occur(active, outputs);
    e1->ExpireEvent(active, 3);
    EXPECT_EQ(active.state.active, 0);
    EXPECT_EQ(active.state.cumulativeTime, 2.5) << "the occurrence keeps the time it had";
    EXPECT_FALSE(outputs.IsLineActive(7));
    EXPECT_EQ(main.Pending(), 0u); // an active event expires silently
}

TEST_F(EngineOutputsTest, ResettingAnInputEventMakesItsLineTaskAgain)
{
    const int i = global->AddInputEvent();
    ASSERT_TRUE(global->SetInputEventLine(i, 14));
    // Setting the line may already have created tasks, so the checks compare with this count: one
    // more after the reset, and none for an index without an event.
    const size_t before = sim->Tasks().size();
    e1->ResetInputEvent(i);
    EXPECT_EQ(sim->Tasks().size(), before + 1);
    e1->ResetInputEvent(i + 1); // none: nothing
    EXPECT_EQ(sim->Tasks().size(), before + 1);
}

TEST_F(EngineOutputsTest, GlobalOutputWrappers)
{
    EXPECT_TRUE(AreDigitalOutputsAvailable());
    SetAllOutputsIdle();
    EXPECT_TRUE(world.trace.Has("out.SetAllIdle"));
    // With no output service registered, the wrappers must cope with a null pointer: not
    // available, nothing to set idle, and status 0. The world's destructor resets the services, so
    // this does not reach the next test.
    Services().outputs = nullptr;
    EXPECT_FALSE(AreDigitalOutputsAvailable());
    SetAllOutputsIdle();
    EXPECT_EQ(GetDigitalOutputsStatus(), 0);
}

TEST_F(EngineOutputsTest, ZoneStatesFollowTheArena)
{
    KST_TrackEvent& ev = AddEvent(e1, -1, 0);
    // Four zones are set first so that the reset has something to remove; the count must follow
    // the arena, not the old value.
    ev.SetZoneCount(4);
    SourceSlots[1]->ResetEventZoneStates();
    EXPECT_EQ(ev.compute.zoneCount, 0); // no arena
}

} // namespace
} // namespace kst
