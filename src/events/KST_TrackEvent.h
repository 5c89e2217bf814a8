#pragma once
#include <cstdint>
#include <vector>

#include "events/KST_TrackEventBasic.h"

namespace kst {

// Targets (event types) of a tracking event.
enum EventTarget : int32_t {
    kTargetZone = 0,
    kTargetZoneSequence = 1,
    kTargetSpeed = 2,
    kTargetHeadDirection = 3,
    kTargetConnectionAngle = 4,
    kTargetHeadingToZone = 5,
    kTargetPhotometry = 6,
};

// Conditions: zone events 0 present / 1 absent; value events 2 less than / 3 higher than.
enum EventCondition : int32_t {
    kConditionInZone = 0,
    kConditionOutsideZone = 1,
    kConditionBelow = 2,
    kConditionAbove = 3,
};

// Head points of the heading-to-zone test, once for LEDs and once for colour markers.
struct EventHeadingTest {
    int32_t type = 0; // 0 "Left/Right", 1 "Neck/Nose"
    int32_t left = -1;
    int32_t right = -1;
    int32_t nose = -1;
    int32_t neck = -1;
    int32_t zone = -1;
    float correctionDegrees = 0.0f;
};

class KST_TrackEventMain : public KST_TrackEventBasic {
public:
    KST_TrackEventMain() : KST_TrackEventBasic(kKindTrackingEvent) {}

    int32_t condition = kConditionInZone;
    int32_t target = kTargetZone;
    int32_t useAvCG = 0;
    int32_t activeLed = -1;
    int32_t activeMarker = -1;
    int32_t reserved = 0;
    // One value per target: the index (zone, sequence, fibre) of targets 0, 1 and 6, the threshold
    // (pixels per second, radians) of the others. Kept apart so neither reads the other's bytes.
    int32_t index = -1;
    double threshold = 0.0;
    double currentValue = 0.0;
    int32_t ledConnection1 = -1;
    int32_t ledConnection2 = -1;
    int32_t markerConnection1 = -1;
    int32_t markerConnection2 = -1;
    double thresholdInUnits = 0.0;
    double angleTolerance = 0.0;
    int32_t vectorLed1 = -1;
    int32_t vectorLed2 = -1;
    int32_t vectorMarker1 = -1;
    int32_t vectorMarker2 = -1;
    EventHeadingTest ledHeading;
    EventHeadingTest markerHeading;
    double unusedScale = 1.0;
    int32_t timeThreshold = 10; // frames
    double photometryThreshold = 0.01;
    int32_t reservedTail = 0;
};

// Progress of a zone-sequence event through its sequence.
struct KST_TrackEventCompute {
    static constexpr int32_t kMaxZones = 1000;

    int32_t currentStep = -1;
    int32_t inProgress = 0;
    std::vector<uint8_t> zoneReached;
    std::vector<double> zoneTimes;
    int32_t zoneCount = 0;

    void Reset();
    // Zero-filled arrays for n zones (n limited to 0..kMaxZones).
    void SetZoneCount(int32_t n);
};

class KST_TrackEvent : public KST_TrackEventMain {
public:
    void ResetCompute() { compute.Reset(); }
    void SetZoneCount(int32_t n) { compute.SetZoneCount(n); }
    void ResizeZoneStates(int32_t n) { compute.SetZoneCount(n); }

    KST_TrackEventCompute compute;
};

// Shadow event of a zone or sequence for the analysis; the frame step never evaluates it.
class KST_TrackEventAnal : public KST_TrackEventMain {
public:
    void ResetCompute() { compute.Reset(); }
    void SetZoneCount(int32_t n) { compute.SetZoneCount(n); }

    KST_TrackEventCompute compute;
};

} // namespace kst
