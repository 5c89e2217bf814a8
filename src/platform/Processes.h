#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace kst::platform {

struct ProcessEntry {
    pid_t pid = 0;
    std::string baseName; // last component of the process's program file
};

// The running processes whose program file the caller may read (/proc/<pid>/exe), at most
// maxCount of them. Processes of other users that cannot be read are left out.
std::vector<ProcessEntry> EnumerateProcesses(size_t maxCount = 1024, const std::string& procRoot = "/proc");

} // namespace kst::platform
