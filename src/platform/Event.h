#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kst::platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
// Result of a multi-object wait that ran out of time.
constexpr int kWaitTimeout = -1;

// An event object: auto-reset events release one waiter per Set and reset themselves;
// manual-reset events stay signalled until Reset and release every waiter.
// All events share one state lock, so a wait over several events sees a consistent picture and
// never loses a wake-up between checking and sleeping. Each waiting thread sleeps on a condition
// variable of its own, listed with the events it waits on, and a Set wakes only those: with one
// variable for all, every Set woke every waiting thread of the process (per frame and source the
// frame threads, the results thread and the calibration workers), which cost more than the frames'
// own work once several sources played.
struct EventWaiter;

class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    ~Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was signalled within timeoutMs (kInfinite waits for ever). An auto-reset
    // event is consumed by the successful wait.
    bool Wait(uint32_t timeoutMs = kInfinite);
    bool IsSet() const;
    bool IsManualReset() const { return manualReset_; }

private:
    friend struct EventAccess;
    const bool manualReset_;
    bool signalled_; // guarded by the shared state lock
    std::vector<EventWaiter*> waiters_; // the threads waiting on this event; the shared lock too
};

// Waits until any of the events is signalled; returns its index (the lowest signalled one),
// or kWaitTimeout. Consumes only the event it returns, when that one is auto-reset.
int WaitForAny(std::span<Event* const> events, uint32_t timeoutMs = kInfinite);
// Waits until all events are signalled at the same time; returns 0, or kWaitTimeout. The auto-reset
// events are consumed together, and only when all are signalled.
int WaitForAll(std::span<Event* const> events, uint32_t timeoutMs = kInfinite);

} // namespace kst::platform
