/*
 * Keeps one deadline per timer id in clock milliseconds and leaves the firing to a caller that
 * polls RunDue(), with MillisecondsToNext() telling it how long it may wait.
 */
#include "shell/WindowTimers.h"

#include <algorithm>
#include <vector>

namespace kst {

uint64_t ClockWindowTimers::NowMs() const
{
    const uint64_t f = std::max<uint64_t>(clock_.Frequency(), 1);
    const uint64_t t = clock_.Ticks();
    // Whole seconds and the remainder are converted apart, so a large tick count times 1000 cannot
    // overflow: 2500 ticks at 1000 per second give 2000 + 500.
    return t / f * 1000 + t % f * 1000 / f;
}

void ClockWindowTimers::SetTimer(int id, uint32_t periodMs)
{
    const uint32_t period = std::max<uint32_t>(periodMs, 1);
    timers_[id] = Timer{period, NowMs() + period};
}

void ClockWindowTimers::KillTimer(int id) { timers_.erase(id); }

int ClockWindowTimers::RunDue(const std::function<void(int)>& fire)
{
    const uint64_t now = NowMs();
    // Due timers are copied out first, because fire may change the map during the round.
    std::vector<std::pair<uint64_t, int>> due;
    for (const auto& [id, t] : timers_) {
        if (t.dueMs <= now) {
            due.emplace_back(t.dueMs, id);
        }
    }
    std::sort(due.begin(), due.end());
    int fired = 0;
    for (const auto& [deadline, id] : due) {
        auto it = timers_.find(id);
        // Killed or set again by an earlier handler of this round.
        if (it == timers_.end() || it->second.dueMs != deadline) {
            continue;
        }
        // Moved on before the call, so a deadline that fire sets is not overwritten afterwards.
        it->second.dueMs = now + it->second.periodMs;
        ++fired;
        if (fire) {
            fire(id);
        }
    }
    return fired;
}

int64_t ClockWindowTimers::MillisecondsToNext() const
{
    if (timers_.empty()) {
        return -1;
    }
    const uint64_t now = NowMs();
    uint64_t next = UINT64_MAX;
    for (const auto& [id, t] : timers_) {
        next = std::min(next, t.dueMs);
    }
    return next <= now ? 0 : static_cast<int64_t>(next - now);
}

} // namespace kst
