#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst::test {

// How a tool must treat one input of its bad-input table.
enum class Expect {
    Refused,  // not used whole: a non-zero status and a message naming the file
    Whole,    // a good file under an awkward name: read whole, status 0
    Either,   // a mutation that may still be a good file: either of the above, never a hang or a crash
};

struct BadInput {
    std::string what;
    std::string path;
    Expect expect;
};

// The inputs every reading tool's table goes through, made in dir from one good file: cut at
// several places, random bytes after the good file's first keepHead bytes (its header), bit flips
// past them, each of the given
// files with absurd counts, an empty file, a folder, a FIFO nobody writes, /dev/zero, a file
// without read permission (left out for root, whom permissions do not stop), a name one byte
// longer than a folder allows, the good file under the longest name allowed and under a name with
// a newline, and a cut file under a name with a newline.
std::vector<BadInput> MakeBadInputs(const TempFolder& dir, const std::vector<uint8_t>& good, const std::string& extension,
                                    const std::vector<std::vector<uint8_t>>& absurd, std::size_t keepHead);

// Checks one run against what its input expects (gtest failures with the case's name).
inline void CheckBadInputRun(const BadInput& input, const ToolRun& run) {
    SCOPED_TRACE(input.what + ": " + input.path);
    const std::string all = run.out + run.err;
    ASSERT_NE(run.status, -1) << "the tool did not end by itself\n" << run.err;
    EXPECT_EQ(all.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(all.find("runtime error"), std::string::npos) << run.err;
    const bool refused = run.status != 0;
    if (input.expect == Expect::Refused) {
        EXPECT_TRUE(refused) << run.out;
    } else if (input.expect == Expect::Whole) {
        EXPECT_FALSE(refused) << run.err;
    }
    if (refused) {
        EXPECT_LT(run.status, 3) << run.err; // 1 for a bad input, 2 for a bad command line
        EXPECT_NE(run.err.find(input.path), std::string::npos) << "the message does not name the file:\n" << run.err;
    }
}

} // namespace kst::test
