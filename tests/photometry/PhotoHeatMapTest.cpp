// The heat scale of the fibres and the layer that shows it over the photometry video.
#include <gtest/gtest.h>

#include <cmath>

#include "photometry/PhotoHeatMap.h"
#include "photometry/TrackingFunctionPhoto.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace kst::test {
namespace {

TEST(PhotoHeatMap, TheScaleRunsFromBlueAtTheMinimumToRedAtTheMaximum)
{
    struct Case {
        double value;
        PlotColour colour;
    };
    // Range -0.5 … 0.5: the quarters are cyan, green and yellow; beyond the ends their colours.
    const Case cases[] = {{-0.5, {0, 0, 255}}, {-0.25, {0, 255, 255}}, {0.0, {0, 255, 0}},  {0.25, {255, 255, 0}},
                          {0.5, {255, 0, 0}},  {-3.0, {0, 0, 255}},    {7.0, {255, 0, 0}}, {-0.375, {0, 128, 255}}};
    for (const Case& c : cases) {
        PlotColour got;
        ASSERT_TRUE(HeatColour(c.value, -0.5, 0.5, got)) << c.value;
        EXPECT_EQ(got, c.colour) << c.value;
    }
    PlotColour unused;
    EXPECT_FALSE(HeatColour(0.0, 0.2, 0.2, unused)) << "an empty range";
    EXPECT_FALSE(HeatColour(0.0, 0.3, -0.3, unused)) << "an inverted range (none has arrived yet)";
    EXPECT_FALSE(HeatColour(std::nan(""), -1.0, 1.0, unused));
}

// Only a ready fibre is coloured, over exactly its zone's pixels.
TEST(PhotoHeatMap, OnlyReadyFibresColourTheirZones)
{
    KST_Arena arena(0, "Arena");
    for (float x : {20.0f, 60.0f}) {
        auto zone = std::make_unique<KST_BasicZOI>(0);
        zone->AddShape(std::make_unique<KST_RectangleShape>(0, x, 20.0f, 5.0f, 5.0f, 0.0f, 3));
        zone->RebuildOutline();
        zone->ComputeBounds(80, 40);
        ASSERT_TRUE(arena.AddZone(std::move(zone)));
    }
    KST_TrackingFunctionPhoto photometry;
    photometry.RebuildFibers(&arena, 30);
    std::vector<uint8_t> layer;
    EXPECT_FALSE(DrawFibreHeatMaps(photometry, &arena, -1.0, 1.0, 80, 40, layer)) << "no fibre is ready yet";
    ASSERT_EQ(layer.size(), 80u * 40u * 4u);
    photometry.SetFibreValues(1, 100.0f, 100.0, 1.0); // the right fibre at the top of the range
    ASSERT_TRUE(DrawFibreHeatMaps(photometry, &arena, -1.0, 1.0, 80, 40, layer));
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &layer[(static_cast<size_t>(y) * 80 + static_cast<size_t>(x)) * 4];
        return PlotColour{p[2], p[1], p[0]};
    };
    EXPECT_EQ(pixel(60, 20), (PlotColour{255, 0, 0}));
    EXPECT_EQ(pixel(20, 20), (PlotColour{0, 0, 0})) << "the left fibre is not ready";
    EXPECT_EQ(pixel(60, 5), (PlotColour{0, 0, 0})) << "outside the zone";
    EXPECT_EQ(layer[(20 * 80 + 60) * 4 + 3], 255);
}

} // namespace
} // namespace kst::test
