#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace kst {

// What the event evaluation reads of one frame of a source. The engine fills it from its tracked
// objects after the tracker has run; the events never see the engine's own records.

// One tracked point: an LED, a colour marker, the whole body or the averaged centre of gravity.
struct EventTrackedPoint {
    bool inUse = false;  // the tracker follows this object
    bool found = false;  // found in this frame
    float x = -1.0f;     // frame pixels
    float y = -1.0f;
    double speed = -1.0; // pixels per second, negative when unknown
    uint32_t colour = 0; // the object's track colour, red | green << 8 | blue << 16
};

// A connection between two objects (indexes into the LEDs or the markers, -1 none).
struct EventConnection {
    int32_t first = -1;
    int32_t second = -1;
};

struct EventFrameObjects {
    static constexpr int kLedCount = 3;
    static constexpr int kMarkerCount = 12;

    EventTrackedPoint body;     // object-contour mode
    EventTrackedPoint averaged; // averaged centre of gravity of the active objects
    std::array<EventTrackedPoint, kLedCount> leds{};
    std::array<EventTrackedPoint, kMarkerCount> markers{};
    std::vector<EventConnection> ledConnections;
    std::vector<EventConnection> markerConnections;
};

struct EventVertex {
    double x = 0.0;
    double y = 0.0;
};

// The zones of a source's arena as the events ask about them; the arena implements it. Zone
// indexes are positions in the arena's zone list. Every call with an index outside
// 0..GetZoneCount()-1 answers false, 0 or -1.
class EventZoneQuery {
public:
    virtual ~EventZoneQuery() = default;
    virtual int GetZoneCount() const = 0;
    // Point-in-zone on integer pixels; a point in a hole is outside.
    virtual bool IsPointInZone(int zone, int x, int y) const = 0;
    // 4 static zone, 5 dynamic zone, 6 arena.
    virtual int GetZoneKind(int zone) const = 0;
    // The LED and the colour marker a dynamic zone follows (-1 none).
    virtual int GetDynamicZoneLed(int zone) const = 0;
    virtual int GetDynamicZoneMarker(int zone) const = 0;
    // Dwell in frames that zone-sequence events need in the zone.
    virtual int GetZoneTimeThreshold(int zone) const = 0;
    // The outline as contours of vertices.
    virtual int GetOutlineContourCount(int zone) const = 0;
    virtual int GetOutlineVertexCount(int zone, int contour) const = 0;
    virtual EventVertex GetOutlineVertex(int zone, int contour, int vertex) const = 0;
};

// The photometry fibres of a source.
class EventPhotometryQuery {
public:
    virtual ~EventPhotometryQuery() = default;
    virtual int GetFiberCount() const = 0;
    // The fibre's current (F - F0)/F0 value; false while it has none.
    virtual bool GetFiberValue(int fiber, double& value) const = 0;
};

} // namespace kst
