#pragma once
#include <mutex>

namespace kst::platform {

// A re-entrant lock: the thread that holds it may take it again (a critical section).
// Satisfies Lockable, so std::lock_guard / std::unique_lock work with it.
class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

using ScopedLock = std::lock_guard<RecursiveLock>;

} // namespace kst::platform
