/*
 * Pins the bit layouts of several ways to pack fields into one 32-bit id. Each test packs values,
 * reads them back through the matching accessors, and includes values too wide for their field, to
 * show that the excess bits are cut and don't reach a neighbour. The item and wide item layouts
 * keep the group in the same top four bits, so ItemIdGroup reads both.
 */
#include "foundation/PackedItemIds.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

TEST(PackedItemIdsTest, ItemIdFieldsRoundTripAndAreCutToWidth) {
    struct Case {
        uint32_t group, index, code;
        uint32_t outGroup, outIndex, outCode;
    } cases[] = {
        {5, 3, 864, 5, 3, 864},
        {2, 300, 801, 2, 44, 801},          // index keeps its low 8 bits
        {15, 255, 0xFFFFF, 15, 255, 0xFFFFF},
        {17, 0, 0x1FFFFF, 1, 0, 0xFFFFF},   // nothing spills into the neighbour field
    };
    for (const auto& c : cases) {
        // Worked rows: index 300 is 256 + 44, so 8 bits leave 44; group 17 is 16 + 1, so 4 bits
        // leave 1.
        const uint32_t id = MakeItemId(c.group, c.index, c.code);
        EXPECT_EQ(ItemIdGroup(id), c.outGroup);
        EXPECT_EQ(ItemIdIndex(id), c.outIndex);
        EXPECT_EQ(ItemIdCode(id), c.outCode);
        // Starts from junk, so a setter that only ORed its fields in would leave stray bits and
        // differ from id.
        uint32_t set = 0xDEADBEEF;
        SetItemId(set, c.group, c.index, c.code);
        EXPECT_EQ(set, id);
    }
    EXPECT_EQ(MakeItemId(5, 3, 864) >> 28, 5u);
    EXPECT_EQ(ItemIdGroup(0xF0000000u), 15u); // logical shift
}

TEST(PackedItemIdsTest, WideItemIdSharesTheGroupBits) {
    uint32_t id = 0;
    MakeWideItemId(id, 1, 40000, 4000);
    EXPECT_EQ(ItemIdGroup(id), 1u);
    EXPECT_EQ(WideItemIdIndex(id), 40000u);
    EXPECT_EQ(WideItemIdCode(id), 4000u);
    // Reuses the filled id, so old bits must be cleared too. The index is cut to 16 bits and the
    // code to 12, which with the 4 group bits makes 32.
    MakeWideItemId(id, 0, 0x12345, 0x1ABC);
    EXPECT_EQ(ItemIdGroup(id), 0u);
    EXPECT_EQ(WideItemIdIndex(id), 0x2345u);
    EXPECT_EQ(WideItemIdCode(id), 0xABCu);
}

TEST(PackedItemIdsTest, PairItemIds) {
    uint32_t id = 0xFFFFFFFF;
    MakePairItemId(id, 0, 1508);
    EXPECT_EQ(id, 1508u);
    MakePairItemId(id, 0xFFFF, 0x12345);
    EXPECT_EQ(PairItemIdHigh(id), 0xFFFFu);
    EXPECT_EQ(PairItemIdLow(id), 0x2345u);
}

TEST(PackedItemIdsTest, ShapeItemIdsReplaceEveryBit) {
    struct Case {
        uint32_t kind, owner, shape, field;
        uint32_t outOwner, outShape, outField;
    } cases[] = {
        {1, 2, 4, 7, 2, 4, 7},
        {1, 2, 4, 20, 2, 4, 4}, // field 20 cut to 4 bits leaves the shape alone
        {0, 1023, 1023, 15, 1023, 1023, 15},
        {1, 1024 + 9, 2048 + 3, 0, 9, 3, 0},
    };
    for (const auto& c : cases) {
        // All ones at the start, so a field that is not fully overwritten reads back too large.
        // Owner 1033 comes back as 9 and shape 2051 as 3.
        uint32_t id = 0xFFFFFFFF;
        MakeShapeItemId(id, c.kind, c.owner, c.shape, c.field);
        EXPECT_EQ(ShapeItemIdKind(id), c.kind);
        EXPECT_EQ(id >> 24, c.kind);
        EXPECT_EQ(ShapeItemIdOwner(id), c.outOwner);
        EXPECT_EQ(ShapeItemIdShape(id), c.outShape);
        EXPECT_EQ(ShapeItemIdField(id), c.outField);
    }
}

} // namespace
} // namespace kst
