/*
 * Runs a worker thread that waits on an event and, once signalled, checks the selected source's
 * state and posts a message if every condition holds.
 */
#include "equipment/ResultThread.h"

#include "equipment/SyncEnvironment.h"
#include "foundation/MorvLog.h"
#include "platform/PostedMessages.h"

namespace kst {

ResultThread::~ResultThread() {
    Stop();
}

bool ResultThread::Start() {
    if (thread_.IsRunning()) {
        return true;
    }
    const bool started = thread_.Start("results", [this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // Stop signals the event as well, so the second check keeps that wake-up from posting.
            if (event_.Wait(kWaitMs) && !stop.stop_requested()) {
                RunOnce();
            }
        }
    });
    if (!started) {
        KST_LOG(0, "C514", "The results thread could not be started");
    }
    return started;
}

void ResultThread::Stop() {
    // The request precedes the signal, so a thread woken by it already sees the stop.
    thread_.RequestStop();
    event_.Set();
    thread_.Join();
}

bool ResultThread::RunOnce() {
    const SelectedSourceState s = env_.GetSelectedSourceState();
    if (!s.exists || !s.activated || !s.statisticsShown || !s.newResults) {
        return false;
    }
    return platform::Post(s.notifyWindow, kResultsMessage, 0, 0);
}

} // namespace kst
