/*
 * Opens a library by path and wraps it; on failure the module stays null beside the error text.
 */
#include "equipment/ModuleLoader.h"

namespace kst {

ModuleLoadResult LoadModuleByPath(const std::string& path) {
    ModuleLoadResult result;
    auto library = platform::DynamicLibrary::Open(path, &result.error);
    if (library) result.module = std::make_unique<LoadedModule>(std::move(library));
    return result;
}

} // namespace kst
