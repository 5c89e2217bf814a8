/*
 * Holds the rules for starting and stopping a recording and keeps their derived values consistent.
 * The totals in seconds are copies of the hour, minute and second fields, and StopDurationReached
 * reads the total, so UpdateSeconds must run after those fields change. Event indexes follow the
 * input-event list through CheckInputEvents and InputEventDeleted, with -1 for none.
 */
#include "foundation/StartStopConditions.h"

#include <cstdio>

#include "foundation/MorvLog.h"

namespace kst {

void StartStopConditions::Init() { *this = StartStopConditions{}; }

void StartStopConditions::UpdateSeconds() {
    // In double: a large hour count must not overflow int.
    startDelayInSeconds = startDelayHours * 3600.0 + startDelayMinutes * 60.0 + startDelaySeconds;
    stopDurationInSeconds = stopDurationHours * 3600.0 + stopDurationMinutes * 60.0 + stopDurationSeconds;
}

// With count 3 the indexes 0 to 2 stay and 3 becomes -1; an index already at -1 is no change.
bool StartStopConditions::CheckInputEvents(int count) {
    bool changed = false;
    auto check = [&](int32_t& index, const char* which) {
        if (index != -1 && (index < 0 || index >= count)) {
            KST_LOG(0, "C421", "The %s input event %d of the start/stop conditions does not exist; it is cleared.",
                    which, index);
            index = -1;
            changed = true;
        }
    };
    check(startInputEvent, "start");
    check(stopInputEvent, "stop");
    return changed;
}

// Deleting event 2 turns index 4 into 3 and 2 into -1, while 1 stays.
void StartStopConditions::InputEventDeleted(int index) {
    auto shift = [&](int32_t& i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    shift(startInputEvent);
    shift(stopInputEvent);
}

// Reports the first problem only, start before stop, and tests just the fields that the selected
// mode uses.
std::string StartStopConditions::Validate() const {
    if (startMode == 1 && startDelayHours == 0 && startDelayMinutes == 0 && startDelaySeconds == 0)
        return "Start recording after 00:00:00 is selected. Please set a valid time.";
    if (stopMode == 1 && stopDurationHours == 0 && stopDurationMinutes == 0 && stopDurationSeconds == 0)
        return "Stop recording after 00:00:00 is selected. Please set a valid time.";
    if (startMode == 2 && startInputEvent < 0)
        return "Start recording at input event selected. Please set a valid input event.";
    if (stopMode == 2 && stopInputEvent < 0)
        return "Stop recording at input event selected. Please set a valid input event.";
    return {};
}

// Negative input counts as 0; 3661 gives "01:01:01" and 360000 gives "100:00:00".
std::string StartStopConditions::FormatHMS(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    auto part = [](int64_t v) {
        char buf[24];
        std::snprintf(buf, sizeof buf, v < 10 ? "0%lld" : "%lld", static_cast<long long>(v));
        return std::string(buf);
    };
    return part(seconds / 3600) + ":" + part((seconds % 3600) / 60) + ":" + part(seconds % 60);
}

StartStopConditions& GlobalStartStopConditions() {
    static StartStopConditions conditions;
    return conditions;
}

} // namespace kst
