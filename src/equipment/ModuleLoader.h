#pragma once
#include <memory>
#include <string>

namespace kst {

// A shared module loaded by path; unloaded when destroyed.
class LoadedModule {
public:
    explicit LoadedModule(void* handle) : handle_(handle) {}
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Address of an exported symbol, nullptr when the module does not export it.
    void* Symbol(const char* name) const;

private:
    void* handle_;
};

struct [[nodiscard]] ModuleLoadResult {
    std::unique_ptr<LoadedModule> module; // null on failure
    std::string error;                    // path and reason on failure
};

// Loads a module only from an absolute path to a regular file owned by root or by this user and
// writable by neither group nor others. The checks are made on the opened file and the loader is
// handed that same file, so the file cannot be swapped between check and load.
ModuleLoadResult LoadModuleByPath(const std::string& path);

} // namespace kst
