#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace kst::platform {

// Keeps the display and the system awake while an acquisition program runs. A helper process holds
// the system's idle and sleep inhibitor for as long as a pipe from this process stays open, so the
// inhibitor goes with the process however it ends (a killed or crashed program never leaves the
// machine unable to sleep).
class KeepAwake {
public:
    KeepAwake() = default;
    ~KeepAwake() { Release(); }
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // Runs wrapper (argv[0] a full path; empty: none) with the holder command appended; the holder
    // confirms once the wrapper holds its inhibitor. False with the wrapper's own words (or the
    // system's reason) when it did not confirm within timeoutMs.
    bool Acquire(const std::vector<std::string>& wrapper, std::string& error, int timeoutMs = 3000);
    // Lets the inhibitor go and waits for the helper to end. Nothing when none is held.
    void Release();
    bool Held() const { return pid_ > 0; }
    pid_t HelperPid() const { return pid_; }

    // The system's inhibitor command (systemd-inhibit on idle and sleep); empty when it is missing.
    static std::vector<std::string> SystemWrapper(const std::string& who, const std::string& why);

private:
    pid_t pid_ = -1;
    int holdFd_ = -1;
};

} // namespace kst::platform
