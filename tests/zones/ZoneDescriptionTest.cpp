/*
 * Feeds short text descriptions to the parser and checks the zone, frame size and error text it
 * fills in. Accepted text is judged through the resulting shapes and point containment, partly as
 * a character map; rejected text must give an exact message. Each parse starts with a new zone, so
 * shapes from one text cannot affect another.
 */
#include "zones/ZoneDescription.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

TEST(ZoneDescriptionTest, MapOfARingWithCrLfLines) {
    KST_BasicZOI zone(0);
    ZoneDescription d;
    std::string error;
    ASSERT_TRUE(ParseZoneDescription("frame 9 5\r\nrect 4 2 3 2   # outer\r\nrect 4 2 1 1 difference\r\n", zone, d, error))
        << error;
    EXPECT_EQ(d.frameWidth, 9);
    EXPECT_EQ(d.frameHeight, 5);
    // Rectangle x 1..7, y 0..4 minus x 3..5, y 1..3. The crossing rule puts the left and top edges
    // inside and the right and bottom ones outside: columns 1..6 and rows 0..3, minus 3..4 x 1..2.
    EXPECT_EQ(RenderContainmentMap(zone, d.frameWidth, d.frameHeight),
              ".######..\n"
              ".##..##..\n"
              ".##..##..\n"
              ".######..\n"
              ".........\n");
    // A step of 2 samples columns 0, 2, 4, 6, 8 and rows 0, 2, 4 of the map above, so the hole
    // shows only at column 4 of row 2.
    EXPECT_EQ(RenderContainmentMap(zone, 9, 5, 2), ".###.\n.#.#.\n.....\n");
}

TEST(ZoneDescriptionTest, ShapesAndOperations) {
    KST_BasicZOI zone(0);
    ZoneDescription d;
    std::string error;
    ASSERT_TRUE(ParseZoneDescription("circle 20 20 10\nellipse 40 20 8 4 90 union\npoly xor 0 0 10 0 0 10\n", zone, d, error))
        << error;
    ASSERT_EQ(zone.ShapeCount(), 3);
    EXPECT_EQ(zone.ShapeAt(0)->Type(), kShapeCircle);
    EXPECT_EQ(zone.ShapeAt(1)->operation, 3);
    EXPECT_EQ(zone.ShapeAt(2)->operation, 2);
    // The angle is in degrees: half sizes 8 x 4 turned by 90 span x 36..44 and y 12..28. Unturned,
    // both expectations would flip.
    EXPECT_TRUE(zone.ContainsPoint(40, 26)); // turned: 8 high
    EXPECT_FALSE(zone.ContainsPoint(46, 20));
}

TEST(ZoneDescriptionTest, BadLinesAreReportedWithTheirNumber) {
    // Comment lines count in the numbering, and numeric-looking values such as 1e300 and nan are
    // refused as well.
    struct Case { const char* text; const char* error; } cases[] = {
        {"circle 1 2\n", "line 1: circle needs X Y R"},
        {"# c\nsquare 1 2 3\n", "line 2: unknown shape 'square'"},
        {"rect 1 2 3 x\n", "line 1: bad value 'x'"},
        {"circle 1 2 1e300\n", "line 1: bad value '1e300'"},
        {"poly 0 0 5 5 10 10\n", "line 1: the points of the polygon lie on one line"},
        {"poly 0 0 5 5\n", "line 1: poly needs at least three X Y pairs"},
        {"frame 0 10\n", "line 1: frame needs a width and a height of 1..4096"},
        {"circle nan 1 2\n", "line 1: bad value 'nan'"},
    };
    for (const Case& c : cases) {
        KST_BasicZOI zone(0);
        ZoneDescription d;
        std::string error;
        EXPECT_FALSE(ParseZoneDescription(c.text, zone, d, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
} // namespace kst
