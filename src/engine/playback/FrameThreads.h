#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "engine/SourceSlots.h"

namespace kst {

class SourceEngine;

// Keeps the file sources in lock-step: a round is one frame step of every source that plays a
// file at the round's start; no source goes on to the next round before all of them arrived.
// A source that stops playing during a round counts as done at once, so a closed file never
// leaves the others waiting. A release (the clock's go for one frame) belongs to the source's
// current file: stopping withdraws it, so a release left over from a closed file never runs a
// frame of a later round. Waits end on completion, the stop request or the round time-out.
// Callers may hold their engine lock (engine lock before the barrier's own mutex).
class LockstepBarrier {
public:
    // Called each time a round completes (the frame threads' wake-up), with the barrier's mutex
    // held or, after an Arrive that deferred it, without: it must take no lock but leaf locks.
    void SetOnRoundComplete(std::function<void()> listener) { onRoundComplete_ = std::move(listener); }
    // playing true joins the current round while no source has finished it, else the next one;
    // false leaves at once (counts as done) and withdraws a release not yet begun.
    void SetPlaying(int source, bool playing);
    // The clock lets the source run one frame.
    void Release(int source);
    // The source starts its frame (its done flag is 0 until Arrive) and uses up its release;
    // false, and nothing changes, when it holds no release (withdrawn when its file closed).
    bool BeginFrame(int source);
    // The source finished its frame; the ticket to wait on: the current round, which a source
    // that joined during it waits for without being counted. None when no round is open. With
    // completed given, the waiters of a round this arrival completes are not woken here:
    // *completed tells the caller to call NotifyRoundComplete once it holds no lock they need.
    std::optional<uint64_t> Arrive(int source, bool* completed = nullptr);
    void NotifyRoundComplete();
    // Waits until the round of ticket is complete; false on stop or time-out.
    bool WaitRound(uint64_t ticket, std::stop_token stop);
    // True when the round of ticket is over.
    bool RoundPast(uint64_t ticket) const;
    // A wait for a round gave up: counted and logged once per wait.
    void NoteRoundTimeout();
    uint32_t RoundTimeoutMs() const { return timeoutMs_.load(); }
    // Waits at most ms milliseconds for a round after generation to complete: a driver that
    // waits for the frame threads sleeps here instead of spinning. True when one did.
    bool WaitGenerationPast(uint64_t generation, uint32_t ms);
    void SetRoundTimeoutMs(uint32_t ms) { timeoutMs_.store(ms); }

    uint32_t PlayingMask() const;
    uint32_t ParticipantMask() const;
    uint64_t Generation() const;
    uint32_t DoneMask() const;
    // True when every source of the round has arrived; NoFramesDone: none has.
    bool AllFramesDone() const;
    bool NoFramesDone() const;
    uint64_t TimeoutCount() const { return timeouts_.load(); }

private:
    void CompleteIfDone(bool notify = true); // mutex_ held

    mutable std::mutex mutex_;
    // Only the drivers that wait for a round sleep here (WaitRound, WaitGenerationPast); the frame
    // threads are woken one by one through the listener, so a round's end wakes no crowd that
    // would queue on mutex_ in front of the driver.
    std::condition_variable_any cv_;
    std::function<void()> onRoundComplete_;
    uint64_t generation_ = 0;
    std::atomic<uint64_t> published_{0}; // generation_, for the looks that take no lock
    uint32_t playing_ = 0;
    uint32_t participants_ = 0;
    uint32_t done_ = 0;
    uint32_t released_ = 0;
    std::atomic<uint32_t> timeoutMs_{10000};
    std::atomic<uint64_t> timeouts_{0};
};

// The frame threads of the file sources with their go signal and the barrier. The playback
// clock opens each tick (BeginTick), releases sources (Release) and closes it (EndTick).
class FilePlayback {
public:
    FilePlayback();
    ~FilePlayback();
    FilePlayback(const FilePlayback&) = delete;
    FilePlayback& operator=(const FilePlayback&) = delete;

    // One frame thread per slot 0..SourceCount-1 that exists. False when a thread cannot start.
    bool StartFileFrameThreads();
    // Ordered: stop flags, wake, join. The slots may be freed afterwards.
    void StopFileFrameThreads();

    void BeginTick();
    void Release(int source);
    void EndTick();

    LockstepBarrier& Barrier() { return barrier_; }
    // Switches the source's file off and out of the barrier at once. Caller holds the engine lock.
    void CloseSourceFile(SourceEngine& engine);
    // Rounds run by the frame thread of a source (for tests and the benchmark).
    uint64_t RoundsOf(int source) const { return rounds_[static_cast<size_t>(source)].load(); }

private:
    void FrameThread(int source, SourceEngine* engine, std::stop_token stop);
    // Waits until the source is released, the tick that released it has ended and lastRound (the
    // round of the source's last frame) is over, or the round time-out has passed; false on stop.
    bool WaitShow(int source, std::optional<uint64_t> lastRound, std::stop_token stop);
    // The release of the source is there and its tick is over.
    bool IsShown(int source) const;
    void Ring(int source);
    void RingAll();

    // The go of each frame: a source's release is noted in shown_, and its thread starts once the
    // tick is over (tickOpen_ false) and the round of its last frame is complete. The frame threads
    // sleep on one bell that the tick's end rings with a single wake-up call, and look at the
    // state without a lock, so the woken threads do not queue on one mutex to learn whether they
    // may go. A source released while its last round is still open sleeps on a doorbell of its
    // own (the wait is bounded by the round time-out), rung when a round ends.
    struct Doorbell {
        std::mutex mutex;
        std::condition_variable_any wake;
        bool rung = false;
    };
    std::atomic<bool> tickOpen_{true}; // no tick has ended yet
    std::atomic<uint32_t> shown_{0};
    std::atomic<uint32_t> bell_{0};
    std::array<Doorbell, kMaxSources> doorbells_;
    std::atomic<uint32_t> roundWaiters_{0}; // sources released while their round is still open
    std::array<bool, kMaxSources> started_{};
    std::array<std::atomic<uint64_t>, kMaxSources> rounds_{};
    LockstepBarrier barrier_;
};

// The playback step of one source (caller holds the engine lock): in stopped or paused state
// shows GlobalFrame; while playing steps from GlobalFrame (shown) up to TargetFrame.
void AdvanceFilePlayback(SourceEngine& engine);

} // namespace kst
