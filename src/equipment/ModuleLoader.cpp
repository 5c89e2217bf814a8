#include "equipment/ModuleLoader.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kst {

LoadedModule::~LoadedModule() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* LoadedModule::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

namespace {

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

} // namespace

ModuleLoadResult LoadModuleByPath(const std::string& path) {
    ModuleLoadResult result;
    if (path.empty() || path.front() != '/') {
        result.error = "'" + path + "': not an absolute path";
        return result;
    }
    FileDescriptor file;
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        result.error = "'" + path + "': " + std::strerror(errno);
        return result;
    }
    struct stat st {};
    if (fstat(file.fd, &st) != 0) {
        result.error = "'" + path + "': " + std::strerror(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = "'" + path + "': not a regular file";
        return result;
    }
    if (st.st_uid != 0 && st.st_uid != geteuid()) {
        result.error = "'" + path + "': owned by another user";
        return result;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        result.error = "'" + path + "': writable by group or others";
        return result;
    }
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(file.fd);
    void* handle = dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        result.error = "'" + path + "': " + (reason != nullptr ? reason : "cannot be loaded");
        return result;
    }
    result.module = std::make_unique<LoadedModule>(handle);
    return result;
}

} // namespace kst
