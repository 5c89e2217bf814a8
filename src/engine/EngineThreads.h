#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "platform/Event.h"
#include "platform/RecursiveLock.h"
#include "platform/Thread.h"

namespace kst {

// The threads that work on the engines: the process-wide results thread ("ResultReadyEvent") and
// render thread ("RendEvent"), and one frame thread per source for the lock-step playback.
// Shutdown is ordered: stop flags, wake every thread, join them all; only then may the engines go.
class EngineThreads {
public:
    static EngineThreads& Instance();

    // Each starts its thread once per process (again after Shutdown); false when it cannot run.
    bool StartResultsThread();
    bool StartRenderThread();
    // The frame thread of a source; its body waits on its own events and returns soon after
    // stop is requested. wake is set by Shutdown to end any wait.
    bool StartFrameThread(int source, std::function<void(std::stop_token, platform::Event& wake)> body);
    void StopFrameThread(int source);

    // Signalled by the frame step of the selected source.
    void SignalRender() { renderEvent_.Set(); }
    void SignalResults() { resultsEvent_.Set(); }

    void Shutdown();
    bool IsRenderRunning() const { return render_.IsRunning(); }
    bool IsResultsRunning() const { return results_.IsRunning(); }
    bool IsFrameThreadRunning(int source) const;
    // Renders that found a live selected engine (for tests of the render loop).
    uint64_t RenderCount() const { return renderCount_.load(); }
    // Waits of the render thread that timed out without a signal.
    uint64_t RenderTimeouts() const { return renderTimeouts_.load(); }

private:
    EngineThreads() = default;
    // An auto-reset signal with a lock of its own. The selected source sets one of these every
    // frame; the process-wide events share one lock among all their waits, so a frame thread
    // setting its signal would queue behind whichever other thread waits on some event.
    class Signal {
    public:
        void Set();
        void Reset();
        // True when set within timeoutMs; the set is consumed.
        bool Wait(uint32_t timeoutMs);

    private:
        std::mutex mutex_;
        std::condition_variable cv_;
        bool set_ = false;
    };
    void RenderLoop(std::stop_token stop);
    void ResultsLoop(std::stop_token stop);

    std::mutex mutex_;
    Signal renderEvent_;
    Signal resultsEvent_;
    platform::WorkerThread render_;
    platform::WorkerThread results_;
    struct FrameThread {
        platform::WorkerThread thread;
        platform::Event wake{true, false};
    };
    std::array<std::unique_ptr<FrameThread>, 9> frames_;
    std::atomic<uint64_t> renderCount_{0};
    std::atomic<uint64_t> renderTimeouts_{0};
};

} // namespace kst
