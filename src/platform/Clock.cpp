/*
 * Ticks come from the monotonic clock and calendar time from the real-time clock, so setting the
 * system time moves LocalTime but not Ticks.
 */
#include "platform/Clock.h"

#include <ctime>
#include <sys/time.h>

namespace kst::platform {

uint64_t PerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying; 2 s and 5 ns give 2000000005 ticks.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t PerformanceFrequency() { return 1000000000ull; }

SystemTime GetLocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    SystemTime t;
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.dayOfWeek = local.tm_wday;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    // Truncates, so the result stays within 0 to 999.
    t.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

namespace {
class RealClock final : public Clock {
public:
    uint64_t Ticks() const override { return PerformanceCounter(); }
    uint64_t Frequency() const override { return PerformanceFrequency(); }
    SystemTime LocalTime() const override { return GetLocalTime(); }
};
} // namespace

Clock& SystemClock() {
    static RealClock clock;
    return clock;
}

} // namespace kst::platform
