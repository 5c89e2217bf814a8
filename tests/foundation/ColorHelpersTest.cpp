/*
 * Checks conversion between RGB and a hue, luminance and saturation triple with integer parts up
 * to 240, and the helpers built around it. Lightening is verified by converting a colour,
 * replacing its luminance and converting back. The random colour helpers draw from a seeded
 * generator whose state carries over between calls, so the seed has to be set before exact values
 * are compared.
 */
#include "foundation/ColorHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Random15.h"

namespace kst {
namespace {

TEST(ColorHelpersTest, RgbToHlsOnThe240Scale) {
    // The pure colours lie 40 hue steps apart, starting at red. Greys have no hue and report 160
    // with saturation 0. Luminance follows the largest plus the smallest channel: (128, 0, 0)
    // gives 128 * 240 / 510, about 60.
    struct Case {
        uint32_t rgb;
        int h, l, s;
    } cases[] = {
        {MakeRgb(255, 0, 0), 0, 120, 240},   {MakeRgb(255, 255, 0), 40, 120, 240},
        {MakeRgb(0, 255, 0), 80, 120, 240},  {MakeRgb(0, 255, 255), 120, 120, 240},
        {MakeRgb(0, 0, 255), 160, 120, 240}, {MakeRgb(255, 0, 255), 200, 120, 240},
        {MakeRgb(255, 255, 255), 160, 240, 0}, {MakeRgb(0, 0, 0), 160, 0, 0},
        {MakeRgb(128, 128, 128), 160, 120, 0}, {MakeRgb(128, 0, 0), 0, 60, 240},
        {MakeRgb(255, 128, 128), 0, 180, 240},
    };
    for (const auto& c : cases) {
        const Hls hls = RgbToHls(c.rgb);
        EXPECT_EQ(hls.hue, c.h) << std::hex << c.rgb;
        EXPECT_EQ(hls.luminance, c.l) << std::hex << c.rgb;
        EXPECT_EQ(hls.saturation, c.s) << std::hex << c.rgb;
    }
}

TEST(ColorHelpersTest, HlsRoundTripStaysWithinOneStep) {
    // The steps 15, 17 and 51 divide 255, so both ends of each channel are included.
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 51) {
                const uint32_t c = MakeRgb(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
                const uint32_t back = HlsToRgb(RgbToHls(c));
                // The triple is coarser than three bytes, so a channel may come back up to 3 off.
                EXPECT_LE(std::abs(RgbRed(back) - r), 3) << r << "," << g << "," << b;
                EXPECT_LE(std::abs(RgbGreen(back) - g), 3) << r << "," << g << "," << b;
                EXPECT_LE(std::abs(RgbBlue(back) - b), 3) << r << "," << g << "," << b;
            }
        }
    }
    EXPECT_EQ(HlsToRgb({0, 120, 240}), MakeRgb(255, 0, 0));
    // At luminance 240 or 0 the result is white or black, whatever the hue and saturation.
    EXPECT_EQ(HlsToRgb({80, 240, 100}), MakeRgb(255, 255, 255));
    EXPECT_EQ(HlsToRgb({80, 0, 100}), MakeRgb(0, 0, 0));
}

TEST(ColorHelpersTest, LightenRaisesLuminanceKeepingHueAndSaturation) {
    // Colours whose luminance is 94, 160, 170 and 220, coloured and grey.
    struct Case {
        // The rows up to luminance 160 grow by half, as 94 to 141, with fractions dropped: 71
        // gives 106. Those from 170 grow by a fifth, 170 to 204, and stop at 240, as 220 would
        // give 264.
        uint32_t rgb;
        int before, after;
    } cases[] = {
        {MakeRgb(100, 100, 100), 94, 141},  {MakeRgb(170, 170, 170), 160, 240},
        {MakeRgb(181, 181, 181), 170, 204}, {MakeRgb(234, 234, 234), 220, 240},
        {MakeRgb(150, 50, 0), 71, 106},     {MakeRgb(200, 140, 140), 160, 240},
        {MakeRgb(220, 140, 0), 104, 156},   {MakeRgb(240, 200, 200), 207, 240},
    };
    for (const auto& c : cases) {
        const Hls hls = RgbToHls(c.rgb);
        ASSERT_EQ(hls.luminance, c.before) << std::hex << c.rgb;
        const uint32_t lighter = LightenColor(RgbRed(c.rgb), RgbGreen(c.rgb), RgbBlue(c.rgb));
        EXPECT_EQ(lighter, HlsToRgb({hls.hue, c.after, hls.saturation})) << std::hex << c.rgb;
    }
}

TEST(ColorHelpersTest, RandomColoursUseTheFifteenBitGenerator) {
    platform::SeedRand15(1);
    uint8_t r, g, b;
    RandomColor(r, g, b);
    // 41, 18467, 6334 scaled by 255 / 32767, red first.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 143);
    EXPECT_EQ(b, 49);
    // Seeding again repeats the three draws, now spread over 60 to 255: 18467 * 195 / 32767 is
    // 109.9, which gives 60 + 109 = 169.
    platform::SeedRand15(1);
    RandomLightColor(r, g, b);
    EXPECT_EQ(r, 60);
    EXPECT_EQ(g, 169);
    EXPECT_EQ(b, 97);
    for (int i = 0; i < 2000; ++i) {
        RandomLightColor(r, g, b);
        ASSERT_GE(std::min({r, g, b}), 60);
    }
}

} // namespace
} // namespace kst
