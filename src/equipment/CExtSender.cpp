/*
 * Runs a worker thread that waits on an event and then sends all waiting packets, under the
 * metrics lock when one was given.
 */
#include "equipment/CExtSender.h"

#include <mutex>

#include "foundation/MorvLog.h"

namespace kst {

CExtSender::CExtSender(platform::RecursiveLock* metricsLock) : metricsLock_(metricsLock) {
    const bool started = thread_.Start("tdt-send", [this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (!event_.Wait(1000) || stop.stop_requested()) {
                continue;
            }
            if (metricsLock_ != nullptr) {
                platform::ScopedLock guard(*metricsLock_);
                sender_.SendPending();
            } else {
                sender_.SendPending();
            }
        }
    });
    if (!started) {
        KST_LOG(0, "C512", "The TDT sender thread could not be started");
    }
}

CExtSender::~CExtSender() {
    thread_.RequestStop();
    // Set after the stop request, the event wakes the thread at once, so Join need not wait out
    // the 1000 ms timeout.
    event_.Set();
    thread_.Join();
}

void CExtSender::Reset() {
    index_ = -1;
    sender_.Reset();
}

} // namespace kst
