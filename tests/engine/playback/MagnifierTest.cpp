/*
 * Each pixel of the frame copy carries its own coordinates, so after zooming, a pixel of the
 * working frame tells which copy pixel was magnified onto it. The working frame starts black,
 * which separates untouched pixels from drawn ones. Reading a single pixel's colour is checked on
 * the same frame.
 */
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"
#include "engine/playback/Magnifier.h"

namespace kst {
namespace {

class MagnifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MakeFileSources(1, 64, 48);
        SourceEngine& e = *EngineOf(0);
        ASSERT_NE(e.FrameCopy(), nullptr);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                uint8_t* c = e.FrameCopy() + (y * 64 + x) * 4;
                // Both coordinates fit in a byte at 64 x 48. The 200 marks a pixel as coming from
                // the copy, and the differing fourth bytes, 0x11 and 0x77, would expose a zoom
                // that copied all four.
                c[0] = uint8_t(x), c[1] = uint8_t(y), c[2] = 200, c[3] = 0x11;
                uint8_t* w = e.WorkingFrame() + (y * 64 + x) * 4;
                w[0] = w[1] = w[2] = 0, w[3] = 0x77;
            }
        }
    }
    void TearDown() override { test::ResetPlaybackWorld(); }
    // The copy pixel (x, y) shown at working pixel (X, Y), or (-1, -1) when untouched.
    std::pair<int, int> At(int X, int Y)
    {
        const uint8_t* w = EngineOf(0)->WorkingFrame() + (Y * 64 + X) * 4;
        EXPECT_EQ(w[3], 0x77) << "the fourth byte stays";
        return w[2] == 200 ? std::make_pair(int(w[0]), int(w[1])) : std::make_pair(-1, -1);
    }
};

TEST_F(MagnifierTest, NeighbourhoodIsMagnifiedElevenTimesAroundTheZoomPoint)
{
    ZoomFrame(*EngineOf(0), 30, 20);
    struct Case {
        // Around x = 30 the centre block covers 25 to 35, the next 36 to 46, and 47 begins the one
        // for 32. To the left, 14 to 24 show 29, and X = 0 falls in the block for 27.
        int X, Y, x, y;
    } cases[] = {
        {30, 20, 30, 20}, {25, 15, 30, 20}, {35, 25, 30, 20}, // the zoom point's block is centred
        {36, 20, 31, 20}, {24, 20, 29, 20}, {46, 20, 31, 20}, {47, 20, 32, 20},
        {30, 31, 30, 21}, {63, 47, 33, 22}, {0, 0, 27, 18}, {2, 4, 27, 19},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(At(c.X, c.Y), std::make_pair(c.x, c.y)) << c.X << "," << c.Y;
    }
}

TEST_F(MagnifierTest, BlocksAreClippedAtTheFrameEdgeAndOutsidePointsDoNothing)
{
    // The centre block would span -5 to 5, so only 0 to 5 remains. At the far corner (63 + 5) / 11
    // gives 6 and (47 + 5) / 11 gives 4.
    ZoomFrame(*EngineOf(0), 0, 0);
    EXPECT_EQ(At(0, 0), std::make_pair(0, 0));
    EXPECT_EQ(At(5, 5), std::make_pair(0, 0));
    EXPECT_EQ(At(6, 0), std::make_pair(1, 0));
    EXPECT_EQ(At(63, 47), std::make_pair(6, 4)) << "the sixth neighbour reaches the far edge";
    // The working frame must be black again, or marks of the first zoom would hide whether the
    // outside points drew.
    SetUp();
    for (auto [x, y] : {std::make_pair(-1, 5), std::make_pair(64, 5), std::make_pair(5, 48)}) {
        ZoomFrame(*EngineOf(0), x, y);
    }
    EXPECT_EQ(At(5, 5), std::make_pair(-1, -1));

    uint8_t r = 1, g = 2, b = 3;
    // The row comes before the column: row 48 is just past the last, and the call must leave the
    // output alone.
    EXPECT_FALSE(GetPixelColor(*EngineOf(0), 48, 0, r, g, b));
    EXPECT_EQ(r, 1);
    std::fill_n(EngineOf(0)->WorkingFrame() + (10 * 64 + 7) * 4, 3, uint8_t(0));
    EngineOf(0)->WorkingFrame()[(10 * 64 + 7) * 4 + 2] = 99;
    EXPECT_TRUE(GetPixelColor(*EngineOf(0), 10, 7, r, g, b));
    EXPECT_EQ(r, 99);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
}

} // namespace
} // namespace kst
