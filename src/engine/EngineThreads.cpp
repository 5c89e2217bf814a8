/*
 * Runs the threads that react to engine signals: a render loop, a results loop and, per source, a
 * thread whose body the caller supplies. Each loop waits on its own auto-reset signal and then
 * calls a hook from Services(). mutex_ covers starting threads and taking frame threads out of the
 * table, while joins happen after it is released. Shutdown ends them all and leaves both signals
 * cleared, so the loops can be started again.
 */
#include "engine/EngineThreads.h"

#include <chrono>
#include <string>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

namespace kst {

namespace {
// Longest single wait, so an idle loop looks at its stop token about twice a second even when
// nothing signals it.
constexpr uint32_t kWaitSliceMs = 500;
}

// Sets do not count up: three frames signalled before the waiter runs give one pass of its loop.
void EngineThreads::Signal::Set()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (set_) {
            return; // already pending: its waiter has not taken it yet
        }
        set_ = true;
    }
    cv_.notify_one();
}

void EngineThreads::Signal::Reset()
{
    std::lock_guard<std::mutex> g(mutex_);
    set_ = false;
}

bool EngineThreads::Signal::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> g(mutex_);
    // The predicate ignores spurious wake-ups and returns at once when the signal was set before
    // the wait began, so a Set during a busy pass is kept.
    if (!cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
        return false;
    }
    set_ = false;
    return true;
}

EngineThreads& EngineThreads::Instance()
{
    static EngineThreads threads;
    return threads;
}

bool EngineThreads::StartResultsThread()
{
    std::lock_guard<std::mutex> g(mutex_);
    if (results_.IsRunning()) {
        return true;
    }
    return results_.Start("results", [this](std::stop_token st) { ResultsLoop(st); });
}

bool EngineThreads::StartRenderThread()
{
    std::lock_guard<std::mutex> g(mutex_);
    if (render_.IsRunning()) {
        return true;
    }
    return render_.Start("render", [this](std::stop_token st) { RenderLoop(st); });
}

void EngineThreads::RenderLoop(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        if (!renderEvent_.Wait(kWaitSliceMs)) {
            renderTimeouts_.fetch_add(1);
            continue;
        }
        // Shutdown sets the signal merely to end the wait, so the stop token is checked again
        // before an engine is touched.
        if (stop.stop_requested()) {
            continue;
        }
        // The slot or its engine may be going away: look them up under the table lock.
        platform::ScopedLock table(SourceTableLock());
        SourceEngine* engine = EngineOf(SelectedSource);
        if (engine == nullptr || engine->IsTornDown()) {
            continue;
        }
        // Lock order is slot table, then engine. Both stay held until onRender returns.
        platform::ScopedLock engineLock(engine->Lock());
        renderCount_.fetch_add(1);
        if (Services().onRender) {
            Services().onRender(*engine);
        }
    }
}

void EngineThreads::ResultsLoop(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        if (!resultsEvent_.Wait(kWaitSliceMs) || stop.stop_requested()) {
            continue;
        }
        if (Services().onResultsReady) {
            Services().onResultsReady();
        }
    }
}

bool EngineThreads::StartFrameThread(int source, std::function<void(std::stop_token, platform::Event&)> body)
{
    if (source < 0 || source >= static_cast<int>(frames_.size()) || !body) {
        return false;
    }
    std::lock_guard<std::mutex> g(mutex_);
    auto& slot = frames_[static_cast<size_t>(source)];
    if (slot && slot->thread.IsRunning()) {
        return false;
    }
    slot = std::make_unique<FrameThread>();
    // The reference stays valid when the slot's pointer is moved out, because the FrameThread
    // itself stays at its heap address.
    platform::Event& wake = slot->wake;
    return slot->thread.Start("frame-" + std::to_string(source),
                              [body = std::move(body), &wake](std::stop_token st) { body(st, wake); });
}

void EngineThreads::StopFrameThread(int source)
{
    if (source < 0 || source >= static_cast<int>(frames_.size())) {
        return;
    }
    std::unique_ptr<FrameThread> t;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Taken out under the lock but joined outside it, so starting other threads need not wait
        // for this body to finish. The local pointer keeps wake alive until the join is done.
        t = std::move(frames_[static_cast<size_t>(source)]);
    }
    if (t) {
        t->thread.RequestStop();
        t->wake.Set();
        t->thread.Join();
    }
}

bool EngineThreads::IsFrameThreadRunning(int source) const
{
    if (source < 0 || source >= static_cast<int>(frames_.size())) {
        return false;
    }
    const auto& t = frames_[static_cast<size_t>(source)];
    return t && t->thread.IsRunning();
}

void EngineThreads::Shutdown()
{
    std::array<std::unique_ptr<FrameThread>, 9> frames;
    {
        std::lock_guard<std::mutex> g(mutex_);
        frames.swap(frames_);
    }
    // Stop flags first, then wake every thread, then join: no thread is left waiting on an event
    // that nobody will set, and none touches an engine after this returns.
    for (auto& t : frames) {
        if (t) {
            t->thread.RequestStop();
        }
    }
    render_.RequestStop();
    results_.RequestStop();
    for (auto& t : frames) {
        if (t) {
            t->wake.Set();
        }
    }
    renderEvent_.Set();
    resultsEvent_.Set();
    for (auto& t : frames) {
        if (t) {
            t->thread.Join();
        }
    }
    render_.Join();
    results_.Join();
    // A loop that saw its stop token first leaves the wake-up Set unconsumed; without this a
    // restarted loop would begin with a stale signal.
    renderEvent_.Reset();
    resultsEvent_.Reset();
}

} // namespace kst
