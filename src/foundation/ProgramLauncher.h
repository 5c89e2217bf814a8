#pragma once
#include <string>
#include <vector>

namespace kst {

// Starts program with the argument list (argv[1…]) as a detached process: no shell, nothing is
// interpreted, the caller's environment and current folder. True when the program was executed;
// false when it could not be started (the reason is logged). Does not wait for the program.
bool StartProcess(const std::string& program, const std::vector<std::string>& arguments);

} // namespace kst
