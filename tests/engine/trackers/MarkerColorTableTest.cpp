// The shared colour tables against the flat byte table they replace: the same entry for every
// colour, one table per target direction across markers and sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../EngineStandIns.h"
#include "engine/trackers/MarkerColorTable.h"
#include "engine/trackers/TrackerFactory.h"
#include "support/ByteMarkerColorTable.h"

namespace kst {
namespace {

struct Target {
    uint8_t r, g, b;
};

// Entries of the table that differ from the reference, the first of them kept for the message.
size_t Differences(const MarkerColorTable& t, const std::vector<uint8_t>& reference, size_t& first)
{
    size_t n = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        if (t.At(i) != reference[i] && n++ == 0) {
            first = i;
        }
    }
    return n;
}

TEST(MarkerColorTable, EveryLookupEqualsTheByteTableOverTheWholeColourSpace)
{
    // Primaries, a mixed colour, grey (the farthest primaries at their nearest), a dark target with
    // few exact directions, a secondary, and black (a table of zeros).
    for (const Target c : {Target{255, 0, 0}, Target{230, 40, 90}, Target{128, 128, 128}, Target{1, 2, 3},
                           Target{0, 200, 255}, Target{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << int{c.r} << " " << int{c.g} << " " << int{c.b});
        const std::vector<uint8_t> reference = test::ByteMarkerColorTable(c.r, c.g, c.b);
        const std::shared_ptr<const MarkerColorTable> t = SharedMarkerColorTable(c.r, c.g, c.b);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Black(), reference[0]);
        size_t first = 0;
        EXPECT_EQ(Differences(*t, reference, first), 0u) << "first at " << first << ": " << int{t->At(first)}
                                                           << " for " << int{reference[first]};
        // Looked up a second time, from the filled cubes, and computed alone: the same entries.
        EXPECT_EQ(Differences(*t, reference, first), 0u);
        for (size_t i = 0; i < reference.size(); i += 97) {
            const auto r = static_cast<uint8_t>(i >> 16), g = static_cast<uint8_t>(i >> 8), b = static_cast<uint8_t>(i);
            if (t->Compute(r, g, b) != reference[i]) {
                ADD_FAILURE() << "computed alone, " << int{r} << " " << int{g} << " " << int{b};
                break;
            }
        }
    }
}

TEST(MarkerColorTable, OneTablePerDirectionFilledOnlyWhereLookedUp)
{
    const auto red = SharedMarkerColorTable(255, 0, 0);
    const auto dimRed = SharedMarkerColorTable(10, 0, 0); // the same direction, the same entries
    auto green = SharedMarkerColorTable(0, 255, 0);
    ASSERT_TRUE(red && dimRed && green);
    EXPECT_EQ(red.get(), dimRed.get());
    EXPECT_NE(red.get(), green.get());
    const size_t empty = red->BytesInUse();
    EXPECT_LT(empty, kMarkerColorTableSize / 32);
    (void)red->At(255, 0, 0);
    EXPECT_EQ(red->BytesInUse(), empty + MarkerColorTable::kCubeSize);
    (void)red->At(248, 7, 0); // the same cube
    (void)dimRed->At(250, 3, 5);
    EXPECT_EQ(red->BytesInUse(), empty + MarkerColorTable::kCubeSize);
    (void)red->At(0, 0, 0);
    EXPECT_EQ(red->BytesInUse(), empty + 2 * MarkerColorTable::kCubeSize);
    // A black target matches nothing and fills nothing.
    const auto black = SharedMarkerColorTable(0, 0, 0);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->At(255, 0, 0), 0);
    EXPECT_EQ(black->At(0, 0, 0), 0);
    EXPECT_EQ(black->BytesInUse(), empty);
    // Once no marker holds a table it is gone: the next marker of that colour starts an empty one.
    (void)green->At(0, 255, 0);
    const size_t all = MarkerColorTableBytesInUse();
    const size_t greenBytes = green->BytesInUse();
    green.reset();
    EXPECT_EQ(MarkerColorTableBytesInUse(), all - greenBytes);
    const auto again = SharedMarkerColorTable(0, 128, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->BytesInUse(), empty);
}

// What loading a settings file does to each source: its markers' colours, then their tables.
TEST(MarkerColorTable, SourcesWithTheSameMarkerColoursShareTheirTables)
{
    test::StandInWorld world;
    KstTrackerFactory factory;
    Services().trackers = &factory;
    SourceCount = 3;
    const Target colours[3] = {{255, 0, 0}, {0, 0, 255}, {200, 40, 160}};
    for (int s = 0; s < 3; ++s) {
        CreateSourceSlot(s, 0, 0, 64, 48);
        SourceEngine& e = *EngineOf(s);
        e.SetTrackingMode(kTrackMarkers);
        for (int i = 0; i < 3; ++i) {
            // The third source has its second and third markers the other way round.
            const Target c = colours[s == 2 && i > 0 ? 3 - i : i];
            e.SetMarkerActive(i, true);
            e.SetMarkerTargetColor(i, c.r, c.g, c.b);
            e.UpdateMarkerColorTable(i);
        }
    }
    auto table = [](int s, int i) { return EngineOf(s)->Objects()->markers[static_cast<size_t>(i)].lookup.get(); };
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(table(0, i), nullptr) << i;
        EXPECT_EQ(table(0, i), table(1, i)) << i;
    }
    EXPECT_EQ(table(2, 0), table(0, 0));
    EXPECT_EQ(table(2, 1), table(0, 2));
    EXPECT_EQ(table(2, 2), table(0, 1));
    EXPECT_NE(table(0, 1), table(0, 2));
    EXPECT_EQ(table(0, 3), nullptr); // an inactive marker gets none
    // A marker given a new colour leaves the table of the old one to the markers that keep it.
    SourceEngine& e = *EngineOf(1);
    e.SetMarkerTargetColor(0, 0, 0, 255);
    e.UpdateMarkerColorTable(0);
    EXPECT_EQ(table(1, 0), table(0, 1));
    EXPECT_EQ(table(0, 0), table(2, 0));
    DestroyAllSourceSlots();
    SourceCount = 0;
}

} // namespace
} // namespace kst
