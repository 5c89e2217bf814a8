#pragma once
#include <cstdint>

namespace kst {

// When a recording starts and stops by itself.
struct StartStopConditions {
    int32_t startMode = 0; // 0 start immediately
    int32_t startDelayHours = 0;
    int32_t startDelayMinutes = 0;
    int32_t startDelaySeconds = 30;
    double startDelayInSeconds = 30.0;
    int32_t startInputEvent = -1; // -1 none
    int32_t stopMode = 0; // 0 stop on the Stop button
    int32_t stopDurationHours = 0;
    int32_t stopDurationMinutes = 1;
    int32_t stopDurationSeconds = 0;
    double stopDurationInSeconds = 60.0;
    int32_t stopInputEvent = -1;

    // The factory values above.
    void Init();
    // The two totals in seconds from their hours, minutes and seconds.
    void UpdateSeconds();
};

} // namespace kst
