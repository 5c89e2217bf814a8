#pragma once
#include <cstdint>
#include <functional>
#include <map>

#include "platform/Clock.h"

namespace kst {

// The main window's timers as the main frame sets them: an id with a period, firing on the
// user-interface thread until killed. The window installs one over its event loop; drivers
// without an event loop and the tests use ClockWindowTimers.
class WindowTimerHost {
public:
    virtual ~WindowTimerHost() = default;
    // Sets (or resets, with the new period) the timer of that id.
    virtual void SetTimer(int id, uint32_t periodMs) = 0;
    // A killed timer does not fire again, not even for a deadline that has already passed.
    virtual void KillTimer(int id) = 0;
    virtual bool IsTimerSet(int id) const = 0;
};

// Window timers on a clock, fired by whoever polls them (the headless run loop, a test driving a
// simulated clock). Like window timers, a timer whose deadline passed several times by the time
// it is polled fires once, and its next deadline is one period after the poll.
class ClockWindowTimers final : public WindowTimerHost {
public:
    explicit ClockWindowTimers(const platform::Clock& clock) : clock_(clock) {}

    void SetTimer(int id, uint32_t periodMs) override;
    void KillTimer(int id) override;
    bool IsTimerSet(int id) const override { return timers_.count(id) != 0; }

    // Calls fire(id) for every timer that is due now, in the order of their deadlines; a timer set
    // or killed by fire takes effect at once. Returns how many fired.
    int RunDue(const std::function<void(int)>& fire);
    // Milliseconds until the next deadline (0 when one is due; -1 when no timer is set).
    int64_t MillisecondsToNext() const;

private:
    uint64_t NowMs() const;

    struct Timer {
        uint32_t periodMs = 0;
        uint64_t dueMs = 0;
    };
    const platform::Clock& clock_;
    std::map<int, Timer> timers_;
};

} // namespace kst
