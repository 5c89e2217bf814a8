#include "platform/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kst::platform {

namespace {
struct SharedState {
    std::mutex mutex;
};
// Never destroyed: a thread that still sets or waits on an event while the process exits must not
// meet a destroyed condition variable.
SharedState& State() {
    static SharedState* s = new SharedState();
    return *s;
}
} // namespace

struct EventWaiter {
    std::condition_variable changed;
};

struct EventAccess {
    static bool& Signalled(Event& e) { return e.signalled_; }
    static std::vector<EventWaiter*>& Waiters(Event& e) { return e.waiters_; }
    static void Consume(Event& e) {
        if (!e.manualReset_) e.signalled_ = false;
    }
};

namespace {

// Listed with every event of a wait while it sleeps (the shared lock held to list and unlist).
class WaiterListing {
public:
    WaiterListing(std::span<Event* const> events, EventWaiter& waiter) : events_(events), waiter_(waiter) {
        for (Event* e : events_) EventAccess::Waiters(*e).push_back(&waiter_);
    }
    ~WaiterListing() {
        for (Event* e : events_) std::erase(EventAccess::Waiters(*e), &waiter_);
    }
    WaiterListing(const WaiterListing&) = delete;
    WaiterListing& operator=(const WaiterListing&) = delete;

private:
    std::span<Event* const> events_;
    EventWaiter& waiter_;
};

// Sleeps on the caller's own condition variable, woken by a Set of one of the events, until
// ready() gives an index other than kWaitTimeout, then calls consume(index) under the same lock.
template <typename Ready, typename Consume>
int WaitImpl(std::span<Event* const> events, uint32_t timeoutMs, Ready ready, Consume consume) {
    SharedState& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    int r = ready();
    if (r == kWaitTimeout && timeoutMs != 0) {
        EventWaiter self;
        const WaiterListing listed(events, self);
        if (timeoutMs == kInfinite) {
            while ((r = ready()) == kWaitTimeout) self.changed.wait(lock);
        } else {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while ((r = ready()) == kWaitTimeout) {
                if (self.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
                    r = ready();
                    break;
                }
            }
        }
    }
    if (r != kWaitTimeout) consume(r);
    return r;
}

} // namespace

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), signalled_(initiallySet) {}

void Event::Set() {
    // Woken under the lock: a waiter unlists itself (and its variable goes) only while holding it.
    std::lock_guard<std::mutex> lock(State().mutex);
    signalled_ = true;
    for (EventWaiter* w : waiters_) w->changed.notify_one();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(State().mutex);
    signalled_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(State().mutex);
    return signalled_;
}

bool Event::Wait(uint32_t timeoutMs) {
    Event* self = this;
    return WaitForAny(std::span<Event* const>(&self, 1), timeoutMs) == 0;
}

int WaitForAny(std::span<Event* const> events, uint32_t timeoutMs) {
    return WaitImpl(
        events, timeoutMs,
        [&] {
            for (size_t i = 0; i < events.size(); ++i)
                if (EventAccess::Signalled(*events[i])) return static_cast<int>(i);
            return kWaitTimeout;
        },
        [&](int i) { EventAccess::Consume(*events[static_cast<size_t>(i)]); });
}

int WaitForAll(std::span<Event* const> events, uint32_t timeoutMs) {
    return WaitImpl(
        events, timeoutMs,
        [&] {
            for (Event* e : events)
                if (!EventAccess::Signalled(*e)) return kWaitTimeout;
            return 0;
        },
        [&](int) {
            for (Event* e : events) EventAccess::Consume(*e);
        });
}

} // namespace kst::platform
