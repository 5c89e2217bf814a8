/*
 * Checks the rule that turns core and thread counts into a stripe count, then a bit counter, and
 * last the query of the real machine, whose numbers must agree with that same rule.
 */
#include "foundation/ProcessorInfo.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

TEST(ProcessorInfoTest, StripeThreadRuleNeedsThreeCoresAndThreeThreads) {
    struct Case {
        int cores, logical, result;
    } cases[] = {{0, 0, 1}, {1, 1, 1}, {1, 2, 1}, {2, 2, 2}, {2, 4, 2}, {3, 2, 1},
                 {3, 3, 3}, {4, 8, 4}, {16, 32, 16}};
    // The result never drops to 0, even for 0 cores. Three cores with only two threads fall back
    // to 1, while 3/3 gives 3.
    for (const auto& c : cases) {
        EXPECT_EQ(CoreCountForStripes(c.cores, c.logical), c.result) << c.cores << "/" << c.logical;
    }
}

TEST(ProcessorInfoTest, CountSetBits) {
    struct Case {
        uint32_t mask;
        int bits;
    } cases[] = {{0, 0}, {1, 1}, {0x80000000u, 1}, {0xFFFFFFFFu, 32}, {0x00F0F00Fu, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(CountSetBits(c.mask), c.bits);
    }
}

TEST(ProcessorInfoTest, ThisMachineHasProcessors) {
    int nodes = 0, packages = 0, cores = 0, logical = 0, l1 = 0, l2 = 0, l3 = 0;
    // The counts are unknown here, so only their relations are tested; ASSERT stops the test if
    // the query fails to fill them.
    ASSERT_EQ(GetProcessorInfo(&nodes, &packages, &cores, &logical, &l1, &l2, &l3), 0);
    EXPECT_GE(nodes, 1);
    EXPECT_GE(packages, 1);
    EXPECT_GE(cores, 1);
    EXPECT_GE(logical, cores);
    EXPECT_EQ(GetProcessorCoreCount(), CoreCountForStripes(cores, logical));
    EXPECT_EQ(GetStripeThreadCount(), GetProcessorCoreCount());
    EXPECT_EQ(GetProcessorCount(), logical);
}

} // namespace
} // namespace kst
