// Size texts of shapes and the radius slider of dynamic zones, in pixels and in calibrated units.
#include <gtest/gtest.h>

#include <memory>

#include "zones/Shape.h"
#include "zones/ZoneNames.h"
#include "zones/ZoneSizeText.h"

namespace kst {
namespace {

TEST(ZoneSizeText, ShapesReadInPixelsOrInTheCalibratedUnit)
{
    KST_CircleShape circle(0, 50, 50, 20, 20, 0, 3);
    KST_RectangleShape rect(0, 100, 100, 50, 25, 0, 3);
    // Doubling happens before rounding: 30.4 and 10.6 give 60.8 and 21.2, shown as 61 x 21.
    // Rounding the halves first would give 60 x 22.
    KST_EllipseShape ellipse(0, 100, 100, 30.4f, 10.6f, 0, 3);
    const LengthUnits pixels;
    // The three factors are units per pixel for widths, heights and diameters, chosen so that each
    // shape reads 10.0: 100 x 0.1, 50 x 0.2 and 40 x 0.25. A mixed-up factor would change the
    // text.
    const LengthUnits cm{true, 0, 0.1, 0.2, 0.25};
    const LengthUnits inches{true, 1, 0.1, 0.2, 0.25};
    struct Case {
        const KST_Shape* shape;
        const LengthUnits* units;
        const char* text;
    };
    const Case cases[] = {
        {&circle, &pixels, "D = 40 pixel"},     {&circle, &cm, "D = 10.0 cm"},
        {&rect, &pixels, "100 x 50 pixel"},     {&rect, &cm, "10.0 x 10.0 cm"},
        {&rect, &inches, "10.0 x 10.0 in."},    {&ellipse, &pixels, "61 x 21 pixel"},
        {&circle, &inches, "D = 10.0 in."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShapeSizeText(*c.shape, *c.units), c.text);
    }
}

TEST(ZoneSizeText, APolygonShowsItsBoundingBox)
{
    KST_FreehandShape polygon(0, 0, 3);
    for (auto [x, y] : {std::pair{10.0f, 10.0f}, {110.0f, 20.0f}, {60.0f, 70.0f}}) {
        ASSERT_TRUE(polygon.AddPoint(x, y));
    }
    ASSERT_TRUE(polygon.BuildOutline());
    EXPECT_EQ(ShapeSizeText(polygon, LengthUnits{}), "100 x 60 pixel");
    // The box is 100 x 60 pixels, so 100 x 0.1 = 10.0 and 60 x 0.5 = 30.0; the third factor plays
    // no part.
    EXPECT_EQ(ShapeSizeText(polygon, LengthUnits{true, 0, 0.1, 0.5, 0.3}), "10.0 x 30.0 cm");
}

TEST(ZoneSizeText, RadiusSliderRangesAndTheWayBackToPixels)
{
    const RadiusSliderSetup px = RadiusSliderFor(37.5, LengthUnits{});
    EXPECT_EQ(px.caption, "Radius (pixel)");
    EXPECT_TRUE(px.integerDisplay);
    EXPECT_EQ(px.positionMin, 10);
    EXPECT_EQ(px.positionMax, 200);
    // The position is rounded to a whole step, while the value below keeps its fraction.
    EXPECT_EQ(px.position, 38);
    EXPECT_DOUBLE_EQ(px.value, 37.5);

    const LengthUnits cm{true, 0, 0.05, 0.05, 0.05};
    const RadiusSliderSetup c = RadiusSliderFor(100.0, cm);
    EXPECT_EQ(c.caption, "Radius (cm)");
    EXPECT_FALSE(c.integerDisplay);
    // Calibrated positions are tenths of the unit: the pixel range 10..200 times 0.05 gives
    // 0.5..10.0, hence positions 5..100, and a radius of 100 pixels stands at 50.
    EXPECT_EQ(c.positionMin, 5);
    EXPECT_EQ(c.positionMax, 100);
    EXPECT_DOUBLE_EQ(c.valueMin, 0.5);
    EXPECT_DOUBLE_EQ(c.valueMax, 10.0);
    EXPECT_DOUBLE_EQ(c.value, 5.0);
    EXPECT_EQ(c.position, 50);
    // 5.0 cm at 0.05 cm per pixel is a circle of half size 100 pixels.
    EXPECT_DOUBLE_EQ(RadiusPixelsFromSlider(5.0, cm), 100.0);
    EXPECT_EQ(RadiusSliderFor(10, LengthUnits{true, 1, 1, 1, 1}).caption, "Radius (in.)");
    // A calibration without a usable factor keeps pixels instead of an infinite radius.
    const LengthUnits broken{true, 0, 0.0, 0.0, 0.0};
    EXPECT_EQ(RadiusSliderFor(40, broken).caption, "Radius (pixel)");
    EXPECT_DOUBLE_EQ(RadiusPixelsFromSlider(40, broken), 40.0);
}

TEST(ZoneNames, SlashesTabsAndLineBreaksAreRefused)
{
    for (const char* bad : {"Left/Right", "a\tb", "two\nlines", "cr\r"}) {
        EXPECT_EQ(NameCharacterRefusal(bad, "Zone"), "Zone name can not contain '/', tab or line break characters.") << bad;
    }
    // An empty result means the name is accepted; a backslash, colon, dot or space is no reason to
    // refuse it.
    EXPECT_TRUE(NameCharacterRefusal("Left \\ Right: 1.2", "Zone").empty());
}

} // namespace
} // namespace kst
