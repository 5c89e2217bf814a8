/*
 * Lines up the frame records of several sources and hands each complete frame to the 3D object,
 * the packet sender or both. The worker waits for all nine events, RunOnce picks the path from the
 * tracking mode and the connection state, and Pass empties the rings as far as every used source
 * can follow. Slots out of use have their events set again after each pass so that they do not
 * hold up the next wait. Flush shares ticket counters with the worker under flushMutex_, which
 * lets a caller know that a pass begun after its request has ended.
 */
#include "equipment/SyncThread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "equipment/CExtSender.h"
#include "equipment/FrameRecordRing.h"
#include "equipment/SyncEnvironment.h"
#include "foundation/MorvLog.h"

namespace kst {

namespace {

bool IsPointMode(int mode) {
    return mode >= 2 && mode <= 4;
}

} // namespace

SyncThread::SyncThread(SyncEnvironment& env, CExtSender* sender) : env_(env), sender_(sender) {
    for (auto& e : events_) {
        e = std::make_unique<platform::Event>(false, false);
    }
}

// The thread's body captures this, so it has to be joined while the members it uses still exist.
SyncThread::~SyncThread() {
    Stop();
}

int SyncThread::SlotCount() const {
    return std::clamp(env_.GetSourceSlotCount(), 0, kMaxSlots);
}

bool SyncThread::Start() {
    if (thread_.IsRunning()) {
        return true;
    }
    const bool started = thread_.Start("sync", [this](std::stop_token stop) {
        std::vector<platform::Event*> waitOn;
        for (auto& e : events_) {
            waitOn.push_back(e.get());
        }
        while (!stop.stop_requested()) {
            // A time-out only rechecks the stop request. Stop sets every event, so a completed
            // wait can also mean a stop, and then no pass is run.
            if (platform::WaitForAll(waitOn, kWaitMs) == platform::kWaitTimeout || stop.stop_requested()) {
                continue;
            }
            // The ticket is read before the pass, because a Flush that asks during RunOnce may
            // have records the pass no longer sees. With flushAsked_ at 4 here and 5 asked during
            // the pass, flushDone_ becomes 4 and the fifth request waits for the next pass.
            uint64_t ticket = 0;
            {
                std::lock_guard<std::mutex> lock(flushMutex_);
                ticket = flushAsked_;
            }
            RunOnce();
            {
                std::lock_guard<std::mutex> lock(flushMutex_);
                flushDone_ = std::max(flushDone_, ticket);
            }
            flushServed_.notify_all();
        }
    });
    if (!started) {
        KST_LOG(0, "C513", "The synchronisation thread could not be started");
        return false;
    }
    PrepareSyncDataEvents();
    return true;
}

void SyncThread::Stop() {
    // The stop request comes first, so that a worker woken by the events below finds it. Without
    // those events it could stay in its wait for up to kWaitMs.
    thread_.RequestStop();
    for (auto& e : events_) {
        e->Set();
    }
    thread_.Join();
}

bool SyncThread::Flush(uint32_t timeoutMs) {
    if (!thread_.IsRunning()) {
        return false;
    }
    std::unique_lock<std::mutex> lock(flushMutex_);
    const uint64_t ticket = ++flushAsked_;
    lock.unlock();
    // Wakes the thread even where a source delivered nothing more: a pass only takes frames that
    // every used source has, so an extra one is harmless.
    for (auto& e : events_) {
        e->Set();
    }
    lock.lock();
    // One pass can serve several callers, hence the comparison with >=: tickets 6 and 7 taken
    // before it starts are both served by flushDone_ 7. A pass that ended before this wait begins
    // is noticed too, since the predicate is tested first.
    return flushServed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return flushDone_ >= ticket; });
}

void SyncThread::PrepareSyncDataEvents() {
    SetEvents(true);
}

// With 4 slots of which 0 and 2 are used, the events of 1, 3 and 4 to 8 are set. Used ones are
// touched only with resetUsed. When no camera is used nothing is set, so the worker is not woken
// by idle slots and does not spin.
void SyncThread::SetEvents(bool resetUsed) {
    const int slots = SlotCount();
    const bool anyUsed = env_.GetUsedCameraCount() > 0;
    for (int i = 0; i < kMaxSlots; ++i) {
        platform::Event& e = *events_[static_cast<size_t>(i)];
        if (anyUsed && (i >= slots || !env_.IsSourceInUse(i))) {
            e.Set();
        } else if (resetUsed) {
            e.Reset();
        }
    }
}

void SyncThread::RunOnce() {
    const int mode = env_.GetTrackingMode();
    const bool cameras = env_.IsCameraConfiguration() && env_.GetUsedCameraCount() > 0;
    ThreeDSync* threeD = env_.GetThreeD();
    if (cameras && sender_ != nullptr && sender_->Sender().IsConnected() && env_.AreAllCamerasRecording() &&
        IsPointMode(mode)) {
        if (threeD != nullptr) {
            // Held for the whole pass, since Pass calls the 3D object without locking it itself.
            platform::ScopedLock guard(threeD->Lock());
            Pass(threeD->IsCalibrated() && threeD->Reconstructs() ? PassKind::kThreeDAndPacket : PassKind::kPacket);
        } else {
            Pass(PassKind::kPacket);
        }
        // Signalled after the 3D lock is released, and whether or not the pass found a complete
        // frame.
        sender_->ExtSenderEvent().Set();
    } else if (threeD != nullptr && cameras && IsPointMode(mode)) {
        platform::ScopedLock guard(threeD->Lock());
        if (threeD->IsCalibrated() && threeD->Reconstructs()) {
            if (threeD->RecordsData() && env_.AreAllCamerasRecording()) {
                Pass(PassKind::kThreeD);
            } else {
                // Nothing is popped here: Reconstruct runs once, without SetFrame or SetPositions,
                // and the records stay unread.
                threeD->Reconstruct();
            }
        }
    }
    // A source switched off since the last wait has had its event consumed; unless it is set here,
    // it would block the next wait.
    SetEvents(false);
}

void SyncThread::Pass(PassKind kind) {
    const int slots = SlotCount();
    const bool markers = env_.GetTrackingMode() >= 3;
    // The sources in use and their rings are taken once: the user-interface thread may switch a
    // camera off during the pass, and the pass goes on with the rings it started with.
    std::vector<int> used;
    std::array<FrameRecordRing*, kMaxSlots> rings{};
    for (int i = 0; i < slots; ++i) {
        FrameRecordRing* ring = env_.IsSourceInUse(i) ? env_.GetFrameRecordRing(i) : nullptr;
        // A used slot without an engine is left out, so it does not hold up the others.
        if (ring != nullptr) {
            used.push_back(i);
            rings[static_cast<size_t>(i)] = ring;
        }
    }
    if (used.empty()) {
        return;
    }
    const int usedCameras = env_.GetUsedCameraCount();
    const int leader = env_.GetSyncLeaderIndex();
    std::vector<FrameRecord> records(static_cast<size_t>(kMaxSlots));
    std::vector<int> frames(static_cast<size_t>(kMaxSlots), 0);
    std::vector<double> times(static_cast<size_t>(kMaxSlots), 0.0);

    for (;;) {
        // Every used source must have a record waiting; a source that is merely late ends the pass
        // with nothing popped.
        for (int s : used) {
            FrameRecordRing* ring = rings[static_cast<size_t>(s)];
            if (!ring->PeekUnread(frames[static_cast<size_t>(s)], times[static_cast<size_t>(s)],
                                  &records[static_cast<size_t>(s)])) {
                return;
            }
        }
        // Out of step: a record at or before a source's last synchronised frame is stale, and a
        // record older than the newest head belongs to a frame that another source dropped.
        int newest = frames[static_cast<size_t>(used.front())];
        for (int s : used) {
            newest = std::max(newest, frames[static_cast<size_t>(s)]);
        }
        bool discarded = false;
        for (int s : used) {
            FrameRecordRing* ring = rings[static_cast<size_t>(s)];
            const int f = frames[static_cast<size_t>(s)];
            const int last = ring->GetLastSyncFrame();
            if (f < newest || (last >= 0 && f <= last)) {
                ring->Pop();
                skipped_.fetch_add(1, std::memory_order_relaxed);
                discarded = true;
            }
        }
        // All heads are read again after a discard. Heads 10, 12, 12 lose only the 10, and the
        // next round compares the first source's new head. A frame is handed on only when all
        // heads carry the same number.
        if (discarded) {
            continue;
        }

        const int frame = newest;
        // The frame time comes from the leader's record, or from the first used slot when the
        // leader is not taking part.
        const int reference = std::find(used.begin(), used.end(), leader) != used.end() ? leader : used.front();
        ThreeDSync* threeD = env_.GetThreeD();
        if (kind != PassKind::kPacket && threeD != nullptr) {
            if (threeD->RecordsData()) {
                threeD->MarkNewData();
            }
            threeD->SetFrame(frame, times[static_cast<size_t>(reference)]);
            for (int s : used) {
                threeD->SetPositions(s, records[static_cast<size_t>(s)].positions, markers);
            }
            threeD->Reconstruct();
            if (kind == PassKind::kThreeDAndPacket && sender_ != nullptr) {
                const std::vector<TdtPoint3D> points = threeD->GetPoints(markers);
                if (markers) {
                    sender_->Sender().FillMarker3D(points, usedCameras);
                } else {
                    sender_->Sender().FillLed3D(points, usedCameras);
                }
            }
        }
        if (kind != PassKind::kThreeD && sender_ != nullptr) {
            // Indexed by slot, with null for slots that take no part. The pointers lead into
            // records, which the next round overwrites.
            std::vector<const FrameRecord*> bySlot(static_cast<size_t>(kMaxSlots), nullptr);
            for (int s : used) {
                bySlot[static_cast<size_t>(s)] = &records[static_cast<size_t>(s)];
            }
            sender_->Sender().BuildPacket(frame, bySlot, [this](int k) { return env_.IsGlobalCombinationActive(k); });
        }
        for (int s : used) {
            FrameRecordRing* ring = rings[static_cast<size_t>(s)];
            ring->SetLastSyncFrame(frame);
            ring->Pop();
        }
        synchronised_.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace kst
