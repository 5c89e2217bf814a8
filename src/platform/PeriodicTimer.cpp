/*
 * Runs a tick on its own thread against deadlines on the steady clock. Start creates a new State
 * that the object and the thread share, and the thread works on that State and never on the timer
 * object, which may be destroyed from within the tick. Stop raises a flag in the State, wakes the
 * thread and joins it. The State stays after Stop, so the counters can still be read until the
 * next Start replaces it.
 */
#include "platform/PeriodicTimer.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/Thread.h"

namespace kst::platform {

PeriodicTimer::~PeriodicTimer() {
    if (OnTimerThread()) {
        RequestStop();
        // A thread cannot join itself, and destroying a joinable std::thread terminates the
        // program, so the handle is given up; the thread ends after this tick.
        thread_.detach();
        return;
    }
    Stop();
}

std::shared_ptr<PeriodicTimer::State> PeriodicTimer::CurrentState() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return state_;
}

bool PeriodicTimer::OnTimerThread() const {
    const std::shared_ptr<State> s = CurrentState();
    return s && s->thread.load() == std::this_thread::get_id();
}

void PeriodicTimer::RequestStop() {
    const std::shared_ptr<State> s = CurrentState();
    if (!s) {
        return;
    }
    {
        // Setting the flag under the mutex keeps it from falling between the thread's check and
        // its sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(s->mutex);
        s->stopRequested = true;
    }
    s->wake.notify_all();
}

bool PeriodicTimer::Start(uint32_t periodMs, std::function<void()> tick, const std::string& threadName) {
    return StartExact(std::chrono::milliseconds(periodMs), std::move(tick), threadName);
}

bool PeriodicTimer::StartExact(std::chrono::nanoseconds period, std::function<void()> tick,
                               const std::string& threadName) {
    // The rounded value is only for the range check and PeriodMs: a period of 66,666,667 ns is
    // reported as 67 ms, but the deadlines use the exact one.
    const auto periodMs = std::chrono::round<std::chrono::milliseconds>(period).count();
    if (period.count() <= 0 || periodMs > std::numeric_limits<uint32_t>::max() || !tick || OnTimerThread()) {
        return false;
    }
    std::lock_guard<std::mutex> control(control_);
    if (IsRunning()) {
        return false;
    }
    // A thread stopped from its own tick has ended but is still joinable, and assigning a new
    // thread over it would terminate the program.
    JoinFinished();
    auto s = std::make_shared<State>();
    // A period of 0.4 ms rounds to 0, which PeriodMs would show as never started; it is reported
    // as 1.
    s->periodMs = static_cast<uint32_t>(std::max<int64_t>(periodMs, 1));
    s->period = period;
    // Set before the thread exists, so IsRunning is true as soon as Start returns.
    s->running.store(true);
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        state_ = s;
    }
    thread_ = std::thread(&PeriodicTimer::Run, s, std::move(tick), threadName);
    return true;
}

void PeriodicTimer::Stop() {
    // The tick must not take control_: another thread may hold it in Stop while joining this one,
    // and each would wait for the other.
    if (OnTimerThread()) {
        RequestStop(); // the thread ends when this tick returns; a later Stop or Start joins it
        return;
    }
    std::lock_guard<std::mutex> control(control_);
    RequestStop();
    JoinFinished();
}

void PeriodicTimer::JoinFinished() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool PeriodicTimer::IsRunning() const {
    const std::shared_ptr<State> s = CurrentState();
    return s && s->running.load();
}

std::chrono::nanoseconds PeriodicTimer::Period() const {
    const std::shared_ptr<State> s = CurrentState();
    return s ? s->period : std::chrono::nanoseconds{0};
}

uint32_t PeriodicTimer::PeriodMs() const {
    const std::shared_ptr<State> s = CurrentState();
    return s ? s->periodMs : 0;
}

uint64_t PeriodicTimer::TickCount() const {
    const std::shared_ptr<State> s = CurrentState();
    return s ? s->ticks.load() : 0;
}

uint64_t PeriodicTimer::MissedCount() const {
    const std::shared_ptr<State> s = CurrentState();
    return s ? s->missed.load() : 0;
}

void PeriodicTimer::Run(std::shared_ptr<State> s, std::function<void()> tick, std::string threadName) {
    s->thread.store(std::this_thread::get_id());
    SetCurrentThreadName(threadName);
    using Clock = std::chrono::steady_clock;
    const auto period = s->period;
    auto deadline = Clock::now() + period;
    std::unique_lock<std::mutex> lock(s->mutex);
    while (!s->stopRequested) {
        if (s->wake.wait_until(lock, deadline, [&s] { return s->stopRequested; })) {
            break;
        }
        // The tick runs unlocked so that RequestStop can take the mutex meanwhile, also from the
        // tick itself.
        lock.unlock();
        tick();
        s->ticks.fetch_add(1);
        deadline += period;
        const auto now = Clock::now();
        if (now >= deadline) {
            // With a 10 ms period, the next deadline at 20 and the time at 45, behind is 25 / 10 +
            // 1 = 3: the deadlines 20, 30 and 40 are counted as missed and the next is 50.
            const auto behind = (now - deadline) / period + 1;
            s->missed.fetch_add(static_cast<uint64_t>(behind));
            deadline += behind * period;
        }
        lock.lock();
    }
    lock.unlock();
    // The system may give a finished thread's id to a new thread, which OnTimerThread would then
    // mistake for the timer's.
    s->thread.store(std::thread::id{});
    s->running.store(false);
}

} // namespace kst::platform
