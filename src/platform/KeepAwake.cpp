/*
 * Starts a helper process that holds the system's inhibitor and ties its life to a pipe. Acquire
 * spawns the wrapper with a small shell script behind it and reads the reply pipe until the
 * script's word arrives; only then are the process id and the write end of the hold pipe stored.
 * Release closes that write end, which ends the script's input, and then collects the process.
 */
#include "platform/KeepAwake.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


extern char** environ;

namespace kst::platform {

namespace {
// Must stay the same as the word echoed by kHolderScript, otherwise Acquire runs into its timeout.
constexpr const char* kHeldWord = "KST-KEEP-AWAKE-HELD";
constexpr size_t kMaxReply = 512;

// The holder: confirms on its output, then waits until this process closes its end of the pipe.
const char* const kHolderScript = "echo KST-KEEP-AWAKE-HELD; exec cat >/dev/null 2>&1";

void CloseFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        // The -1 makes a second close of the same variable harmless, so failure paths can close
        // both ends without knowing which were opened.
        fd = -1;
    }
}

// The helper's words on one line.
std::string Trimmed(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Waits for the helper to end; one that does not end within two seconds is killed.
void Reap(pid_t pid)
{
    int status = 0;
    // 200 polls with 10 ms between them make the two seconds.
    for (int i = 0; i < 200; ++i) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as ECHILD, means there is no child left to wait for.
        if (r == pid || (r < 0 && errno != EINTR)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // After SIGKILL the blocking wait still has to run, or the dead helper would remain as a
    // zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string FirstExisting(std::initializer_list<const char*> paths)
{
    for (const char* p : paths) {
        if (access(p, X_OK) == 0) {
            return p;
        }
    }
    return {};
}
} // namespace

std::vector<std::string> KeepAwake::SystemWrapper(const std::string& who, const std::string& why)
{
    const std::string inhibit = FirstExisting({"/usr/bin/systemd-inhibit", "/bin/systemd-inhibit"});
    if (inhibit.empty()) {
        return {};
    }
    return {inhibit, "--what=idle:sleep", "--who=" + who, "--why=" + why, "--mode=block"};
}

bool KeepAwake::Acquire(const std::vector<std::string>& wrapper, std::string& error, int timeoutMs)
{
    // A second call keeps the present helper; its wrapper argument is not looked at.
    if (Held()) {
        return true;
    }
    const std::string shell = FirstExisting({"/bin/sh", "/usr/bin/sh"});
    if (shell.empty()) {
        error = "no shell to run the holder";
        return false;
    }
    int hold[2] = {-1, -1};
    int reply[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of other programs started meanwhile. A stray copy
    // of hold[1] would keep the holder's input open after Release.
    if (pipe2(hold, O_CLOEXEC) != 0 || pipe2(reply, O_CLOEXEC) != 0) {
        // The reason is taken before the closes, which may change errno.
        error = std::strerror(errno);
        CloseFd(hold[0]);
        CloseFd(hold[1]);
        return false;
    }
    std::vector<std::string> args = wrapper;
    args.insert(args.end(), {shell, "-c", kHolderScript});
    std::vector<char*> argv;
    for (auto& a : args) {
        // argv points into the strings of args, so args must not change until the spawn is done.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // posix_spawn, not fork: the program has threads by now. The helper sees only the two pipes.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, hold[0], 0);
    posix_spawn_file_actions_adddup2(&actions, reply[1], 1);
    posix_spawn_file_actions_adddup2(&actions, reply[1], 2);
    // This comes after the dup2 steps, which need the original descriptors. It also closes the
    // helper's copy of hold[1]; with that open, cat would wait on its own pipe and never see the
    // end of its input.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CloseFd(hold[0]);
    // With our copy of the write end closed, read returns 0 once the helper side has closed its
    // own, so an early exit is noticed before the timeout.
    CloseFd(reply[1]);
    if (rc != 0) {
        // posix_spawn returns the error number itself, so errno is not used.
        error = std::string(args[0]) + ": " + std::strerror(rc);
        CloseFd(hold[1]);
        CloseFd(reply[0]);
        return false;
    }

    // Read the helper's words until the holder confirms, the helper ends or the time is up.
    std::string words;
    bool confirmed = false;
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (!confirmed && words.size() < kMaxReply) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd p{reply[0], POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        char buf[128];
        const ssize_t got = read(reply[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        words.append(buf, static_cast<size_t>(got));
        // The whole text is searched again because the word may arrive split over two reads.
        confirmed = words.find(kHeldWord) != std::string::npos;
    }
    CloseFd(reply[0]);
    if (!confirmed) {
        // Closing the pipe ends a holder that started late, while SIGTERM ends a wrapper that is
        // still waiting.
        CloseFd(hold[1]);
        kill(pid, SIGTERM);
        Reap(pid);
        // The last read can pass the limit: 511 bytes plus 128 make 639, cut here to 512.
        words = Trimmed(words.substr(0, kMaxReply));
        error = words.empty() ? "the inhibitor did not confirm" : words;
        return false;
    }
    pid_ = pid;
    holdFd_ = hold[1];
    return true;
}

void KeepAwake::Release()
{
    if (!Held()) {
        return;
    }
    // The holder's input ends, the holder exits and the wrapper lets its inhibitor go.
    CloseFd(holdFd_);
    Reap(pid_);
    pid_ = -1;
}

} // namespace kst::platform
