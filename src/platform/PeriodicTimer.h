#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kst::platform {

// A periodic timer thread (the multimedia timer): calls the tick on its own thread every period,
// at fixed deadlines start + k x period, so the period does not drift with the tick's own run time.
// A tick that overruns one or more deadlines does not cause a burst of catch-up ticks: the missed
// deadlines are skipped and counted.
//
// Start and Stop may be called from any thread and repeat harmlessly. Stop waits for a tick in
// progress; once Stop returns no tick runs until the next Start. Stop and the destructor may also
// be called from inside the tick: the timer then ends as soon as that tick returns.
class PeriodicTimer {
public:
    PeriodicTimer() = default;
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // False when the timer already runs (nothing changes), periodMs is 0, the tick is empty, or
    // the caller is the timer's own tick. The first tick comes one period after Start.
    bool Start(uint32_t periodMs, std::function<void()> tick, const std::string& threadName = "timer");
    // As Start, with a period that need not be whole milliseconds (a frame period of 1000 / 15 ms):
    // the deadlines keep to the nanosecond, so a rounded period cannot make the ticks drift.
    bool StartExact(std::chrono::nanoseconds period, std::function<void()> tick,
                    const std::string& threadName = "timer");
    void Stop();
    bool IsRunning() const;
    uint32_t PeriodMs() const;
    // The period the deadlines keep (0 before the first Start).
    std::chrono::nanoseconds Period() const;
    // Ticks run and deadlines skipped since the last Start.
    uint64_t TickCount() const;
    uint64_t MissedCount() const;

private:
    // Shared with the timer thread, so a timer destroyed from its own tick leaves the thread
    // nothing dangling to touch.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopRequested = false; // guarded by mutex
        std::atomic<bool> running{false};
        std::atomic<std::thread::id> thread{};
        uint32_t periodMs = 0;
        std::chrono::nanoseconds period{0};
        std::atomic<uint64_t> ticks{0};
        std::atomic<uint64_t> missed{0};
    };
    static void Run(std::shared_ptr<State> state, std::function<void()> tick, std::string threadName);
    std::shared_ptr<State> CurrentState() const;
    bool OnTimerThread() const;
    void RequestStop();
    void JoinFinished();

    std::mutex control_; // serialises Start and Stop of other threads
    mutable std::mutex stateLock_;
    std::shared_ptr<State> state_; // guarded by stateLock_; replaced only by Start
    std::thread thread_;
};

} // namespace kst::platform
