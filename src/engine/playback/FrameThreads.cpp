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

std::optional<uint64_t> LockstepBarrier::Arrive(int source, bool* completed)
{
    const uint32_t bit = Bit(source);
    std::lock_guard<std::mutex> g(mutex_);
    const uint64_t before = generation_;
    const bool notify = completed == nullptr;
    if (participants_ == 0) {
        CompleteIfDone(notify);
    }
    if ((participants_ & bit) != 0) {
        done_ |= bit;
    }
    const uint64_t ticket = generation_;
    CompleteIfDone(notify);
    if (completed != nullptr) {
        *completed = generation_ != before;
    }
    if (participants_ == 0) {
        return std::nullopt;
    }
    return ticket;
}

void LockstepBarrier::CompleteIfDone(bool notify)
{
    // An empty round ends at once, so the sources that play form the next one.
    if ((done_ & participants_) != participants_ || (done_ == 0 && participants_ != 0)) {
        return;
    }
    ++generation_;
    published_.store(generation_);
    done_ = 0;
    participants_ = playing_;
    if (notify) {
        NotifyRoundComplete();
    }
}

void LockstepBarrier::NotifyRoundComplete()
{
    cv_.notify_all();
    if (onRoundComplete_) {
        onRoundComplete_();
    }
}

bool LockstepBarrier::RoundPast(uint64_t ticket) const
{
    // Without the mutex: the frame threads woken by one tick look at once, and a crowd on the
    // mutex would hand it on from one sleeper to the next.
    return published_.load() != ticket;
}

void LockstepBarrier::NoteRoundTimeout()
{
    timeouts_.fetch_add(1);
    KST_LOG(0, "C437", "A file source did not finish its frame in time; the frame threads go on");
}

bool LockstepBarrier::WaitRound(uint64_t ticket, std::stop_token stop)
{
    std::unique_lock<std::mutex> g(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_.load());
    if (cv_.wait_until(g, stop, deadline, [&] { return generation_ != ticket; })) {
        return true;
    }
    if (!stop.stop_requested()) {
        NoteRoundTimeout();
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

FilePlayback::FilePlayback()
{
    // A round's end lets the sources go that a tick has already released.
    barrier_.SetOnRoundComplete([this] {
        const uint32_t waiting = roundWaiters_.load();
        for (int i = 0; i < kMaxSources; ++i) {
            if ((waiting & Bit(i)) != 0) {
                Ring(i);
            }
        }
    });
}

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

void FilePlayback::BeginTick() { tickOpen_.store(true); }

void FilePlayback::Release(int source)
{
    if (source >= 0 && source < kMaxSources) {
        barrier_.Release(source);
        shown_.fetch_or(Bit(source));
    }
}

void FilePlayback::EndTick()
{
    tickOpen_.store(false);
    if (shown_.load() != 0) {
        RingAll();
    }
}

void FilePlayback::RingAll()
{
    // One wake-up call for every sleeping frame thread: ringing them one by one would let the
    // first woken thread take the ringer's processor before the others are rung.
    bell_.fetch_add(1);
    bell_.notify_all();
}

void FilePlayback::Ring(int source)
{
    Doorbell& d = doorbells_[static_cast<size_t>(source)];
    {
        std::lock_guard<std::mutex> g(d.mutex);
        d.rung = true;
    }
    d.wake.notify_one();
}

void FilePlayback::CloseSourceFile(SourceEngine& engine)
{
    engine.CloseVideoFile(false);
    if (engine.IsFileSource()) {
        engine.SetFileReader(nullptr); // a reader installed without a path
    }
    barrier_.SetPlaying(engine.sourceIndex, false);
}

bool FilePlayback::IsShown(int source) const
{
    // The release first: one made during an open tick is seen with that tick still open.
    return (shown_.load() & Bit(source)) != 0 && !tickOpen_.load();
}

bool FilePlayback::WaitShow(int source, std::optional<uint64_t> lastRound, std::stop_token stop)
{
    using Clock = std::chrono::steady_clock;
    bool waitRound = lastRound.has_value();
    const uint64_t ticket = lastRound.value_or(0);
    const uint32_t bit = Bit(source);
    Doorbell& d = doorbells_[static_cast<size_t>(source)];
    std::optional<Clock::time_point> deadline;
    for (;;) {
        // Both bells are read before the state is looked at: a ring that comes after the look
        // ends the sleep below.
        const uint32_t bell = bell_.load();
        {
            std::lock_guard<std::mutex> g(d.mutex);
            d.rung = false;
        }
        const bool shown = IsShown(source);
        if (waitRound && barrier_.RoundPast(ticket)) {
            waitRound = false;
        } else if (waitRound && shown) {
            // Released while the round of the last frame is still open: the round's end rings.
            // A source not yet released is not among them; the tick's end rings it instead.
            roundWaiters_.fetch_or(bit); // before the second look, so the end cannot be missed
            const auto now = Clock::now();
            if (barrier_.RoundPast(ticket)) {
                waitRound = false;
            } else if (!deadline) {
                // The wait is bounded, counted from the release.
                deadline = now + std::chrono::milliseconds(barrier_.RoundTimeoutMs());
            } else if (now >= *deadline) {
                barrier_.NoteRoundTimeout();
                waitRound = false;
            }
        }
        if (!waitRound) {
            roundWaiters_.fetch_and(~bit);
            if (shown) {
                shown_.fetch_and(~bit); // only this thread takes its release back
                return true;
            }
        }
        if (stop.stop_requested()) {
            return false;
        }
        if (waitRound && shown) {
            std::unique_lock<std::mutex> g(d.mutex);
            d.wake.wait_until(g, stop, *deadline, [&] { return d.rung; });
        } else {
            bell_.wait(bell); // the stop callback of the frame thread rings too
        }
        if (stop.stop_requested()) {
            return false;
        }
    }
}

void FilePlayback::FrameThread(int source, SourceEngine* engine, std::stop_token stop)
{
    const std::stop_callback ringOnStop(stop, [this] { RingAll(); });
    std::optional<uint64_t> ticket; // the round of the source's last frame
    while (!stop.stop_requested()) {
        if (!WaitShow(source, ticket, stop)) {
            continue;
        }
        ticket.reset();
        bool completed = false;
        {
            platform::ScopedLock g(engine->Lock());
            if (!engine->IsFileSource() || engine->IsTornDown()) {
                barrier_.SetPlaying(source, false);
            } else if (barrier_.BeginFrame(source)) {
                AdvanceFilePlayback(*engine);
                // Arrives under the engine lock (a close cannot come between the frame and its
                // arrival), but the round's end is told once the lock is free: the driver it
                // wakes goes on to read this engine.
                ticket = barrier_.Arrive(source, &completed);
            } else {
                continue; // the wake-up of a release withdrawn when the file closed: no frame
            }
        }
        if (completed) {
            barrier_.NotifyRoundComplete();
        }
        rounds_[static_cast<size_t>(source)].fetch_add(1);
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
                    // The file's last frame is shown even when a catch-up run reaches it: no later
                    // tick shows a frame of this file, and the frame box says the last frame.
                    e.FrameStep(e.playbackFrame, e.playbackFrame + 1 == e.frameCount);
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
