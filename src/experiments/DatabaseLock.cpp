/*
 * Shares one flock per database among the holders in this process. A registry guarded by a mutex
 * maps each root to its open lock file and its counts of shared and exclusive holders. The
 * constructor raises a count, and Release lowers it, then weakens or drops the flock to match what
 * remains.
 */
#include "experiments/DatabaseLock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kst {

namespace {

struct RootLock {
    int fd = -1;
    int shared = 0;
    int exclusive = 0;
};

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, RootLock>& Registry()
{
    static std::map<std::string, RootLock> r;
    return r;
}

// One key per database, however its root is spelt.
std::string KeyOf(const std::string& root)
{
    // If realpath fails, as for a missing folder, the key stays as the caller spelt it.
    std::string key = root;
    if (char* real = ::realpath(root.c_str(), nullptr)) {
        key = real;
        std::free(real);
    }
    // OpenLockFile appends the file name directly, so the key must end in a slash.
    if (key.empty() || key.back() != '/') key += '/';
    return key;
}

int OpenLockFile(const std::string& folder)
{
    const std::string path = folder + DatabaseLock::kFileName;
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor and, with
    // it, the lock; O_NOFOLLOW refuses a symbolic link in the file's place.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    // A database on a read-only volume, or another user's: its readers still share its lock.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Flock(int fd, int operation)
{
    // A signal can interrupt the wait, which then starts again.
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

} // namespace

DatabaseLock::DatabaseLock(const std::string& root, Mode mode) : key_(KeyOf(root)), mode_(mode)
{
    std::lock_guard<std::mutex> g(RegistryMutex());
    auto& registry = Registry();
    auto it = registry.find(key_);
    if (it == registry.end()) {
        const int fd = OpenLockFile(key_);
        if (fd < 0) return;
        it = registry.emplace(key_, RootLock{fd, 0, 0}).first;
    }
    RootLock& lock = it->second;
    const bool first = lock.shared == 0 && lock.exclusive == 0;
    // The flock is touched only when a stronger one is needed. Shared, exclusive and exclusive
    // holders in turn cause LOCK_SH, LOCK_EX and no call.
    if (mode == Mode::kExclusive && lock.exclusive == 0) {
        held_ = Flock(lock.fd, LOCK_EX);
    } else if (mode == Mode::kShared && first) {
        held_ = Flock(lock.fd, LOCK_SH);
    } else {
        held_ = true;
    }
    if (!held_) {
        // When other holders exist, a failed upgrade must leave the entry, because they still use
        // its descriptor.
        if (first) {
            ::close(lock.fd);
            registry.erase(it);
        }
        return;
    }
    // Counted only once the lock is held, so that Release takes back exactly what was added.
    ++(mode == Mode::kExclusive ? lock.exclusive : lock.shared);
}

DatabaseLock::~DatabaseLock() { Release(); }

void DatabaseLock::Release()
{
    if (!held_) return;
    held_ = false;
    std::lock_guard<std::mutex> g(RegistryMutex());
    auto& registry = Registry();
    const auto it = registry.find(key_);
    if (it == registry.end()) return;
    RootLock& lock = it->second;
    --(mode_ == Mode::kExclusive ? lock.exclusive : lock.shared);
    // A remaining exclusive holder still needs the full lock, whatever kind was just released.
    if (lock.exclusive > 0) return;
    if (lock.shared > 0) {
        // The shared holders around it keep a shared lock.
        if (mode_ == Mode::kExclusive) (void)Flock(lock.fd, LOCK_SH);
        return;
    }
    (void)Flock(lock.fd, LOCK_UN);
    ::close(lock.fd);
    // Erased last, because lock refers into this entry.
    registry.erase(it);
}

} // namespace kst
