/*
 * Delivers small messages to receivers addressed by number instead of by pointer. A receiver
 * enters itself in a process-wide registry when built and leaves it when destroyed; Post looks the
 * number up and queues the message, and the receiving side takes messages singly with Get or all
 * at once with Pump. Locks are taken in the order registry, then queue or wake lock.
 */
#include "platform/PostedMessages.h"

#include <atomic>
#include <chrono>
#include <unordered_map>

namespace kst::platform {

namespace {
struct Registry {
    std::mutex mutex;
    std::unordered_map<ReceiverId, MessageReceiver*> receivers;
    std::atomic<ReceiverId> nextId{1};
};
Registry& Receivers() {
    // Built on first use, so a receiver that is itself a static object finds the registry ready.
    static Registry r;
    return r;
}
} // namespace

MessageReceiver::MessageReceiver() : id_(Receivers().nextId.fetch_add(1)) {
    Registry& r = Receivers();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.receivers[id_] = this;
}

MessageReceiver::~MessageReceiver() {
    Registry& r = Receivers();
    // Waits for a Post in progress, which holds this lock until its message is queued and the wake
    // has returned.
    std::lock_guard<std::mutex> lock(r.mutex);
    r.receivers.erase(id_);
}

void MessageReceiver::SetWakeCallback(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wake_ = std::move(wake);
}

void MessageReceiver::Enqueue(const PostedMessage& m) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(m);
    }
    arrived_.notify_one();
    // The wake runs under its own lock: a copy called after the lock was dropped could reach an
    // adapter that its owner destroyed in the meantime.
    std::lock_guard<std::mutex> lock(wakeMutex_);
    // When reached through Post, the registry lock is held too. The callback must therefore not
    // post, create or destroy a receiver, or call SetWakeCallback on this one, as these locks are
    // not recursive.
    if (wake_) wake_();
}

bool MessageReceiver::Get(PostedMessage& out, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [&] { return !queue_.empty(); };
    if (timeoutMs == 0xFFFFFFFFu) {
        arrived_.wait(lock, ready);
    } else if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    out = queue_.front();
    queue_.pop_front();
    return true;
}

size_t MessageReceiver::Pump(const std::function<void(const PostedMessage&)>& handler) {
    std::deque<PostedMessage> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The handler runs on the swapped-out batch without the lock, so it may post to this same
        // receiver; such messages wait for the next Pump.
        batch.swap(queue_);
    }
    for (const PostedMessage& m : batch) handler(m);
    return batch.size();
}

size_t MessageReceiver::Pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

bool Post(ReceiverId receiver, uint32_t msg, uint64_t wParam, int64_t lParam) {
    Registry& r = Receivers();
    // The registry lock is held while queueing so the receiver cannot be destroyed under us.
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.receivers.find(receiver);
    // A number whose receiver is gone is an ordinary case: the message is dropped and the sender
    // told.
    if (it == r.receivers.end()) return false;
    it->second->Enqueue(PostedMessage{msg, wParam, lParam});
    return true;
}

} // namespace kst::platform
