#pragma once
#include <memory>
#include <string>

#include "platform/DynamicLibrary.h"

namespace kst {

// A vendor module (device client, line driver) loaded by path; unloaded when destroyed.
class LoadedModule {
public:
    explicit LoadedModule(std::unique_ptr<platform::DynamicLibrary> library) : library_(std::move(library)) {}

    // Address of an exported symbol, nullptr when the module does not export it.
    void* Symbol(const char* name) const { return library_ ? library_->Symbol(name) : nullptr; }

private:
    std::unique_ptr<platform::DynamicLibrary> library_;
};

struct [[nodiscard]] ModuleLoadResult {
    std::unique_ptr<LoadedModule> module; // null on failure
    std::string error;                    // path and reason on failure
};

// Loads a module with the platform's checks (absolute path, regular file and folders owned by root
// or this user and writable by neither group nor others, the checked file itself handed to the
// loader).
ModuleLoadResult LoadModuleByPath(const std::string& path);

} // namespace kst
