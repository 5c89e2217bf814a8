#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Clock.h"
#include "platform/PostedMessages.h"

namespace kst {

class CMediaTimer;
class FilePlayback;
class FilePlaybackClock;

// The playback timer's period for a file of frameRate frames per second: 1000 / rate whole
// milliseconds up to 20 frames per second, 50 ms above (the clock then moves several frames per
// tick); a rate of 0 or below (unknown) plays at 50 ms.
uint32_t PlaybackPeriodMs(int frameRate);

// The main frame's media timers and the file-playback clock that listens to them: the 50 ms
// playback timer, started and stopped by the playback commands, and the 200 ms timer that runs
// from window creation to the end. The frame is registered once with each timer, however often
// it is activated. The timers' clock is injectable, so a test drives the ticks by hand.
class MainFramePlayback {
public:
    explicit MainFramePlayback(platform::ReceiverId mainWindow,
                               const platform::Clock& clock = platform::SystemClock());
    ~MainFramePlayback();
    MainFramePlayback(const MainFramePlayback&) = delete;
    MainFramePlayback& operator=(const MainFramePlayback&) = delete;

    FilePlayback& Playback() { return *playback_; }
    FilePlaybackClock& Clock() { return *clock_; }
    CMediaTimer& PlayTimer() { return *playTimer_; }
    CMediaTimer& SlowTimer() { return *slowTimer_; }

    // Window creation: both timers get their delay and the finest resolution and the 200 ms timer
    // starts. The frame is the listener of both from construction, listed once.
    void CreateTimers();

    // The play speed in frames per second shown (above 20 the index moves speed / 20 per tick);
    // set while the playback timer is stopped (the clock reads it on the timer's thread).
    // Frames per second the playback keeps (shown as whole frames per second).
    void SetPlaySpeed(double framesPerSecond);
    int PlaySpeed() const { return speed_.load(); }
    // Repeat: when every file has reached its end, playback starts again from the first frame.
    void SetRepeat(bool on) { repeat_.store(on); }
    bool Repeat() const { return repeat_.load(); }

    // Starts the playback timer at the period of a file of frameRate (and the play speed of the
    // process-wide speed table for that rate). False when the timer cannot run.
    // frameRate: the files' exact rate (SourceEngine::FilePlayRate).
    bool StartPlaybackTimer(double frameRate);
    void StopPlaybackTimer();
    bool IsPlaybackTimerRunning() const;

private:
    std::unique_ptr<FilePlayback> playback_;
    std::unique_ptr<CMediaTimer> playTimer_;
    std::unique_ptr<CMediaTimer> slowTimer_;
    std::unique_ptr<FilePlaybackClock> clock_;
    std::atomic<int> speed_{0};
    std::atomic<bool> repeat_{false};
    bool created_ = false;
};

} // namespace kst
