#pragma once
#include <cstdint>
#include <functional>

#include "platform/PostedMessages.h"
#include "recording/MediaTimer.h"

namespace kst {

class FilePlayback;

// Posted to the main window on every playing tick (the video edit view's frame counter).
constexpr uint32_t kMsgPlaybackTick = 0x40C;

// The file-playback clock: on each tick of the play timer it decides whether every file source has
// caught up with TargetFrame, moves GlobalFrame (the frame shown) and TargetFrame (the frame the
// sources step up to) on, hands every source its playback frame under its engine lock and
// releases the frame threads. Ticks of any other timer change nothing.
class FilePlaybackClock final : public CMediaTimerListener {
public:
    FilePlaybackClock(FilePlayback& playback, const CMediaTimer& playTimer);

    void OnTick(CMediaTimer& timer) override;
    // One clock step, as on a tick of the play timer.
    void Step();

    // Frames per second shown (the play speed); above 20 the position moves speed / 20 per tick.
    void SetPlaySpeed(double framesPerSecond) { speed_ = framesPerSecond; }
    // Called when every source has reached its end while playing; true restarts from frame 0.
    void SetEndOfPlayback(std::function<bool()> handler) { endOfPlayback_ = std::move(handler); }
    void SetMainWindow(platform::ReceiverId window) { mainWindow_ = window; }
    double Position() const { return position_; }
    // Back to the start: position, GlobalFrame and TargetFrame 0.
    void Rewind();

private:
    FilePlayback& playback_;
    const CMediaTimer& playTimer_;
    double speed_ = 0.0;
    double position_ = 0.0;
    std::function<bool()> endOfPlayback_;
    platform::ReceiverId mainWindow_ = 0;
};

} // namespace kst
