#include "engine/playback/FrameThreads.h"

#include <algorithm>
#include <chrono>

#include "engine/EngineServices.h"
#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "engine/StripeOps.h"
#include "engine/playback/PlaybackControls.h"
#include "foundation/MorvLog.h"

namespace kst {

namespace {
uint32_t Bit(int source) { return source >= 0 && source < kMaxSources ? 1u << source : 0u; }
} // namespace

void LockstepBarrier::SetPlaying(int source, bool playing)
{
    const uint32_t bit = Bit(source);
    std::lock_guard<std::mutex> g(mutex_);
    if (playing) {
        playing_ |= bit;
        if (done_ == 0) {
            participants_ |= bit; // no source has finished this round yet: take part at once
        }
        return;
    }
    playing_ &= ~bit;
    participants_ &= ~bit;
    done_ &= ~bit;
    released_ &= ~bit;
    CompleteIfDone();
}

void LockstepBarrier::Release(int source)
{
    std::lock_guard<std::mutex> g(mutex_);
    released_ |= Bit(source);
}

bool LockstepBarrier::BeginFrame(int source)
{
    const uint32_t bit = Bit(source);
    std::lock_guard<std::mutex> g(mutex_);
    if ((released_ & bit) == 0) {
        return false;
    }
    released_ &= ~bit;
    done_ &= ~bit;
    return true;
}

std::optional<uint64_t> LockstepBarrier::Arrive(int source)
{
    const uint32_t bit = Bit(source);
    std::lock_guard<std::mutex> g(mutex_);
    if (participants_ == 0) {
        CompleteIfDone();
    }
    if ((participants_ & bit) != 0) {
        done_ |= bit;
    }
    const uint64_t ticket = generation_;
    CompleteIfDone();
    if (participants_ == 0) {
        return std::nullopt;
    }
    return ticket;
}

void LockstepBarrier::CompleteIfDone()
{
    // An empty round ends at once, so the sources that play form the next one.
    if ((done_ & participants_) != participants_ || (done_ == 0 && participants_ != 0)) {
        return;
    }
    ++generation_;
    done_ = 0;
    participants_ = playing_;
    cv_.notify_all();
}

bool LockstepBarrier::WaitRound(uint64_t ticket, std::stop_token stop)
{
    std::unique_lock<std::mutex> g(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_.load());
    if (cv_.wait_until(g, stop, deadline, [&] { return generation_ != ticket; })) {
        return true;
    }
    if (!stop.stop_requested()) {
        timeouts_.fetch_add(1);
        KST_LOG(0, "C437", "A file source did not finish its frame in time; the frame threads go on");
    }
    return false;
}

bool LockstepBarrier::WaitGenerationPast(uint64_t generation, uint32_t ms)
{
    std::unique_lock<std::mutex> g(mutex_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return generation_ != generation; });
}

uint32_t LockstepBarrier::PlayingMask() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return playing_;
}

uint32_t LockstepBarrier::ParticipantMask() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return participants_;
}

uint64_t LockstepBarrier::Generation() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return generation_;
}

uint32_t LockstepBarrier::DoneMask() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return done_;
}

bool LockstepBarrier::AllFramesDone() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return (done_ & participants_) == participants_;
}

bool LockstepBarrier::NoFramesDone() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return (done_ & participants_) == 0;
}

FilePlayback::FilePlayback() = default;

FilePlayback::~FilePlayback() { StopFileFrameThreads(); }

bool FilePlayback::StartFileFrameThreads()
{
    const int count = std::min(SourceCount, kMaxSources);
    for (int i = 0; i < count; ++i) {
        if (started_[static_cast<size_t>(i)] && EngineThreads::Instance().IsFrameThreadRunning(i)) {
            continue;
        }
        SourceEngine* engine = EngineOf(i);
        if (engine == nullptr) {
            continue;
        }
        // The thread's stop request ends its waits: the wake event is not needed.
        const bool ok = EngineThreads::Instance().StartFrameThread(
            i, [this, i, engine](std::stop_token st, platform::Event&) { FrameThread(i, engine, st); });
        if (!ok) {
            KST_LOG(0, "C438", "The frame thread of source %d cannot be started", i + 1);
            return false;
        }
        started_[static_cast<size_t>(i)] = true;
    }
    StripeSetActiveSources(static_cast<int>(std::count(started_.begin(), started_.end(), true)));
    return true;
}

void FilePlayback::StopFileFrameThreads()
{
    for (int i = 0; i < kMaxSources; ++i) {
        if (started_[static_cast<size_t>(i)]) {
            EngineThreads::Instance().StopFrameThread(i);
            started_[static_cast<size_t>(i)] = false;
        }
    }
    StripeSetActiveSources(1);
}

void FilePlayback::BeginTick()
{
    std::lock_guard<std::mutex> g(showMutex_);
    tickOpen_ = true;
}

void FilePlayback::Release(int source)
{
    if (source >= 0 && source < kMaxSources) {
        barrier_.Release(source);
        std::lock_guard<std::mutex> g(showMutex_);
        shown_ |= Bit(source);
    }
}

void FilePlayback::EndTick()
{
    {
        std::lock_guard<std::mutex> g(showMutex_);
        tickOpen_ = false;
        if (shown_ == 0) {
            return; // nobody released: no thread to wake
        }
    }
    showWake_.notify_all();
}

void FilePlayback::CloseSourceFile(SourceEngine& engine)
{
    engine.CloseVideoFile(false);
    if (engine.IsFileSource()) {
        engine.SetFileReader(nullptr); // a reader installed without a path
    }
    barrier_.SetPlaying(engine.sourceIndex, false);
}

bool FilePlayback::WaitShow(int source, std::stop_token stop)
{
    const uint32_t bit = Bit(source);
    std::unique_lock<std::mutex> g(showMutex_);
    if (!showWake_.wait(g, stop, [&] { return !tickOpen_ && (shown_ & bit) != 0; })) {
        return false;
    }
    shown_ &= ~bit;
    return true;
}

void FilePlayback::FrameThread(int source, SourceEngine* engine, std::stop_token stop)
{
    while (!stop.stop_requested()) {
        if (!WaitShow(source, stop)) {
            continue;
        }
        std::optional<uint64_t> ticket;
        {
            platform::ScopedLock g(engine->Lock());
            if (!engine->IsFileSource() || engine->IsTornDown()) {
                barrier_.SetPlaying(source, false);
            } else if (barrier_.BeginFrame(source)) {
                AdvanceFilePlayback(*engine);
                ticket = barrier_.Arrive(source);
            } else {
                continue; // the wake-up of a release withdrawn when the file closed: no frame
            }
        }
        rounds_[static_cast<size_t>(source)].fetch_add(1);
        if (ticket) {
            barrier_.WaitRound(*ticket, stop);
        }
    }
}

namespace {
void Present(SourceEngine& e)
{
    const bool selected = e.sourceIndex == SelectedSource.load();
    if (selected) {
        e.SetNewResult(true);
        EngineThreads::Instance().SignalResults();
    }
    if (e.displayRequest) {
        if (e.viewVisible) {
            e.PresentFrame(); // the frame with its track and object layers
        }
        if (selected) {
            EngineThreads::Instance().SignalRender();
        }
    }
}
} // namespace

void AdvanceFilePlayback(SourceEngine& e)
{
    const int state = PlayState.load();
    const bool tracking = e.role == kRoleTracking;
    if (state != kPlaying && state != kRecordingPlayback) {
        const uint32_t g = GlobalFrame.load();
        if (g < e.frameCount) {
            if (tracking) {
                e.FrameStep(g, true);
            }
        } else if (e.HasValidVideoFile() && tracking && e.frameCount > 0) {
            e.FrameStep(e.frameCount - 1, true);
            // Past the end no frame can complete a sequence that has begun.
            e.CancelPendingSequenceEvents();
        }
        return;
    }
    if (e.playbackFrame != GlobalFrame.load()) {
        return;
    }
    if (e.playbackFrame < TargetFrame.load() && e.playbackFrame < e.frameCount) {
        while (e.playbackFrame < e.frameCount) {
            if (tracking) {
                if (e.playbackFrame == GlobalFrame.load()) {
                    e.FrameStep(e.playbackFrame, true);
                } else if (e.playbackFrame < TargetFrame.load()) {
                    e.FrameStep(e.playbackFrame, false);
                }
            }
            ++e.playbackFrame;
            if (e.playbackFrame >= TargetFrame.load()) {
                break;
            }
        }
        return;
    }
    Present(e);
}

} // namespace kst
