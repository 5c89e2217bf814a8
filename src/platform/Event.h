#pragma once
#include <cstdint>
#include <span>

namespace kst::platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
// Result of a multi-object wait that ran out of time.
constexpr int kWaitTimeout = -1;

// An event object: auto-reset events release one waiter per Set and reset themselves;
// manual-reset events stay signalled until Reset and release every waiter.
// All events share one state lock and one condition variable, so a wait over several events sees
// a consistent picture and never loses a wake-up between checking and sleeping. The program has a
// few dozen threads at most; waking them all on a Set costs less than it would to reason about
// per-event waiter lists.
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
};

// Waits until any of the events is signalled; returns its index (the lowest signalled one),
// or kWaitTimeout. Consumes only the event it returns, when that one is auto-reset.
int WaitForAny(std::span<Event* const> events, uint32_t timeoutMs = kInfinite);
// Waits until all events are signalled at the same time; returns 0, or kWaitTimeout. The auto-reset
// events are consumed together, and only when all are signalled.
int WaitForAll(std::span<Event* const> events, uint32_t timeoutMs = kInfinite);

} // namespace kst::platform
