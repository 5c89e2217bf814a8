/*
 * Drives file playback from two media timers that share one listener, the playback clock. Starting
 * playback turns the file's rate into a play speed for the clock and a tick period for the
 * playback timer, while the slower timer keeps running across playback starts and stops.
 */
#include "shell/MainFramePlayback.h"

#include <cmath>

#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackClock.h"
#include "engine/playback/PlaybackControls.h"
#include "recording/MediaTimer.h"

namespace kst {

namespace {
constexpr uint32_t kPlaybackMs = 50;
constexpr uint32_t kSlowMs = 200;
} // namespace

uint32_t PlaybackPeriodMs(int frameRate)
{
    // The lower test also keeps the division below from a zero rate; 15 gives 66 ms, and 20 gives
    // 50 ms, the same as the fixed period.
    if (frameRate <= 0 || frameRate > 20) {
        return kPlaybackMs;
    }
    return static_cast<uint32_t>(1000 / frameRate);
}

MainFramePlayback::MainFramePlayback(platform::ReceiverId mainWindow, const platform::Clock& clock)
{
    playback_ = std::make_unique<FilePlayback>();
    playTimer_ = std::make_unique<CMediaTimer>(clock);
    slowTimer_ = std::make_unique<CMediaTimer>(clock);
    clock_ = std::make_unique<FilePlaybackClock>(*playback_, *playTimer_);
    clock_->SetMainWindow(mainWindow);
    // Repeat is read at each call, so switching it during playback needs no restart.
    clock_->SetEndOfPlayback([this] { return repeat_.load(); });
    // The frame is the timers' listener once, for its whole life.
    playTimer_->AddListener(clock_.get());
    slowTimer_->AddListener(clock_.get());
    playTimer_->SetDelay(kPlaybackMs);
    slowTimer_->SetDelay(kSlowMs);
}

MainFramePlayback::~MainFramePlayback()
{
    // No tick may reach the clock or the engines once this goes.
    playTimer_->Stop();
    slowTimer_->Stop();
    playback_->StopFileFrameThreads();
}

void MainFramePlayback::CreateTimers()
{
    MediaTimerCaps caps;
    CMediaTimer::GetDevCaps(caps);
    playTimer_->SetDelay(kPlaybackMs);
    playTimer_->SetResolution(caps.minPeriod);
    slowTimer_->SetDelay(kSlowMs);
    slowTimer_->SetResolution(caps.minPeriod);
    created_ = true;
    slowTimer_->Start();
}

void MainFramePlayback::SetPlaySpeed(double framesPerSecond)
{
    // The shown speed drops the fraction, so 29.97 reads as 29, while the clock gets the exact
    // value.
    speed_.store(static_cast<int>(framesPerSecond));
    clock_->SetPlaySpeed(framesPerSecond);
}

bool MainFramePlayback::StartPlaybackTimer(double exactRate)
{
    // Covers a start before window creation; this also starts the slow timer.
    if (!created_) {
        CreateTimers();
    }
    playTimer_->Stop();
    // The range test comes before the cast because converting NaN or a huge double to int is
    // undefined. A rate below 1, such as 0.5, truncates to 0 and is then treated as unknown.
    const int frameRate = std::isfinite(exactRate) && exactRate > 0.0 && exactRate < 1.0e6
                              ? static_cast<int>(exactRate)
                              : 0;
    if (frameRate <= 0) {
        exactRate = 0.0;
    }
    SetPlaySpeed(UpdatePlayInterval(exactRate > 0.0 ? exactRate : frameRate).exactRate);
    playTimer_->SetDelay(PlaybackPeriodMs(frameRate));
    if (frameRate > 0 && frameRate <= 20) {
        // One frame per tick: the ticks keep the file's exact period (1000 / 15 ms, not 66 ms;
        // 1001 / 15 ms for 15000/1001), so a long playback keeps the file's pace.
        playTimer_->SetExactPeriod(1000.0 / exactRate);
    }
    return playTimer_->Start();
}

void MainFramePlayback::StopPlaybackTimer() { playTimer_->Stop(); }

bool MainFramePlayback::IsPlaybackTimerRunning() const { return playTimer_->IsRunning(); }

} // namespace kst
