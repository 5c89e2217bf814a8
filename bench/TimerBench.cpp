// Period jitter of the periodic timer thread: how far each tick's interval strays from the
// period, reported as counters (microseconds); nothing is asserted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/PeriodicTimer.h"

namespace {

// The timer's callback stamps each tick, the benchmark thread waits until enough stamps are in,
// and the statistics are worked out after the timer has stopped.
void BM_PeriodicTimerJitter(benchmark::State& state) {
    const auto periodMs = static_cast<uint32_t>(state.range(0));
    const int ticksWanted = static_cast<int>(state.range(1));
    double worst = 0.0;
    double sumAbs = 0.0;
    double sumSq = 0.0;
    uint64_t intervals = 0;
    uint64_t missed = 0;
    for (auto _ : state) {
        std::vector<std::chrono::steady_clock::time_point> stamps;
        stamps.reserve(static_cast<size_t>(ticksWanted));
        std::mutex m;
        kst::platform::Event done(true, false);
        kst::platform::PeriodicTimer timer;
        timer.Start(periodMs, [&] {
            std::lock_guard<std::mutex> lock(m);
            // Ticks may still arrive between done.Set() and Stop(). This check drops them, which
            // also keeps the vector within its reserved size, so no tick pays for a reallocation.
            if (stamps.size() < static_cast<size_t>(ticksWanted)) {
                stamps.push_back(std::chrono::steady_clock::now());
                if (stamps.size() == static_cast<size_t>(ticksWanted)) {
                    done.Set();
                }
            }
        });
        done.Wait();
        // The callback refers to locals of this pass, and stamps is read below without the lock,
        // so the timer has to be stopped first.
        timer.Stop();
        missed += timer.MissedCount();
        // n stamps give n - 1 intervals. At a period of 10 ms, an interval of 10.3 ms has a
        // deviation of 300 us.
        for (size_t i = 1; i < stamps.size(); ++i) {
            const double us = std::chrono::duration<double, std::micro>(stamps[i] - stamps[i - 1]).count();
            const double dev = us - periodMs * 1000.0;
            worst = std::max(worst, std::fabs(dev));
            sumAbs += std::fabs(dev);
            sumSq += dev * dev;
            ++intervals;
        }
    }
    // Fewer than two ticks leave no interval; the check avoids dividing by zero and leaves the
    // jitter counters out.
    if (intervals > 0) {
        state.counters["mean_abs_jitter_us"] = sumAbs / static_cast<double>(intervals);
        state.counters["rms_jitter_us"] = std::sqrt(sumSq / static_cast<double>(intervals));
        state.counters["max_jitter_us"] = worst;
    }
    state.counters["missed_deadlines"] = static_cast<double>(missed);
}

// The runs last about 0.5, 1 and 2 seconds (period times ticks). Real time is used because the
// benchmark thread mostly waits.
BENCHMARK(BM_PeriodicTimerJitter)->Args({1, 500})->Args({10, 100})->Args({50, 40})->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
