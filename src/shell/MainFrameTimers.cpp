#include "engine/playback/FileFrameReader.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "recording/RecorderWorker.h"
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
        window_->SourcesChanged();
        watchdogs_->CheckDateChange();
    });
    OnTimerWork(kTimerHour, [this] { watchdogs_->OnHourTick(); });
    OnTimerWork(kTimerMinute, [this] { watchdogs_->OnMinuteTick(); });
}

void MainFrameCore::RegisterCoreHandlers()
{
    messages_.On(kRecorderStatusMessage, [this](const platform::PostedMessage&) { window_->SourcesChanged(); });
    messages_.On(frame_msg::kFileCorrupted, [](const platform::PostedMessage&) {
        Prompts().ShowMessage("Cannot open selected file, since it is corrupted", PromptButtons::Ok,
                              PromptIcon::Warning);
    });
}

} // namespace kst
