#pragma once

#include "platform/Event.h"
#include "platform/Thread.h"

namespace kst {

class ResultEnvironment;

// The results thread ("results"): each time "ResultReadyEvent" is signalled, wakes the main window
// with WM_USER+6 when the selected source has new tracking results and its event statistics view
// is open.
class ResultThread {
public:
    static constexpr uint32_t kResultsMessage = 0x406;
    static constexpr uint32_t kWaitMs = 5;

    explicit ResultThread(ResultEnvironment& env) : env_(env) {}
    ~ResultThread();
    ResultThread(const ResultThread&) = delete;
    ResultThread& operator=(const ResultThread&) = delete;

    // Starts the thread once; later calls do nothing. False when it could not be started.
    bool Start();
    void Stop();
    // Signalled by the frame step after it tracked a frame of the selected source.
    platform::Event& GetResultReadyEvent() { return event_; }
    // One wake-up's work; returns whether the message was posted.
    bool RunOnce();

private:
    ResultEnvironment& env_;
    platform::Event event_{false, false};
    platform::WorkerThread thread_;
};

} // namespace kst
