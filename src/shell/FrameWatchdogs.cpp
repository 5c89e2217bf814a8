#include "shell/FrameWatchdogs.h"

#include <string>

#include "foundation/MorvLog.h"

namespace kst {

namespace {
bool NearMidnightHour(int hour) { return hour == 23 || hour == 0; }
bool NearMidnightMinute(int minute) { return minute == 59 || minute == 0; }
std::string DateText(int month, int day, int year)
{
    return std::to_string(month) + "." + std::to_string(day) + "." + std::to_string(year);
}
} // namespace

void FrameWatchdogs::LogStartDate()
{
    const platform::SystemTime t = clock_.LocalTime();
    day_ = t.day;
    month_ = t.month;
    year_ = t.year;
    KST_LOG(0, "C101", "Current date: %s", DateText(month_, day_, year_).c_str());
    hourFlag_ = NearMidnightHour(t.hour);
    minuteFlag_ = NearMidnightMinute(t.minute);
}

void FrameWatchdogs::OnHourTick()
{
    hourFlag_ = NearMidnightHour(clock_.LocalTime().hour);
    if (!hourFlag_) {
        minuteFlag_ = false;
    }
}

void FrameWatchdogs::OnMinuteTick()
{
    if (hourFlag_) {
        minuteFlag_ = NearMidnightMinute(clock_.LocalTime().minute);
    }
}

void FrameWatchdogs::CheckDateChange()
{
    if (!minuteFlag_) {
        return;
    }
    const platform::SystemTime t = clock_.LocalTime();
    if (t.day == day_ && t.month == month_ && t.year == year_) {
        return;
    }
    day_ = t.day;
    month_ = t.month;
    year_ = t.year;
    KST_LOG(0, "C102", "Date changed. Current date: %s", DateText(month_, day_, year_).c_str());
}

} // namespace kst
