#pragma once
#include <memory>
#include <string>

namespace kst::platform {

// A shared module loaded by absolute path, unloaded with the object.
//
// A module runs with the program's rights, so it is loaded only when nobody but root or this user
// could have put it there: the path must be absolute; the module (after resolving links) must be
// a regular file, and it and every folder above it must be owned by root or this user and not be
// writable by group or others. A folder writable by others is accepted only with the sticky bit and
// owned by root (as /tmp: others cannot replace what is in it).
class DynamicLibrary {
public:
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Null, with the path and the reason in error, when the checks refuse the module or the
    // loader fails.
    static std::unique_ptr<DynamicLibrary> Open(const std::string& path, std::string* error = nullptr);
    // The checks alone: empty when the module may be loaded, else the reason.
    static std::string CheckModulePath(const std::string& path);

    // Address of an exported symbol, or null.
    void* Symbol(const std::string& name) const;
    template <typename F>
    F* Function(const std::string& name) const {
        return reinterpret_cast<F*>(Symbol(name));
    }
    const std::string& Path() const { return path_; }

private:
    DynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

} // namespace kst::platform
