/*
 * Starts a program by forking twice and running execv in the grandchild, while the parent reaps
 * the short-lived middle process. A close-on-exec pipe carries the outcome back: a successful
 * execv closes the last write end and the parent reads end of file, while a failed fork or execv
 * sends its errno.
 */
#include "foundation/ProgramLauncher.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/MorvLog.h"

namespace kst {

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    // Everything the children touch is prepared before fork: after it only async-signal-safe calls.
    std::vector<std::string> store;
    store.reserve(arguments.size() + 1);
    store.push_back(program);
    for (const std::string& a : arguments) store.push_back(a);
    std::vector<char*> argv;
    // The pointers refer to the strings in store, so store must not change from here until execv.
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        KST_LOG(0, "C402", "Cannot start %s: %s", program.c_str(), std::strerror(errno));
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        // Saved first, because close may overwrite errno.
        const int e = errno;
        close(fds[0]);
        close(fds[1]);
        KST_LOG(0, "C402", "Cannot start %s: %s", program.c_str(), std::strerror(e));
        return false;
    }
    if (child == 0) {
        // The middle process exits at once, so the program is adopted by init and never left a zombie.
        close(fds[0]);
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int e = errno;
                (void)!write(fds[1], &e, sizeof e);
            }
            _exit(0);
        }
        execv(argv[0], argv.data());
        const int e = errno;
        (void)!write(fds[1], &e, sizeof e);
        _exit(127);
    }
    // The parent's own write end must be closed before the read, or end of file would never arrive
    // and the read would block after a successful start.
    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = read(fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    // 0 bytes mean that execv succeeded; a positive count means that error holds the child's
    // errno.
    if (n != 0) {
        KST_LOG(0, "C402", "Cannot start %s: %s", program.c_str(), std::strerror(n > 0 ? error : errno));
        return false;
    }
    return true;
}

} // namespace kst
