#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace kst::platform {

// Window messages of the program (WM_USER = 0x400).
constexpr uint32_t kWmUser = 0x400;

using ReceiverId = uint64_t; // 0 is no receiver

// A posted message carries values only: never a pointer into the poster's state.
struct PostedMessage {
    uint32_t msg = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// The queue of one receiver (a window, a pane, a test). Messages posted from any thread are
// delivered in order on the thread that pumps the receiver. Destroying the receiver unregisters it:
// later posts to its id are dropped and report false.
class MessageReceiver {
public:
    MessageReceiver();
    ~MessageReceiver();
    MessageReceiver(const MessageReceiver&) = delete;
    MessageReceiver& operator=(const MessageReceiver&) = delete;

    ReceiverId Id() const { return id_; }

    // Takes the oldest message, waiting up to timeoutMs (0xFFFFFFFF for ever). False on time-out.
    bool Get(PostedMessage& out, uint32_t timeoutMs);
    // Delivers every message that is pending now to handler, in order, on the calling thread;
    // returns how many were delivered.
    size_t Pump(const std::function<void(const PostedMessage&)>& handler);
    size_t Pending() const;

    // Called on the posting thread after a message was queued; a GUI adapter uses it to schedule a
    // Pump on its own thread. It runs under the receivers' registry lock (so the receiver cannot go
    // away meanwhile): it must not Post, nor create or destroy a receiver. Replacing or clearing it
    // waits for a wake that is running, so once SetWakeCallback returns the old callback's owner may
    // be destroyed.
    void SetWakeCallback(std::function<void()> wake);

private:
    friend bool Post(ReceiverId, uint32_t, uint64_t, int64_t);
    void Enqueue(const PostedMessage& m);

    ReceiverId id_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<PostedMessage> queue_;
    // Held while the wake callback runs and while it is replaced; never taken with mutex_ held.
    std::mutex wakeMutex_;
    std::function<void()> wake_;
};

// Posts to a receiver from any thread. False when no receiver has that id (any more).
bool Post(ReceiverId receiver, uint32_t msg, uint64_t wParam = 0, int64_t lParam = 0);

} // namespace kst::platform
