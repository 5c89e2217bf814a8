// Per-frame cost of the event evaluation: 100 tracking events and 20 combinations on one source.
#include <benchmark/benchmark.h>

#include <memory>

#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/CombinationEvaluator.h"
#include "events/EventEvaluator.h"
#include "events/KST_EventGlobal.h"
#include "events/SourceEventSet.h"

namespace {

using namespace kst;

// Evaluates 100 tracking events and 20 combinations for one moving animal, frame after frame. This
// class supplies the zones by arithmetic from the zone number: zone 7 lies in column 2, row 1, so
// it starts at (200, 100) and covers 200 to 239 by 100 to 139, with its far edges excluded. The
// benchmark fills the event set once; its loop then only moves two LEDs, advances the time and
// runs both evaluations.
class GridZones : public EventZoneQuery {
public:
    // 20 zones of 40 x 40 pixels in a 5 x 4 grid.
    int GetZoneCount() const override { return 20; }
    bool IsPointInZone(int z, int x, int y) const override {
        const int x0 = (z % 5) * 100, y0 = (z / 5) * 100;
        return x >= x0 && x < x0 + 40 && y >= y0 && y < y0 + 40;
    }
    int GetZoneKind(int) const override { return 4; }
    int GetDynamicZoneLed(int) const override { return -1; }
    int GetDynamicZoneMarker(int) const override { return -1; }
    int GetZoneTimeThreshold(int) const override { return 5; }
    int GetOutlineContourCount(int) const override { return 1; }
    int GetOutlineVertexCount(int, int) const override { return 4; }
    // Corners go round the square from the same origin as in IsPointInZone: (0, 0), (40, 0), (40,
    // 40), (0, 40) for v = 0 to 3.
    EventVertex GetOutlineVertex(int z, int, int v) const override {
        const double x0 = (z % 5) * 100, y0 = (z / 5) * 100;
        return {x0 + ((v == 1 || v == 2) ? 40 : 0), y0 + (v >= 2 ? 40 : 0)};
    }
};

void BM_EvaluateEventsAndCombinations(benchmark::State& state) {
    platform::RecursiveLock lock;
    DigitalOutputs outputs;
    outputs.Attach(std::make_unique<SimulatedLineDriver>());
    SourceEventSet set(0, lock, outputs);
    GridZones zones;
    KST_EventGlobal global;
    set.UpdateEventsZoneCount(zones.GetZoneCount());
    for (int s = 0; s < 5; ++s) {
        const int q = set.AddZoneSequence();
        for (int k = 0; k < 3; ++k) {
            set.AddSequenceStep(q);
            // AddSequenceStep must come first, as it makes the element written here. Sequence 0
            // visits zones 0, 3, 6 and sequence 4 visits 4, 7, 10.
            set.GetSequence(q)->steps[static_cast<size_t>(k)] = (s + k * 3) % 20;
        }
    }
    for (int i = 0; i < 100; ++i) {
        KST_TrackEvent& e = *set.GetEvent(set.AddTrackingEvent());
        e.activeLed = 0;
        e.timeThreshold = 3;
        // Gives 20 events of each of the five kinds. As i moves in steps of five within a kind,
        // the zone events use zones 0, 5, 10, 15, the heading events 3, 8, 13, 18, and the
        // sequence events all use sequence 4.
        switch (i % 5) {
        case 0: e.target = kTargetZone; e.index = i % 20; break;
        case 1: e.target = kTargetSpeed; e.condition = kConditionAbove; e.threshold = 50; break;
        case 2: e.target = kTargetHeadDirection; e.vectorLed1 = 1; e.vectorLed2 = 0; e.angleTolerance = 0.5; break;
        case 3: e.target = kTargetHeadingToZone; e.ledHeading = {1, -1, -1, 0, 1, i % 20, 0.0f}; break;
        default: e.target = kTargetZoneSequence; e.index = i % 5; break;
        }
        // Only the first twelve events drive an output line, each its own.
        if (i < 12) set.AssignEventOutputLine(i, i, kKindTrackingEvent);
    }
    for (int c = 0; c < 20; ++c) {
        KST_EventComb& comb = *set.GetCombination(set.AddSourceEventComb());
        comb.operation = c % 4;
        // The first ten combinations join two events, the next ten a combination made earlier and
        // an event: c = 12 takes combination 2 and event 37. The cast gives both branches the
        // common base type that the conditional needs.
        comb.operand1 = c < 10 ? static_cast<KST_TrackEventBasic*>(set.GetEvent(c * 3)) : set.GetCombination(c - 10);
        comb.operand2 = set.GetEvent(c * 3 + 1);
    }
    EventFrameObjects objects;
    for (auto& led : objects.leds) led.inUse = true;
    EventFrameContext ctx;
    ctx.frameRate = 30;
    ctx.trackingMode = 2;
    ctx.dataOutputKind = 5;
    ctx.objects = &objects;
    ctx.zones = &zones;
    ctx.outputs = &outputs;
    ctx.global = &global;
    int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        // The step of 7 shares no factor with 480, so x takes every value from 1 to 480 before
        // repeating, while y stays within 1 to 380. Frame 1 is at (8, 4). The path crosses zones
        // and the gaps between them.
        const float x = static_cast<float>((frame * 7) % 480 + 1);
        const float y = static_cast<float>((frame * 3) % 380 + 1);
        objects.leds[0] = {true, true, x, y, static_cast<double>(frame % 120)};
        objects.leds[1] = {true, true, x + 5, y + 3, 0};
        ctx.frameTime = static_cast<double>(frame) / ctx.frameRate;
        // Events go first, because the combinations use them as operands and should see the
        // results of the same frame.
        EvaluateTrackingEvents(set, ctx);
        EvaluateSourceCombinations(set, ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateEventsAndCombinations);

} // namespace
