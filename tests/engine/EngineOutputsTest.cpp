#include <gtest/gtest.h>

#include "EngineStandIns.h"

namespace kst {
namespace {

class StandInEvent final : public EngineEventItem {
public:
    StandInEvent(test::Trace& t, int line, int type, bool active) : trace(t), line_(line), type_(type), active_(active) {}
    int OutputLine() const override { return line_; }
    int SignalType() const override { return type_; }
    bool IsActive() const override { return active_; }
    void SetActive(bool on) override { active_ = on; }
    void SetLastSwitchTime(double t) override { lastSwitch = t; }
    void ClearStatistics() override { trace.Add("ev.ClearStatistics"); }
    void ResetState() override { trace.Add("ev.ResetState"); }
    void ResetCompute() override { trace.Add("ev.ResetCompute"); }
    void ResizeZoneStates(int n) override { zones = n; }
    void ClearExpiredActive(int history) override { trace.Add("ev.ClearExpired" + std::to_string(history)); }
    void DropPending() override { trace.Add("ev.DropPending"); }
    double StartTime() const override { return start; }
    double start = 0.0;

    test::Trace& trace;
    int line_, type_;
    bool active_;
    double lastSwitch = 5.0;
    int zones = -1;
};

class EngineOutputsTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    SourceEngine* e0 = nullptr;
    SourceEngine* e1 = nullptr;

    void SetUp() override
    {
        SourceCount = 2;
        CreateSourceSlot(0, 0, 0, 32, 32);
        CreateSourceSlot(1, 0, 0, 32, 32);
        e0 = EngineOf(0);
        e1 = EngineOf(1);
        world.trace.Clear();
    }
    StandInEvent& AddEvent(SourceEngine* e, int line, int type, bool active)
    {
        e->Events().push_back(std::make_unique<StandInEvent>(world.trace, line, type, active));
        return static_cast<StandInEvent&>(*e->Events().back());
    }
    StandInEvent& AddCombination(SourceEngine* e, int line, int type)
    {
        e->Combinations().push_back(std::make_unique<StandInEvent>(world.trace, line, type, false));
        return static_cast<StandInEvent&>(*e->Combinations().back());
    }
};

TEST_F(EngineOutputsTest, EventWithoutLineOnlyHasItsStateReset)
{
    AddEvent(e1, -1, 0, true);
    e1->ResetEventOutput(0);
    EXPECT_EQ(world.trace.calls, (std::vector<std::string>{"ev.ResetState", "ev.ResetCompute"}));
    e1->ResetEventOutput(5); // no such event
    EXPECT_EQ(world.trace.calls.size(), 2u);
}

TEST_F(EngineOutputsTest, LineHandlingFollowsTheDataOutputKind)
{
    AddEvent(e1, 3, 2, false);
    e1->ResetEventOutput(0);
    EXPECT_TRUE(world.trace.Has("out.Restore2_3"));
    e1->dataOutputKind = 5;
    world.trace.Clear();
    e1->ResetEventOutput(0);
    EXPECT_TRUE(world.trace.Has("out.Reset3"));
    AddCombination(e1, 4, 1);
    world.trace.Clear();
    e1->ResetCombinationOutput(0);
    EXPECT_EQ(world.trace.calls, (std::vector<std::string>{"out.Reset4", "out.Idle4", "ev.ResetState"}));
}

TEST_F(EngineOutputsTest, OnlySourceZeroIdlesTheGlobalOutputs)
{
    AddCombination(e1, 2, 0);
    e1->ResetAllEventOutputs();
    EXPECT_FALSE(world.trace.Has("out.SetAllIdle"));
    AddCombination(e0, 2, 0);
    e0->ResetAllEventOutputs();
    EXPECT_TRUE(world.trace.Has("out.SetAllIdle"));
    EXPECT_TRUE(world.trace.Has("out.Restore0_2"));
}

TEST_F(EngineOutputsTest, EndingEventsDrivesLinesByType)
{
    struct Case {
        int kind, type;
        bool active, lineActive, stored;
        int mode;
        std::string expected; // line call, "" none
        bool switchCleared;
    };
    const std::vector<Case> cases = {
        {1, 1, true, false, false, 1, "out.Active7", false}, // level type 1, stored off: driven active
        {1, 1, true, false, true, 1, "", false},
        {1, 2, true, false, true, 1, "out.Idle7", false},    // level type 2, stored on: idle
        {1, 0, true, true, false, 1, "out.Idle7", true},     // a running pulse ends
        {1, 0, false, true, false, 1, "out.Idle7", true},    // inactive pulse still ends
        {5, 0, true, false, false, 1, "", false},            // kind 5: an idle line stays untouched
        {5, 1, true, false, false, 0, "out.Idle7", false},   // active-low, stored off
        {5, 1, true, false, true, 0, "", false},
        {5, 2, true, false, true, 1, "out.Idle7", false},    // active-high, stored on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.type) + (c.active ? " active" : ""));
        e1->Events().clear();
        e1->dataOutputKind = c.kind;
        StandInEvent& ev = AddEvent(e1, 7, c.type, c.active);
        world.active[7] = c.lineActive;
        world.stored[7] = c.stored;
        world.mode[7] = c.mode;
        world.trace.Clear();
        e1->EndAllEvents();
        EXPECT_FALSE(ev.IsActive());
        const bool anyLine = world.trace.Has("out.Active7") || world.trace.Has("out.Idle7");
        if (c.expected.empty()) {
            EXPECT_FALSE(anyLine);
        } else {
            EXPECT_TRUE(world.trace.Has(c.expected));
        }
        EXPECT_EQ(ev.lastSwitch == -1.0, c.switchCleared);
        EXPECT_TRUE(world.trace.Has("ev.ClearStatistics"));
        EXPECT_TRUE(world.trace.Has("ev.ResetCompute"));
    }
    // Ending one event on loss keeps its compute member.
    e1->Events().clear();
    StandInEvent& ev = AddEvent(e1, -1, 0, true);
    world.trace.Clear();
    e1->EndEventOnLoss(ev);
    EXPECT_FALSE(world.trace.Has("ev.ResetCompute"));
    EXPECT_FALSE(ev.IsActive());
}

TEST_F(EngineOutputsTest, ExpiredEvents)
{
    platform::MessageReceiver main;
    e1->mainWindow = main.Id();
    StandInEvent& inactive = AddEvent(e1, -1, 0, false);
    e1->ExpireEvent(inactive, 3, 0);
    EXPECT_EQ(world.trace.IndexOf("ev.DropPending"), 0);
    EXPECT_TRUE(world.trace.Has("ev.ResetCompute"));
    std::vector<platform::PostedMessage> got;
    main.Pump([&](const platform::PostedMessage& m) { got.push_back(m); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, kMsgEventExpired);
    EXPECT_EQ(got[0].wParam, 3u);
    EXPECT_EQ(got[0].lParam, 1); // the source index
    StandInEvent& active = AddEvent(e1, -1, 0, true);
    world.trace.Clear();
    e1->ExpireEvent(active, 3, 4);
    EXPECT_FALSE(active.IsActive());
    EXPECT_TRUE(world.trace.Has("ev.ClearExpired4"));
    EXPECT_EQ(main.Pending(), 0u); // an active event expires silently
}

TEST_F(EngineOutputsTest, GlobalOutputWrappers)
{
    EXPECT_TRUE(AreDigitalOutputsAvailable());
    SetAllOutputsIdle();
    EXPECT_TRUE(world.trace.Has("out.SetAllIdle"));
    Services().outputs = nullptr;
    EXPECT_FALSE(AreDigitalOutputsAvailable());
    SetAllOutputsIdle();
    EXPECT_EQ(GetDigitalOutputsStatus(), 0);
}

TEST_F(EngineOutputsTest, ZoneStatesFollowTheArena)
{
    StandInEvent& ev = AddEvent(e1, -1, 0, false);
    SourceSlots[1]->ResetEventZoneStates();
    EXPECT_EQ(ev.zones, 0); // no arena
}

} // namespace
} // namespace kst
