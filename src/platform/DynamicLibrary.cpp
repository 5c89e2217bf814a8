/*
 * Loads a module only after its file and all folders above it pass the ownership and permission
 * checks. Open runs CheckModulePath, opens the resolved file, compares it with what the path names
 * now, and gives the loader the open descriptor instead of the path. The resulting object owns the
 * loader's handle until it is destroyed.
 */
#include "platform/DynamicLibrary.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kst::platform {

namespace {

// Returns an empty string to accept and a reason to refuse; callers depend on that meaning. The
// owner is tested first, so the sticky-folder exception never excuses a foreign owner.
std::string CheckOwnerAndMode(const std::string& path, const struct stat& st, bool folder) {
    // The effective user, since its rights are the ones the loaded code runs with.
    const uid_t me = ::geteuid();
    if (st.st_uid != 0 && st.st_uid != me) {
        return path + ": owned by another user (uid " + std::to_string(st.st_uid) + ")";
    }
    // A root-owned sticky folder (/tmp) lets nobody replace another user's entry.
    if (folder && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0) {
        return {};
    }
    if ((st.st_mode & S_IWGRP) != 0) {
        return path + ": writable by its group";
    }
    if ((st.st_mode & S_IWOTH) != 0) {
        return path + ": writable by others";
    }
    return {};
}

} // namespace

std::string DynamicLibrary::CheckModulePath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return "'" + path + "': not an absolute path";
    }
    char resolvedBuf[PATH_MAX];
    // Links are resolved first, so the file type, owner and folder checks look at the real
    // location.
    if (::realpath(path.c_str(), resolvedBuf) == nullptr) {
        return path + ": " + std::strerror(errno);
    }
    const std::string resolved = resolvedBuf;
    struct stat st{};
    if (::stat(resolved.c_str(), &st) != 0) {
        return resolved + ": " + std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return resolved + ": not a regular file";
    }
    std::string reason = CheckOwnerAndMode(resolved, st, false);
    if (!reason.empty()) {
        return reason;
    }
    // Every folder above it: whoever may write a folder may swap what lies in it.
    std::string folder = resolved;
    // For /opt/kst/m.so this checks /opt/kst, /opt and then "/". The slash at position 0 would
    // give an empty name, hence the special case; "/" has length 1 and ends the loop after its own
    // check.
    while (folder.size() > 1) {
        const size_t slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        if (::stat(folder.c_str(), &st) != 0) {
            return folder + ": " + std::strerror(errno);
        }
        reason = CheckOwnerAndMode(folder, st, true);
        if (!reason.empty()) {
            return reason;
        }
    }
    return {};
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, std::string* error) {
    const std::string reason = CheckModulePath(path);
    if (!reason.empty()) {
        if (error != nullptr) {
            *error = "module refused: " + reason;
        }
        return nullptr;
    }
    char resolved[PATH_MAX];
    // Resolved again because CheckModulePath returns only a reason, not the path it found.
    if (::realpath(path.c_str(), resolved) == nullptr) {
        if (error != nullptr) {
            *error = path + ": " + std::strerror(errno);
        }
        return nullptr;
    }
    // Load the very file that was checked: open it, make sure it is still the checked regular
    // file, and hand the loader that descriptor, so nothing can be swapped in between.
    const int fd = ::open(resolved, O_RDONLY | O_CLOEXEC);
    struct stat checked{}, opened{};
    // Device and inode together identify a file, so equal pairs mean the descriptor and the path
    // name the same one. The test for a failed open must come first, before fstat uses the
    // descriptor.
    if (fd < 0 || ::fstat(fd, &opened) != 0 || ::stat(resolved, &checked) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino ||
        !CheckOwnerAndMode(resolved, opened, false).empty()) {
        if (error != nullptr) {
            *error = std::string("module refused: ") + resolved + ": changed while it was checked or cannot be opened";
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return nullptr;
    }
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
    // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
    // the module's symbols out of later lookups by other modules. A loaded module stays mapped
    // after its descriptor is closed.
    void* handle = ::dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (handle == nullptr) {
        if (error != nullptr) {
            // Reading dlerror clears its message, so it is fetched once and kept.
            const char* why = ::dlerror();
            *error = std::string(resolved) + ": " + (why != nullptr ? why : "cannot be loaded");
        }
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, resolved));
}

// Addresses obtained from Symbol or Function must not be used after this, as the module may be
// unmapped.
DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
    }
}

void* DynamicLibrary::Symbol(const std::string& name) const {
    return handle_ != nullptr ? ::dlsym(handle_, name.c_str()) : nullptr;
}

} // namespace kst::platform
