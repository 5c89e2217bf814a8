#pragma once
#include <string>

namespace kst::platform {

// True when the file system reports attributes for the path (a file, a folder, anything).
bool PathExists(const std::string& path);
// True when the path exists and is a folder (symbolic links followed).
bool IsFolder(const std::string& path);
// Read-only is the absence of the owner's write permission.
bool IsReadOnly(const std::string& path);
// Sets (removes every write permission) or clears (gives the owner write permission) read-only.
// False, with the system's reason in error, when the permissions cannot be changed.
bool SetReadOnly(const std::string& path, bool readOnly, std::string* error = nullptr);

} // namespace kst::platform
