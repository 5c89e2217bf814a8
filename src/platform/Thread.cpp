#include "platform/Thread.h"

#include <pthread.h>

namespace kst::platform {

void SetCurrentThreadName(const std::string& name) {
    std::string shortName = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

WorkerThread::~WorkerThread() {
    RequestStop();
    // Destroyed by its own body (an owner released from the worker): joining itself would abort the
    // process, so the thread is let go and ends when the body returns.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    Join();
}

bool WorkerThread::Start(std::string name, std::function<void(std::stop_token)> body) {
    if (thread_.joinable()) return false;
    thread_ = std::jthread([name = std::move(name), body = std::move(body)](std::stop_token st) {
        SetCurrentThreadName(name);
        body(st);
    });
    return true;
}

void WorkerThread::RequestStop() {
    if (thread_.joinable()) thread_.request_stop();
}

void WorkerThread::Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

} // namespace kst::platform
