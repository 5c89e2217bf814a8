#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/EventEvaluator.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventGlobal.h"
#include "events/SourceEventSet.h"

namespace kst {
namespace {

class OneZone : public EventZoneQuery {
public:
    int GetZoneCount() const override { return 1; }
    bool IsPointInZone(int, int x, int) const override { return x < 100; }
    int GetZoneKind(int) const override { return 4; }
    int GetDynamicZoneLed(int) const override { return -1; }
    int GetDynamicZoneMarker(int) const override { return -1; }
    int GetZoneTimeThreshold(int) const override { return 1; }
    int GetOutlineContourCount(int) const override { return 0; }
    int GetOutlineVertexCount(int, int) const override { return 0; }
    EventVertex GetOutlineVertex(int, int, int) const override { return {}; }
};

// Source 1's frame thread switches its event while source 0's frame thread evaluates a global
// combination over it, another thread reads the published states and the interface thread adds
// and deletes global combinations under every engine lock.
TEST(GlobalCombinationConcurrencyTest, FrameThreadsReadersAndEdits) {
    DigitalOutputs outputs;
    outputs.Attach(std::make_unique<SimulatedLineDriver>());
    platform::RecursiveLock lock0, lock1;
    SourceEventSet s0(0, lock0, outputs), s1(1, lock1, outputs);
    GlobalEvents global(outputs);
    global.RegisterSource(&s0);
    global.RegisterSource(&s1);
    KST_EventGlobal settings;
    OneZone zone;
    s1.UpdateEventsZoneCount(1);
    KST_TrackEvent& e = *s1.GetEvent(s1.AddTrackingEvent());
    e.index = 0;
    e.activeLed = 0;
    e.timeThreshold = 1;
    KST_EventComb& notE = *global.GetCombination(global.AddGlobalEventComb());
    notE.operation = kCombNot;
    ASSERT_TRUE(global.SetCombOperand(notE, -1, 1, {0, 1, kKindTrackingEvent}));
    global.SetGlobalCombOutputLine(true, 0, 7);

    constexpr int kFrames = 2000;
    std::atomic<bool> stop{false};
    std::atomic<bool> source1Done{false};
    std::atomic<uint64_t> leaderEvaluations{0};
    std::thread source1([&] {
        EventFrameObjects objects;
        objects.leds[0].inUse = true;
        EventFrameContext ctx;
        ctx.frameRate = 100;
        ctx.trackingMode = 2;
        ctx.objects = &objects;
        ctx.zones = &zone;
        ctx.outputs = &outputs;
        ctx.global = &settings;
        ctx.sourceIndex = 1;
        for (int f = 1; f <= kFrames; ++f) {
            objects.leds[0] = {true, true, (f / 10) % 2 ? 50.f : 150.f, 50.f, 0.0};
            ctx.frameTime = f / 100.0;
            {
                platform::ScopedLock l(lock1);
                EvaluateTrackingEvents(s1, ctx);
            }
            // Halfway through each stay of the animal (ten frames), the event's state lasts until
            // the leader has begun and ended an evaluation over it: on a busy machine one thread may
            // otherwise run all its frames before the other starts, and the combination would never
            // see its operand change.
            if (f % 10 == 5) {
                const uint64_t seen = leaderEvaluations.load();
                while (leaderEvaluations.load() < seen + 2) {
                    std::this_thread::yield();
                }
            }
        }
        source1Done = true;
    });
    std::thread leader([&] {
        EventFrameContext ctx;
        ctx.outputs = &outputs;
        ctx.global = &settings;
        // Until source 1 has run all its frames, which wait for the leader's evaluations.
        for (int f = 1; f <= kFrames || !source1Done.load(); ++f) {
            ctx.frameTime = f / 100.0;
            {
                platform::ScopedLock l(lock0);
                global.EvaluateGlobalCombinations(ctx);
            }
            ++leaderEvaluations;
        }
    });
    std::thread reader([&] {
        while (!stop.load()) {
            for (const auto& s : global.GetGlobalCombSnapshot()) EXPECT_GE(s.count, 0);
        }
    });
    for (int k = 0; k < 200; ++k) {
        const int i = global.AddGlobalEventComb();
        global.DeleteGlobalEventComb(i);
    }
    source1.join();
    leader.join();
    stop = true;
    reader.join();
    EXPECT_GT(notE.state.count, 0);
    EXPECT_EQ(e.state.count, kFrames / 20);
    global.UnregisterSource(&s1);
    global.UnregisterSource(&s0);
}

} // namespace
} // namespace kst
