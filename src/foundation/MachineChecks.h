#pragma once
#include <string>

namespace kst {

// True when some running process's program file has exactly this base name (case-sensitive,
// whole name; at most 1024 processes are looked at). Processes that cannot be read are skipped.
bool IsProcessRunning(const std::string& name);

// True only on Windows 7 workstations: never on this system.
bool IsWindows7();

} // namespace kst
