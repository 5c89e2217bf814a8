#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include "equipment/CTDTSender.h"
#include "platform/Event.h"
#include "platform/RecursiveLock.h"
#include "platform/Thread.h"

namespace kst {

// Owns the process's TDT sender and its sender thread ("tdt-send"), which sends the queued packets
// each time "ExtSenderEvent" is signalled. The 1000 ms wait only lets the thread see a stop request.
class CExtSender {
public:
    // metricsLock: the 3D metrics lock, taken around each send (lock order: 3D metrics lock, then the
    // packet lock); null when there is no 3D system. Not owned; it must outlive the sender.
    explicit CExtSender(platform::RecursiveLock* metricsLock = nullptr);
    // Stops and joins the sender thread, then frees the sender.
    ~CExtSender();
    CExtSender(const CExtSender&) = delete;
    CExtSender& operator=(const CExtSender&) = delete;

    void Reset();
    CTDTSender& Sender() { return sender_; }
    platform::Event& ExtSenderEvent() { return event_; }
    // False when the sender thread could not be started (logged).
    bool IsRunning() const { return thread_.IsRunning(); }
    // The external system the program sends to: -1 none, 0 the TDT system.
    int GetIndex() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    // TdtSenderLock: held by the user-interface thread while it connects, disconnects, renames or
    // resets the link, so that those multi-step changes never interleave. The packet builders are
    // kept out by the sender's own packet lock, which each of its operations takes.
    std::mutex& TdtSenderLock() { return linkLock_; }

private:
    int index_ = -1;
    std::mutex linkLock_;
    CTDTSender sender_;
    platform::Event event_{false, false};
    platform::RecursiveLock* metricsLock_;
    platform::WorkerThread thread_;
};

} // namespace kst
