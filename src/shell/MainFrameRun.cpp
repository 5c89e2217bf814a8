#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/SourceEngine.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackClock.h"
#include "engine/playback/PlaybackControls.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/RecorderLink.h"

namespace kst {

namespace {
using Clock = std::chrono::steady_clock;
// Sources that stop moving for this long are stuck (no playback step takes anywhere near it).
constexpr auto kStallLimit = std::chrono::seconds(60);
} // namespace

bool MainFrameCore::AllAtEnd() const
{
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        if (e->IsFileSource() && e->playbackFrame < e->frameCount) {
            return false;
        }
    }
    return true;
}

namespace {
// A stop is on its way to a source's writer, or the writer is closing its video file.
bool AnyRecorderClosing(int sources)
{
    for (int i = 0; i < sources; ++i) {
        SourceEngine* e = EngineOf(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        if (l != nullptr && l->Worker().IsClosing()) {
            return true;
        }
    }
    return false;
}
} // namespace

bool MainFrameCore::Play(bool fast, const std::function<void(const std::vector<SessionFrameRow>&)>& onRows)
{
    if (sourceCount_ <= 0) {
        return false;
    }
    FilePlaybackClock& clock = playback_->Clock();
    FilePlayback& files = playback_->Playback();
    clock.Rewind();
    double rate = 0.0;
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        platform::ScopedLock g(e->Lock());
        e->playbackFrame = 0;
        e->currentFileFrame = -1;
        e->sequentialRead = false;
        if (e->playbackState != kRecordingPlayback) {
            e->playbackState = kPlaying;
        }
        if (i == 0) {
            rate = e->FilePlayRate();
        }
    }
    PlayState = kPlaying;
    if (!files.StartFileFrameThreads()) {
        PlayState = kStopped;
        return false;
    }
    collectRows_.store(true);
    // What the window's event loop would do meanwhile: rows out, messages and timers handled.
    auto deliver = [&] {
        std::vector<SessionFrameRow> rows = TakeRows();
        if (!rows.empty() && onRows) {
            onRows(rows);
        }
        if (roundWork_) {
            roundWork_();
        }
        PumpMessages();
        RunDueTimers();
        PollServer();
    };
    // Sum of the positions of every source: it grows while playback moves.
    auto progress = [&] {
        uint64_t sum = 0;
        for (int i = 0; i < sourceCount_; ++i) {
            SourceEngine* e = EngineOf(i);
            platform::ScopedLock g(e->Lock());
            sum += e->playbackFrame;
        }
        return sum;
    };
    const auto started = Clock::now();
    bool ok = true;
    stoppedEarly_ = false;
    auto stopNow = [&] {
        if (stopRequest_ && stopRequest_()) {
            stoppedEarly_ = true;
        }
        return stoppedEarly_;
    };
    if (fast) {
        while (!AllAtEnd() && !stopNow()) {
            // A file plays faster than real time here: leave the writers room so no frame is dropped.
            for (int i = 0; i < sourceCount_ && recording_; ++i) {
                RecorderLink* l = RecorderLinkOf(*EngineOf(i));
                const auto guard = Clock::now() + kStallLimit;
                while (l != nullptr && l->Worker().IsWriterOpen() &&
                       l->Worker().Ring().Pending() > RecorderFrameRing::kSlots - 8 && Clock::now() < guard) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            // The round this step starts ends past this generation; the wait sleeps until then.
            uint64_t generation = files.Barrier().Generation();
            clock.Step();
            const uint32_t target = TargetFrame.load();
            const auto guard = Clock::now() + kStallLimit;
            // Each frame thread holds its engine's lock for its whole frame: a look before the
            // round is over would sleep on those locks one after another, a wake-up each.
            files.Barrier().WaitGenerationPast(generation, 2);
            for (;;) {
                bool caughtUp = true;
                for (int i = 0; i < sourceCount_ && caughtUp; ++i) {
                    SourceEngine* e = EngineOf(i);
                    platform::ScopedLock g(e->Lock());
                    caughtUp = !e->IsFileSource() || e->playbackFrame >= std::min(target, e->frameCount);
                }
                if (caughtUp) {
                    break;
                }
                if (Clock::now() > guard) {
                    ok = false;
                    break;
                }
                // Spinning here would take a core from the frame threads; a bounded wait
                // re-checks the positions even if a round's end was missed.
                files.Barrier().WaitGenerationPast(generation, 2);
                generation = files.Barrier().Generation();
            }
            deliver();
            if (!ok) {
                break;
            }
        }
        // The frames outran the writers: a recording stopped during the run may still be closing
        // its file. Its stop is handled (and logged) before the end, as at the file's own pace.
        const auto guard = Clock::now() + kStallLimit;
        while (ok && !stopNow() && AnyRecorderClosing(sourceCount_) && Clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            deliver();
        }
    } else {
        ok = playback_->StartPlaybackTimer(rate);
        uint64_t last = progress();
        auto lastMove = Clock::now();
        while (ok && !AllAtEnd() && !stopNow()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            deliver();
            const uint64_t now = progress();
            if (now != last) {
                last = now;
                lastMove = Clock::now();
            } else if (Clock::now() - lastMove > kStallLimit) {
                ok = false;
            }
        }
        playback_->StopPlaybackTimer();
    }
    files.StopFileFrameThreads();
    collectRows_.store(false);
    deliver();
    seconds_ = std::chrono::duration<double>(Clock::now() - started).count();
    PlayState = kStopped;
    return ok;
}

} // namespace kst
