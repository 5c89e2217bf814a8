#pragma once
#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "platform/PeriodicTimer.h"
#include "platform/RecursiveLock.h"

namespace kst {

class CMediaTimer;

// Told of every tick of a media timer, on the timer's own thread.
class CMediaTimerListener {
public:
    virtual ~CMediaTimerListener() = default;
    virtual void OnTick(CMediaTimer& timer) = 0;
};

// The period range the timer device accepts, in milliseconds.
struct MediaTimerCaps {
    uint32_t minPeriod = 1;
    uint32_t maxPeriod = 1000000;
};

// A periodic timer that calls its listeners, in the order they were added, on its own thread.
// The list lock is held while the listeners run, so AddListener waits for a tick in progress.
// The tick itself is public: tests drive the timer by calling it instead of waiting for the thread.
class CMediaTimer {
public:
    explicit CMediaTimer(const platform::Clock& clock = platform::SystemClock());
    virtual ~CMediaTimer();
    CMediaTimer(const CMediaTimer&) = delete;
    CMediaTimer& operator=(const CMediaTimer&) = delete;

    static void GetDevCaps(MediaTimerCaps& caps);
    void SetDelay(uint32_t ms)
    {
        delay_ = ms;
        exactPeriodMs_ = 0.0;
    }
    // The delay, and a period of exactly ms milliseconds for the ticks themselves: the delay is
    // ms rounded down, as the elapsed time counts it, while the ticks keep the exact pace.
    void SetExactPeriod(double ms);
    void SetResolution(uint32_t ms) { resolution_ = ms; }
    uint32_t Delay() const { return delay_; }
    uint32_t Resolution() const { return resolution_; }

    // A listener already in the list is not added again.
    void AddListener(CMediaTimerListener* listener);
    // True when the timer runs; false when it could not be started (a delay of 0).
    bool Start();
    void Stop();
    bool IsRunning() const { return timer_.IsRunning(); }
    // The period the ticks of the last Start keep, in nanoseconds.
    int64_t TickPeriodNs() const { return timer_.Period().count(); }

    // One tick: elapsed time += delay, tick count + 1, then every listener.
    void OnTick();
    int ElapsedMs() const;
    int TickCount() const;
    // Clock seconds at the last tick (0 before the first).
    double LastTickSeconds() const;

private:
    const platform::Clock& clock_;
    uint32_t delay_ = 0;
    double exactPeriodMs_ = 0.0;
    uint32_t resolution_ = 0;
    mutable platform::RecursiveLock lock_; // the listener list and the counters
    std::vector<CMediaTimerListener*> listeners_;
    int elapsedMs_ = 0;
    int tickCount_ = 0;
    double lastTick_ = 0.0;
    platform::PeriodicTimer timer_; // last: stopped before the members above go
};

} // namespace kst
