/*
 * Runs one source's events frame by frame on made-up zones, fibre values and LED positions, with
 * simulated output lines. SetZones and Add prepare the source; Frame then places the animal, sets
 * the time and evaluates the events. Results are read from the event records, from the line
 * history in sim and from Messages.
 */
#pragma once
#include <memory>
#include <vector>

#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/EventEvaluator.h"
#include "events/EventInputs.h"
#include "events/KST_EventGlobal.h"
#include "events/SourceEventSet.h"
#include "platform/PostedMessages.h"

namespace kst::test {

// Axis-aligned rectangular zones [x0, x1) x [y0, y1).
class RectZones : public EventZoneQuery {
public:
    // Filled by position in braces, so the order of the members is part of the interface: a fifth
    // value is the dwell.
    struct Zone {
        int x0, y0, x1, y1;
        // In frames, not seconds.
        int dwell = 10;
        int kind = 4;
        int led = -1;
        int marker = -1;
    };
    std::vector<Zone> zones;

    int GetZoneCount() const override { return static_cast<int>(zones.size()); }
    // A zone number out of range counts as outside. The right and bottom edges are excluded, so x
    // = 200 is not in a zone from 100 to 200, and zones that touch share no point.
    bool IsPointInZone(int z, int x, int y) const override {
        if (z < 0 || z >= GetZoneCount()) return false;
        const Zone& r = zones[static_cast<size_t>(z)];
        return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
    }
    int GetZoneKind(int z) const override { return Valid(z) ? zones[static_cast<size_t>(z)].kind : -1; }
    int GetDynamicZoneLed(int z) const override { return Valid(z) ? zones[static_cast<size_t>(z)].led : -1; }
    int GetDynamicZoneMarker(int z) const override { return Valid(z) ? zones[static_cast<size_t>(z)].marker : -1; }
    int GetZoneTimeThreshold(int z) const override { return Valid(z) ? zones[static_cast<size_t>(z)].dwell : 0; }
    int GetOutlineContourCount(int z) const override { return Valid(z) ? 1 : 0; }
    int GetOutlineVertexCount(int z, int) const override { return Valid(z) ? 4 : 0; }
    // The corners run round the rectangle from (x0, y0) by way of (x1, y0). z and v are used as
    // given, so callers must stay within the counts returned above.
    EventVertex GetOutlineVertex(int z, int, int v) const override {
        const Zone& r = zones[static_cast<size_t>(z)];
        const double xs[] = {double(r.x0), double(r.x1), double(r.x1), double(r.x0)};
        const double ys[] = {double(r.y0), double(r.y0), double(r.y1), double(r.y1)};
        return {xs[v], ys[v]};
    }

private:
    bool Valid(int z) const { return z >= 0 && z < GetZoneCount(); }
};

class Fibres : public EventPhotometryQuery {
public:
    std::vector<double> values; // NaN: no value
    int GetFiberCount() const override { return static_cast<int>(values.size()); }
    bool GetFiberValue(int f, double& v) const override {
        // NaN is the one value that differs from itself, so the last test finds it. v is left
        // untouched when the result is false.
        if (f < 0 || f >= GetFiberCount() || values[static_cast<size_t>(f)] != values[static_cast<size_t>(f)]) return false;
        v = values[static_cast<size_t>(f)];
        return true;
    }
};

// One source with simulated lines, driven frame by frame. LED tracking; LED 0 is the animal.
struct SourceHarness {
    // lock and outputs stand before set because set is built from them, and members are
    // constructed in this order and destroyed in reverse.
    platform::RecursiveLock lock;
    DigitalOutputs outputs;
    SimulatedLineDriver* sim = nullptr;
    SourceEventSet set{0, lock, outputs};
    KST_EventGlobal global;
    RectZones zones;
    Fibres fibres;
    EventFrameObjects objects;
    EventFrameContext ctx;
    platform::MessageReceiver window;

    explicit SourceHarness(int frameRate = 10) {
        auto d = std::make_unique<SimulatedLineDriver>();
        // Taken before the move, which leaves d empty. outputs then owns the driver, and sim
        // merely looks at it.
        sim = d.get();
        outputs.Attach(std::move(d));
        ctx.sourceKind = 0;
        ctx.frameRate = frameRate;
        ctx.trackingMode = 2;
        // The context points into this same object, so a harness must stay where it was built and
        // not be copied or moved.
        ctx.objects = &objects;
        ctx.zones = &zones;
        ctx.photometry = &fibres;
        ctx.outputs = &outputs;
        ctx.global = &global;
        ctx.notifyWindow = window.Id();
        for (auto& led : objects.leds) led.inUse = true;
    }

    KST_TrackEvent& Add() {
        const int i = set.AddTrackingEvent();
        return *set.GetEvent(i);
    }
    void SetZones(std::vector<RectZones::Zone> z) {
        zones.zones = std::move(z);
        // Comes after the zones are stored, since it sizes the per-zone times of the events from
        // the new count.
        set.UpdateEventsZoneCount(zones.GetZoneCount());
    }
    // Frame n at time n / frame rate; the animal (LED 0) at x, y when found.
    void Frame(int n, float x, float y, bool found = true, double speed = -1.0) {
        // Set before the evaluation, so that line changes are recorded under frame n.
        sim->SetFrame(n);
        ctx.frameTime = static_cast<double>(n) / ctx.frameRate;
        objects.leds[0].found = found;
        // A lost animal has position and speed -1, not its last known values.
        objects.leds[0].x = found ? x : -1.0f;
        objects.leds[0].y = found ? y : -1.0f;
        objects.leds[0].speed = found ? speed : -1.0;
        EvaluateTrackingEvents(set, ctx);
    }
    std::vector<platform::PostedMessage> Messages() {
        std::vector<platform::PostedMessage> out;
        window.Pump([&](const platform::PostedMessage& m) { out.push_back(m); });
        return out;
    }
};

} // namespace kst::test
