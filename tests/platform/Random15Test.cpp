/*
 * Pins the first three values from seed 1, then checks that 100000 further draws stay within 0 to
 * 32767.
 */
#include "platform/Random15.h"

#include <gtest/gtest.h>

namespace kst::platform {
namespace {

TEST(Random15Test, SeedOneSequenceAndRange) {
    Random15 r(1);
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
    for (int i = 0; i < 100000; ++i) {
        int v = r.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

} // namespace
} // namespace kst::platform
