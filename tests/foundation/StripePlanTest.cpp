/*
 * Checks how a plan divides the rows of an image into stripes that carry extra overlap rows, and
 * that each stripe has a buffer large enough for them. Init works out the whole layout, the
 * accessors only report it, and both Free and a refused Init leave a plan with no stripes.
 */
#include "foundation/StripePlan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kst {
namespace {

// Collects the stripe heights and checks on the way that every rectangle starts at 0,0 and spans
// the full width, so it is relative to its own stripe and not to the image.
std::vector<int> RowsOf(const StripePlan& plan) {
    std::vector<int> rows;
    for (int i = 0; i < plan.StripeCount(); ++i) {
        rows.push_back(plan.Rect(i).height);
        EXPECT_EQ(plan.Size(i).height, plan.Rect(i).height);
        EXPECT_EQ(plan.Rect(i).width, plan.Width());
        EXPECT_EQ(plan.Rect(i).x, 0);
        EXPECT_EQ(plan.Rect(i).y, 0);
    }
    return rows;
}

TEST(StripePlanTest, StripesGetOverlapRowsByPosition) {
    struct Case {
        int height, stripes;
        std::vector<int> rows;
    } cases[] = {
        {480, 6, {82, 84, 84, 84, 84, 82}},
        {481, 6, {83, 84, 84, 84, 84, 82}},
        {483, 6, {83, 85, 85, 84, 84, 82}},
        {100, 1, {102}},
        {3, 4, {3, 5, 5, 2}}, // more stripes than rows
    };
    // The outer stripes get 2 extra rows and the inner ones 4, while the remainder goes one row
    // each to the first stripes. For 483 over 6, the base is 80 with 3 left over: 81 + 2, 81 + 4,
    // 81 + 4, 80 + 4, 80 + 4, 80 + 2.
    for (const auto& c : cases) {
        StripePlan plan;
        ASSERT_TRUE(plan.Init(640, c.height, c.stripes, 2));
        EXPECT_EQ(RowsOf(plan), c.rows) << c.height << " rows over " << c.stripes;
        EXPECT_EQ(plan.RowsPerStripe(), c.height / c.stripes);
        EXPECT_EQ(plan.RemainderRows(), c.height % c.stripes);
        EXPECT_EQ(plan.Parameter(), 2);
    }
}

TEST(StripePlanTest, BuffersAreAlignedAndHoldTheirRows) {
    StripePlan plan;
    ASSERT_TRUE(plan.Init(321, 480, 6, 2));
    EXPECT_EQ(plan.RowStride(), 963);
    EXPECT_EQ(plan.Results().size(), 6u);
    for (int i = 0; i < plan.StripeCount(); ++i) {
        uint8_t* b = plan.Buffer(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
        // A row is 321 x 3 = 963 bytes with no padding, so the first stripe needs 82 x 963 = 78966
        // bytes.
        const size_t bytes = static_cast<size_t>(plan.Rect(i).height) * 963;
        b[0] = 1;
        b[bytes - 1] = 2; // ASan catches a short buffer
    }
    plan.Free();
    EXPECT_EQ(plan.StripeCount(), 0);
    EXPECT_TRUE(plan.Results().empty());
}

TEST(StripePlanTest, RefusesImpossibleSizes) {
    // The last case has more stripes than rows, yet 4 stripes for 3 rows are accepted above, so
    // that alone is no reason to refuse.
    const int bad[][3] = {{0, 480, 6}, {640, 0, 6}, {640, 480, 0}, {640, 480, -1}, {-5, 480, 6}, {640, 480, 1000}};
    for (const auto& b : bad) {
        StripePlan plan;
        EXPECT_FALSE(plan.Init(b[0], b[1], b[2], 2)) << b[0] << "x" << b[1] << "/" << b[2];
        EXPECT_EQ(plan.StripeCount(), 0);
    }
}

} // namespace
} // namespace kst
