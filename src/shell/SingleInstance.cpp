/*
 * Keeps a second copy of the program from running by holding an exclusive flock on a lock file.
 * Acquire picks the folder, opens the file and keeps its descriptor in fd_; the lock lasts as long
 * as that descriptor, which the destructor closes.
 */
#include "shell/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kst {

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string SingleInstanceLock::RuntimeFolder()
{
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run != nullptr && run[0] == '/') {
        std::string f = run;
        return f.back() == '/' ? f : f + "/";
    }
    // Without a runtime folder: a folder of this user's own, refused when someone else owns it.
    std::string f = "/tmp/kestrio-" + std::to_string(getuid());
    if (mkdir(f.c_str(), 0700) != 0 && errno != EEXIST) {
        return "/tmp/";
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name fails the directory test.
    // The empty result makes Acquire report kUnavailable.
    if (lstat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        return std::string();
    }
    return f + "/";
}

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::string& name, const std::string& folderIn)
{
    // A repeated call keeps the first lock, even when it asks for another name.
    if (fd_ >= 0) {
        return Result::kAcquired;
    }
    std::string folder = folderIn.empty() ? RuntimeFolder() : folderIn;
    if (folder.empty()) {
        return Result::kUnavailable;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    path_ = folder + name + ".lock";
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Result::kUnavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may change errno, which tells a held lock from other failures.
        const int e = errno;
        close(fd);
        return e == EWOULDBLOCK ? Result::kOtherInstance : Result::kUnavailable;
    }
    // The holder's process id, for people looking at the file.
    const std::string pid = std::to_string(getpid()) + "\n";
    // Emptied only once the lock is held, so a second instance cannot wipe the holder's id.
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t w = pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
    return Result::kAcquired;
}

std::string SecondInstanceText(const std::string& displayName)
{
    return "An instance of " + displayName + " is already running.\nOnly one instance of " + displayName +
           " can run.";
}

} // namespace kst
