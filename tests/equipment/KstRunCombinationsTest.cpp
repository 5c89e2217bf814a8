#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

struct Booked {
    int count = -1;
    double seconds = -1.0;
};

// The count and cumulative time kst-run's summary gives for one line's subject.
Booked SummaryOf(const std::string& out, const std::string& subject)
{
    Booked b;
    const size_t at = out.find(subject + ": count ");
    if (at != std::string::npos) {
        std::sscanf(out.c_str() + at + subject.size(), ": count %d, cumulative time %lf s", &b.count, &b.seconds);
    }
    return b;
}

// Global combinations set up with their operands, as the combinations window picks them: two
// cameras seeing the same scene agree, so "and" of their events books what each event books and
// "xor" next to nothing; "not" of a combination books the rest of the run; "or" the union.
TEST(KstRunCombinations, CombinationsOfTheCamerasEventsBookTheirFormulas)
{
    test::TempFolder dir("kst-comb");
    const test::ToolResult r = test::RunTool(
        {"kst-run", "--cameras", "2", "--seconds", "10", "--fast", "--camera-events", "4", "--combination",
         "and:1.3,2.3", "--combination", "or:1.3,1.4", "--combination", "xor:1.4,2.4", "--combination", "not:1"},
        dir.File(""));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Booked three = SummaryOf(r.out, "event \"Event 3\" of source 1");
    const Booked four = SummaryOf(r.out, "event \"Event 4\" of source 1");
    ASSERT_EQ(three.count, 1) << r.out;
    ASSERT_GE(four.count, 1) << r.out;
    ASSERT_GT(three.seconds, 1.0);
    ASSERT_GT(four.seconds, 1.0);
    const Booked both = SummaryOf(r.out, "global combination \"Comb. 1\"");
    const Booked either = SummaryOf(r.out, "global combination \"Comb. 2\"");
    const Booked differ = SummaryOf(r.out, "global combination \"Comb. 3\"");
    const Booked notBoth = SummaryOf(r.out, "global combination \"Comb. 4\"");
    // The combinations are evaluated by the leading camera's frame step, which may see the other
    // camera's event one frame (0.04 s) late at each of its edges.
    EXPECT_EQ(both.count, 1) << r.out;
    EXPECT_NEAR(both.seconds, three.seconds, 0.081) << r.out;
    EXPECT_GE(either.seconds, std::max(three.seconds, four.seconds) - 0.041) << r.out;
    EXPECT_LT(either.seconds, three.seconds + four.seconds) << r.out;
    EXPECT_LE(differ.seconds, 0.04 * 2 * four.count + 0.001) << r.out;
    EXPECT_NEAR(notBoth.seconds + both.seconds, 10.0, 0.1) << r.out;
    EXPECT_GE(notBoth.count, 1) << r.out;
}

TEST(KstRunCombinations, AnOperandThatNamesNothingOrTheCombinationItselfIsRefused)
{
    test::TempFolder dir("kst-comb-bad");
    struct Case {
        std::string formula;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"and:1.3,9.1", "--combination \"and:1.3,9.1\": operand 2 names no event"},
             {"and:1.5,1.1", "--combination \"and:1.5,1.1\": operand 1 names no event"},
             {"or:1,1.1", "--combination \"or:1,1.1\": its operands would use it itself"},
             {"not:1.1,1.2", "--combination takes OP:A[,B]"},
             {"nand:1.1,1.2", "--combination takes OP:A[,B]"},
             {"and:1.1", "--combination takes OP:A[,B]"},
             {"and1.1,1.2", "--combination takes OP:A[,B]"}}) {
        const test::ToolResult r = test::RunTool(
            {"kst-run", "--cameras", "1", "--seconds", "0.2", "--fast", "--camera-events", "4", "--combination", c.formula},
            dir.File(""));
        EXPECT_EQ(r.exitCode, 1) << c.formula;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.formula << "\n" << r.err;
    }
}

} // namespace
} // namespace kst
