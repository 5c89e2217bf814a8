#include <gtest/gtest.h>

#include "experiments/AnalysisElements.h"

namespace kst {
namespace {

std::vector<std::pair<int, int>> Shape(const KST_AnalElemList& l)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < l.Count(); ++i) v.push_back({l.At(i)->Kind(), l.At(i)->Index()});
    return v;
}

using Elems = std::vector<std::pair<int, int>>;

TEST(AnalysisElementsTest, ListKeepsArenaZonesThenSequences)
{
    KST_AnalElemList l;
    l.Rebuild(true, 3, 2);
    EXPECT_EQ(Shape(l), (Elems{{0, -1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}));
    l.AddZoneElem(3); // before the first sequence element
    EXPECT_EQ(Shape(l), (Elems{{0, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}}));
    l.AddSeqElem(2);
    EXPECT_EQ(Shape(l).back(), (std::pair<int, int>{2, 2}));
    l.RemoveZoneElem(1); // later zones move down, sequences keep their indexes
    EXPECT_EQ(Shape(l), (Elems{{0, -1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}));
    l.RemoveSeqElem(7);
    EXPECT_EQ(l.Count(), 7);
    EXPECT_TRUE(l.HasZoneElem(2));
    EXPECT_FALSE(l.HasZoneElem(-1)); // the arena element is no zone element
    // Without an arena the sequences are left out; an empty list takes a zone element first.
    l.Rebuild(false, 1, 4);
    EXPECT_EQ(Shape(l), (Elems{{0, -1}, {1, 0}}));
    KST_AnalElemList empty;
    empty.AddZoneElem(0);
    EXPECT_EQ(Shape(empty), (Elems{{1, 0}}));
}

TEST(AnalysisElementsTest, ParametersFileAppliesOnlyToTheSameElements)
{
    KST_AnalElemList l;
    l.Rebuild(true, 1, 1);
    l.At(0)->commonFlag = false;
    l.At(0)->commonValue1 = 7;
    l.At(0)->commonValue2 = 9;
    l.At(0)->parameterFlags = {true, false, true};
    l.At(1)->parameterFlags = {false, false, true};
    l.At(2)->elementFlags = {false, true};
    const std::vector<uint8_t> bytes = l.Encode(false);
    // Count, the three common values, then 5 int32 for the arena and 8 for each other element.
    EXPECT_EQ(bytes.size(), 4u * (1 + 3 + 5 + 8 + 8));
    EXPECT_EQ(l.Encode(true), (std::vector<uint8_t>{0, 0, 0, 0}));

    KST_AnalElemList same;
    same.Rebuild(true, 1, 1);
    ASSERT_TRUE(same.Apply(bytes));
    EXPECT_EQ(same.Encode(false), bytes);
    EXPECT_FALSE(same.At(2)->commonFlag);
    EXPECT_EQ(same.At(2)->commonValue1, 7);

    KST_AnalElemList other;
    other.Rebuild(true, 2, 1);
    EXPECT_FALSE(other.Apply(bytes));
    EXPECT_TRUE(other.At(0)->commonFlag);
}

} // namespace
} // namespace kst
