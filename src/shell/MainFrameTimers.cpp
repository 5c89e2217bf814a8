/*
 * Keeps a list of work for each window timer id. OnTimerWork appends to a list and OnTimer runs it
 * in order of registration, ignoring ids that have none.
 */
#include "engine/SourceSlots.h"
#include "shell/FrameWatchdogs.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"
#include "shell/WindowTimers.h"

namespace kst {

namespace {
constexpr uint32_t kSecondMs = 1000;
constexpr uint32_t kHourMs = 3600000;
constexpr uint32_t kMinuteMs = 60000;
} // namespace

void MainFrameCore::OnTimerWork(int id, std::function<void()> work)
{
    // An empty std::function would throw when OnTimer calls it.
    if (work) {
        timerWork_[id].push_back(std::move(work));
    }
}

void MainFrameCore::OnTimer(int id)
{
    const auto it = timerWork_.find(id);
    if (it == timerWork_.end()) {
        return;
    }
    // Work must not register more work for its own id from here: push_back could reallocate the
    // vector during the loop.
    for (const auto& work : it->second) {
        work();
    }
}

void MainFrameCore::StartWindowTimers()
{
    timers_->SetTimer(kTimerSecond, kSecondMs);
    timers_->SetTimer(kTimerHour, kHourMs);
    timers_->SetTimer(kTimerMinute, kMinuteMs);
}

void MainFrameCore::RegisterCoreTimers()
{
    OnTimerWork(kTimerSecond, [this] {
        MeasureFrameRates();
        CheckPendingClose();
        CheckCamerasRunning();
        window_->SourcesChanged();
        signals_->Watch(VideoConfig == kConfigCameras, watchedCamera_ ? watchedCamera_() : std::nullopt);
        watchdogs_->CheckDateChange();
    });
    OnTimerWork(kTimerHour, [this] { watchdogs_->OnHourTick(); });
    OnTimerWork(kTimerMinute, [this] { watchdogs_->OnMinuteTick(); });
}

} // namespace kst
