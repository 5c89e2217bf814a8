/*
 * Answers questions about paths by passing them straight to the platform layer.
 */
#include "foundation/FileChecks.h"

#include "platform/FileAttributes.h"

namespace kst {

bool FileExists(const std::string& path) { return platform::PathExists(path); }

bool FolderExists(const std::string& path) { return platform::IsFolder(path); }

} // namespace kst
