#pragma once
#include <string>

namespace kst {

// The single-instance rule: one running program per user. The marker is an exclusive lock on a
// file in the per-user runtime folder; the system releases it when its process ends in any way
// (kill -9 included), so a lock left by a dead instance is simply taken over.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    enum class Result { kAcquired, kOtherInstance, kUnavailable };
    // Locks folder + name + ".lock" (folder empty: RuntimeFolder()). kUnavailable when the file
    // cannot be opened (the program then goes on: the rule cannot be checked).
    Result Acquire(const std::string& name, const std::string& folder = std::string());
    bool Held() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // $XDG_RUNTIME_DIR/, or a private folder in the temporary folder; ends with '/'.
    static std::string RuntimeFolder();

private:
    int fd_ = -1;
    std::string path_;
};

// The message of a second instance (the display name twice).
std::string SecondInstanceText(const std::string& displayName);

} // namespace kst
