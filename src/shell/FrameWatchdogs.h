#pragma once
#include <cstdint>

#include "platform/Clock.h"

namespace kst {

// The main frame's once-a-second and near-midnight watches, on an injectable clock: the date is
// compared every second only around midnight (the hour flag from the hourly timer, the minute flag
// from the minute timer), so a date change is logged once, within a second.
class FrameWatchdogs {
public:
    explicit FrameWatchdogs(const platform::Clock& clock) : clock_(clock) {}

    // The start date and its log line; sets both near-midnight flags from the local time.
    void LogStartDate();
    // Timer 102 (hourly): the hour flag is the local hour 23 or 0; outside those hours both clear.
    void OnHourTick();
    // Timer 103 (every minute): while the hour flag is set, the minute flag is minute 59 or 0.
    void OnMinuteTick();
    // Timer 100: while the minute flag is set, a changed local date is stored and logged.
    void CheckDateChange();

    bool HourFlag() const { return hourFlag_; }
    bool MinuteFlag() const { return minuteFlag_; }

private:
    const platform::Clock& clock_;
    int day_ = 0, month_ = 0, year_ = 0;
    bool hourFlag_ = false;
    bool minuteFlag_ = false;
};

} // namespace kst
