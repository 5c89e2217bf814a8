/*
 * Answers questions about a path, and changes its write permission, through fresh stat and chmod
 * calls; nothing is remembered between calls. An empty path is turned down before the system is
 * asked.
 */
#include "platform/FileAttributes.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kst::platform {

bool PathExists(const std::string& path) {
    struct stat st{};
    // stat follows a symbolic link and fails when its target is gone; lstat then finds the link
    // itself, so a dangling link counts as existing.
    return !path.empty() && (::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0);
}

bool IsFolder(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnly(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(const std::string& path, bool readOnly, std::string* error) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (error != nullptr) {
            *error = path + ": " + std::strerror(path.empty() ? ENOENT : errno);
        }
        return false;
    }
    mode_t mode = st.st_mode & 07777;
    // Clearing gives back the owner's bit alone: 0664 becomes 0444 and then 0644.
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (::chmod(path.c_str(), mode) != 0) {
        if (error != nullptr) {
            *error = path + ": " + std::strerror(errno);
        }
        return false;
    }
    return true;
}

} // namespace kst::platform
