#pragma once
#include <cstdint>
#include <string>

namespace kst {

// When a recording starts and stops by itself: at once, after a delay or at an input event; with
// the Stop button, after a duration or at an input event.
struct StartStopConditions {
    int32_t startMode = 0; // 0 at once, 1 after the delay, 2 at the start input event
    int32_t startDelayHours = 0;
    int32_t startDelayMinutes = 0;
    int32_t startDelaySeconds = 30;
    double startDelayInSeconds = 30.0;
    int32_t startInputEvent = -1; // index into the input-event list, -1 none
    int32_t stopMode = 0; // 0 on the Stop button, 1 after the duration, 2 at the stop input event
    int32_t stopDurationHours = 0;
    int32_t stopDurationMinutes = 1;
    int32_t stopDurationSeconds = 0;
    double stopDurationInSeconds = 60.0;
    int32_t stopInputEvent = -1;

    // The factory values above (Init for a new record, Reset for the global one).
    void Init();
    void Reset() { Init(); }
    // The two totals in seconds from their hours, minutes and seconds.
    void UpdateSeconds();

    // Input-event indexes that name no event of a list of 'count' become -1 (with a log entry);
    // true when something changed.
    bool CheckInputEvents(int count);
    // After an input event was deleted, later ones move down; the deleted one becomes -1.
    void InputEventDeleted(int index);

    // The text a dialog shows when the record cannot be accepted, empty when it can.
    std::string Validate() const;

    // With stop mode 1 the recording ends once it has lasted the stop duration.
    bool StopDurationReached(double recordedSeconds) const {
        return stopMode == 1 && stopDurationInSeconds > 0.0 && recordedSeconds >= stopDurationInSeconds;
    }

    // "HH:MM:SS" of whole seconds; hours above 99 keep all their digits.
    static std::string FormatHMS(int64_t seconds);
};

// The one record of the running program.
StartStopConditions& GlobalStartStopConditions();

} // namespace kst
