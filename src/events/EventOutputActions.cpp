/*
 * Drives the digital output line of an event record through its start, its end and the loss of its
 * object. Signal type 0 gives a timed pulse, types 1 and 2 hold a level while the record is
 * active. The record's pulseTimer carries the pulse from call to call: negative at rest, otherwise
 * the seconds elapsed, so the countdown must keep being called after the start.
 */
#include "events/EventOutputActions.h"

#include "equipment/DigitalOutputs.h"

namespace kst {

namespace {
bool IsLevelType(int signalType) { return signalType == 1 || signalType == 2; }
} // namespace

void RunPulseCountdown(KST_TrackEventBasic& r, DigitalOutputs& outputs, double dt) {
    if (r.signalType != 0 || r.outputLine < 0 || !outputs.IsLineActive(r.outputLine)) return;
    // Tested before adding dt: with duration 0.1 and dt 0.04 the timer reaches 0.12 on the third
    // call and the line drops on the fourth.
    if (r.pulseTimer >= r.pulseDuration) {
        outputs.SetLineIdle(r.outputLine);
        r.pulseTimer = -1.0;
    } else {
        r.pulseTimer += dt;
    }
}

void StartRecordOutput(KST_TrackEventBasic& r, DigitalOutputs& outputs, bool levels) {
    if (r.outputLine < 0) return;
    if (r.signalType == 0) {
        // A pulse already running is not restarted.
        if (r.pulseTimer < 0.0) {
            outputs.SetLineActive(r.outputLine);
            r.pulseTimer = 0.0;
        }
    } else if (levels && IsLevelType(r.signalType) && !outputs.IsLineActive(r.outputLine)) {
        outputs.SetLineActive(r.outputLine);
    }
}

void StopRecordOutput(KST_TrackEventBasic& r, DigitalOutputs& outputs, double dt) {
    if (r.outputLine < 0) return;
    if (r.signalType == 0) {
        RunPulseCountdown(r, outputs, dt);
    } else if (IsLevelType(r.signalType) && outputs.IsLineActive(r.outputLine)) {
        outputs.SetLineIdle(r.outputLine);
    }
}

// The first call after activity keeps lostTime; a further call clears it.
void DeactivateRecord(KST_TrackEventBasic& r, DigitalOutputs& outputs, double dt) {
    KST_TrackEventComputeBasic& s = r.state;
    if (s.active) {
        s.active = 0;
        StopRecordOutput(r, outputs, dt);
        s.conditionTime = 0.0;
        s.conditionLength = 0.0;
    } else {
        if (s.conditionTime > 0.0) {
            s.conditionTime = 0.0;
            s.conditionLength = 0.0;
        }
        // A running pulse counts on; a level stays at rest.
        StopRecordOutput(r, outputs, dt);
        s.lostTime = 0.0;
    }
}

void EndRecordOnLoss(KST_TrackEventBasic& r, DigitalOutputs& outputs) {
    KST_TrackEventComputeBasic& s = r.state;
    // Read before the reset, since a level is dropped only if this record was active, whereas a
    // pulse is cut short either way.
    const bool wasActive = s.active;
    s.active = 0;
    if (r.outputLine >= 0 && outputs.IsLineActive(r.outputLine)) {
        if (r.signalType == 0) {
            outputs.SetLineIdle(r.outputLine);
            r.pulseTimer = -1.0;
        } else if (wasActive && IsLevelType(r.signalType)) {
            outputs.SetLineIdle(r.outputLine);
        }
    }
    s.conditionTime = 0.0;
    s.conditionLength = 0.0;
    s.lostTime = 0.0;
}

} // namespace kst
