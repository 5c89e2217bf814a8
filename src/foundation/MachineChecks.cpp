/*
 * Searches the enumerated processes for an exact base name, where an empty name matches nothing,
 * and answers the Windows 7 question with a constant.
 */
#include "foundation/MachineChecks.h"

#include "platform/Processes.h"

namespace kst {

bool IsProcessRunning(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (const platform::ProcessEntry& p : platform::EnumerateProcesses(1024)) {
        if (p.baseName == name) {
            return true;
        }
    }
    return false;
}

bool IsWindows7() { return false; }

} // namespace kst
