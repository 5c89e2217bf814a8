#pragma once
#include <cstdint>

namespace kst::platform {

// The performance counter: 64-bit ticks of a steady clock and their frequency (ticks per second).
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();

// Local calendar time with milliseconds, field for field as the Windows SYSTEMTIME record.
struct SystemTime {
    int year = 0;
    int month = 0;     // 1..12
    int dayOfWeek = 0; // 0 Sunday
    int day = 0;       // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

SystemTime GetLocalTime();

// Time source that the code reads through, so tests can drive time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t Ticks() const = 0;     // steady ticks
    virtual uint64_t Frequency() const = 0; // ticks per second
    virtual SystemTime LocalTime() const = 0;
    double Seconds() const { return static_cast<double>(Ticks()) / static_cast<double>(Frequency()); }
};

// The clock of the running system.
Clock& SystemClock();

// A clock that moves only when told: for tests of pacing, time-outs and time stamps.
class SimulatedClock final : public Clock {
public:
    explicit SimulatedClock(uint64_t frequency = 1000000) : frequency_(frequency) {}
    uint64_t Ticks() const override { return ticks_; }
    uint64_t Frequency() const override { return frequency_; }
    SystemTime LocalTime() const override { return localTime_; }
    void Advance(uint64_t ticks) { ticks_ += ticks; }
    void SetTicks(uint64_t ticks) { ticks_ = ticks; }
    void SetLocalTime(const SystemTime& t) { localTime_ = t; }

private:
    uint64_t frequency_;
    uint64_t ticks_ = 0;
    SystemTime localTime_{};
};

} // namespace kst::platform
