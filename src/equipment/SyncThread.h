#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/Event.h"
#include "platform/Thread.h"

namespace kst {

class CExtSender;
class SyncEnvironment;

// The synchronisation thread ("sync"): in camera mode it waits until every used source has
// delivered its frame, lines the sources' frame records up at the same frame number, feeds the 3D
// metrics and builds the TDT packet of each such frame.
//
// Sources fall out of step when one of them drops a frame; the pass then discards the older records
// so that all sources stand at the newest common frame, and counts what it discarded.
//
// Threads: Start, Stop and PrepareSyncDataEvents from the user-interface thread; the frame threads
// signal their "SynDataReadyEvent" (GetSyncDataReadyEvent); the rest runs on the thread.
class SyncThread {
public:
    static constexpr int kMaxSlots = 9;
    static constexpr uint32_t kWaitMs = 5000;

    // Neither is owned; both outlive the thread. sender may be null (no TDT link).
    SyncThread(SyncEnvironment& env, CExtSender* sender);
    ~SyncThread();
    SyncThread(const SyncThread&) = delete;
    SyncThread& operator=(const SyncThread&) = delete;

    // Starts the thread (once) and prepares the events; false when it could not be started.
    bool Start();
    void Stop();
    // Has the thread make one pass over every record the frame threads wrote before this call and
    // waits for it (up to timeoutMs): a capture that ended must not leave its last frames unsent
    // when the recording stops right after. False on time-out or when the thread is not running.
    bool Flush(uint32_t timeoutMs);

    platform::Event& GetSyncDataReadyEvent(int slot) { return *events_[static_cast<size_t>(slot)]; }
    // Used sources are waited for; the events of the other slots are set so they never hold a wait.
    void PrepareSyncDataEvents();

    // One wake-up's work: the TDT path or the 3D path, then the events of unused slots are set again.
    // The events of used sources are left alone: the wait consumed them, and a frame signalled during
    // the pass must still wake the next one. The thread calls it after each completed wait; tests
    // call it directly.
    void RunOnce();

    uint64_t GetSkippedRecordCount() const { return skipped_.load(std::memory_order_relaxed); }
    uint64_t GetSynchronisedFrameCount() const { return synchronised_.load(std::memory_order_relaxed); }

private:
    enum class PassKind { kPacket, kThreeDAndPacket, kThreeD };
    void Pass(PassKind kind);
    void SetEvents(bool resetUsed);
    int SlotCount() const;

    SyncEnvironment& env_;
    CExtSender* sender_;
    std::array<std::unique_ptr<platform::Event>, kMaxSlots> events_;
    std::atomic<uint64_t> skipped_{0};
    std::atomic<uint64_t> synchronised_{0};
    // Flush tickets: a pass that began after ticket n was asked for serves it.
    std::mutex flushMutex_;
    std::condition_variable flushServed_;
    uint64_t flushAsked_ = 0;
    uint64_t flushDone_ = 0;
    platform::WorkerThread thread_;
};

} // namespace kst
