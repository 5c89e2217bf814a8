#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kst::test {

// What a tool run left: its exit status (-1 when it did not end by itself and was killed), its
// output and its error output.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program with the arguments (no shell), its input from /dev/null, and waits for it; a run
// still going after limitSeconds is killed (status -1), so that a tool that hangs fails the test
// instead of stopping it.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, int limitSeconds = 60);

// The "line NAME: level L at frame F" lines of kst-run's summary for one line, as (frame, level) pairs.
std::vector<std::pair<int, int>> LineTransitions(const std::string& out, const std::string& line);

} // namespace kst::test
