#pragma once
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kst::test {

// Runs body in a child process inside a folder on a tmpfs of a few pages that is filled to its
// last byte after prepare has put its files there, so that every write fails with ENOSPC as on a
// full disk. The child has its own mount namespace (a normal user gets a user namespace for it),
// so nobody else sees the mount. Returns body's result, or -1 when no small file system can be
// made on this machine (the caller skips).
inline int RunOnFullFileSystem(const std::function<void(const std::string& folder)>& prepare,
                               const std::function<int(const std::string& folder)>& body) {
    char dirTemplate[] = "/tmp/kst-full-XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) return -1;
    const std::string dir = dirTemplate;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(200);
            auto put = [](const char* file, const std::string& text) {
                const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
                const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
                if (fd >= 0) ::close(fd);
                return ok;
            };
            put("/proc/self/setgroups", "deny");
            if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
                !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
                ::_exit(200);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(200);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0) ::_exit(200);
        prepare(dir);
        // Fill what is left, byte by byte at the end, until the file system refuses.
        const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) ::_exit(201);
        char block[4096] = {};
        for (std::size_t size = sizeof block; size > 0;) {
            if (::write(fd, block, size) < 0) {
                if (errno != ENOSPC) ::_exit(201);
                size /= 2;
            }
        }
        ::close(fd);
        ::_exit(body(dir));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::rmdir(dir.c_str());
    if (!WIFEXITED(status)) return 202;
    return WEXITSTATUS(status) == 200 ? -1 : WEXITSTATUS(status);
}

} // namespace kst::test
