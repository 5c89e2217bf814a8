#pragma once
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace kst::platform {

// A named worker thread with a stop request. The body receives a stop token and should return soon
// after stop is requested; Join waits for it. Destruction requests stop and joins.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // name: at most 15 characters are shown by the system ("frame-3", "recorder-3", "render").
    // False when a thread is already running.
    bool Start(std::string name, std::function<void(std::stop_token)> body);
    void RequestStop();
    void Join();
    bool IsRunning() const { return thread_.joinable(); }
    bool StopRequested() const { return thread_.get_stop_token().stop_requested(); }

private:
    std::jthread thread_;
};

// Names the calling thread (for debuggers and process listings).
void SetCurrentThreadName(const std::string& name);

} // namespace kst::platform
