/*
 * Checks the list of connections drawn between markers: the defaults of a new entry, how ids are
 * given out and how a colour is stored. Entries are addressed by index, which shifts when an
 * earlier one is removed, while the id stays with its entry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/MrkConnect.h"

namespace kst {
namespace {

std::vector<int> Ids(const CMrkConnect& c)
{
    std::vector<int> ids;
    for (int i = 0; i < c.GetCount(); ++i) {
        ids.push_back(c.GetId(i));
    }
    return ids;
}

TEST(MrkConnectTest, NewConnectionIsAnUnnamedGreenLineWithoutEndPoints)
{
    CMrkConnect c;
    c.AddConnection();
    ASSERT_EQ(c.GetCount(), 1);
    EXPECT_EQ(c.GetId(0), 0);
    EXPECT_EQ(c.GetName(0), "");
    EXPECT_EQ(c.GetFirstPoint(0), -1);
    EXPECT_EQ(c.GetSecondPoint(0), -1);
    uint8_t r = 1, g = 1, b = 1;
    c.GetColor(0, r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c.Connection(0).bgra[3], 255);
    EXPECT_FLOAT_EQ(c.GetGreenFraction(0), 1.0f);
}

// A new id is the last entry's id plus one, or 0 in an empty list; gaps are not refilled. Removing
// index 1 from 0, 1, 2 leaves 0, 2, and the next id is 3.
TEST(MrkConnectTest, IdsFollowTheLastConnection)
{
    CMrkConnect c;
    for (int i = 0; i < 3; ++i) c.AddConnection();
    c.SetName(2, "nose-neck");
    c.RemoveAt(1);
    c.AddConnection();
    EXPECT_EQ(Ids(c), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(c.GetName(1), "nose-neck");
    // A freed id at the end comes back.
    c.RemoveAt(2);
    c.AddConnection();
    EXPECT_EQ(Ids(c), (std::vector<int>{0, 2, 3}));
    c.SetId(2, 40); // as a settings reader does
    c.AddConnection();
    EXPECT_EQ(c.GetId(3), 41);
    c.RemoveAll();
    EXPECT_EQ(c.GetCount(), 0);
    c.AddConnection();
    EXPECT_EQ(c.GetId(0), 0);
}

TEST(MrkConnectTest, SetColorWritesAllThreeForms)
{
    CMrkConnect c;
    c.AddConnection();
    c.SetColor(0, 255, 128, 0);
    uint8_t r = 0, g = 0, b = 9;
    c.GetColor(0, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 0);
    EXPECT_FLOAT_EQ(c.GetRedFraction(0), 1.0f);
    EXPECT_NEAR(c.GetGreenFraction(0), 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(c.GetBlueFraction(0), 0.0f);
    const MrkConnection& k = c.Connection(0);
    EXPECT_EQ(k.bgra, (std::array<uint8_t, 4>{0, 128, 255, 255}));
    // Both arrays run blue, green, red, but the fourth element is 255 in bgra and 0 in scalar.
    EXPECT_EQ(k.scalar, (std::array<double, 4>{0.0, 128.0, 255.0, 0.0}));
}

} // namespace
} // namespace kst
