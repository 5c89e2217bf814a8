#pragma once
#include <string>

namespace kst {

// True when the file system reports attributes for the path (a folder counts as existing).
bool FileExists(const std::string& path);
// True when the path exists and is a folder.
bool FolderExists(const std::string& path);

} // namespace kst
