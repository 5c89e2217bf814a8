// Colour sources of the zones. They stand in for the shared colour helpers until those exist, and
// are the only place to switch when they do.
#include <algorithm>

#include "platform/Random15.h"
#include "zones/ZoneColor.h"

namespace kst {
namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;

int HueToRgb(int n1, int n2, int hue) {
    if (hue < 0)
        hue += kHlsMax;
    if (hue > kHlsMax)
        hue -= kHlsMax;
    if (hue < kHlsMax / 6)
        return n1 + (((n2 - n1) * hue + (kHlsMax / 12)) / (kHlsMax / 6));
    if (hue < kHlsMax / 2)
        return n2;
    if (hue < (kHlsMax * 2) / 3)
        return n1 + (((n2 - n1) * (((kHlsMax * 2) / 3) - hue) + (kHlsMax / 12)) / (kHlsMax / 6));
    return n1;
}

} // namespace

ZoneColor DrawRandomZoneColor(bool light) {
    auto channel = [light]() {
        const int v = platform::Rand15();
        return static_cast<uint8_t>(light ? v * 195 / 32767 + 60 : v * 255 / 32767);
    };
    const uint8_t r = channel();
    const uint8_t g = channel();
    const uint8_t b = channel();
    return ZoneColor::FromRgb(r, g, b);
}

// Hue, luminance and saturation on the 0..240 scale; luminance x1.5 (x1.2 above 160), at most 240.
ZoneColor LightenZoneColor(const ZoneColor& c) {
    const int r = c.r, g = c.g, b = c.b;
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    int lum = (((cMax + cMin) * kHlsMax) + kRgbMax) / (2 * kRgbMax);
    int hue = 0;
    int sat = 0;
    if (cMax != cMin) {
        if (lum <= kHlsMax / 2)
            sat = (((cMax - cMin) * kHlsMax) + ((cMax + cMin) / 2)) / (cMax + cMin);
        else
            sat = (((cMax - cMin) * kHlsMax) + ((2 * kRgbMax - cMax - cMin) / 2)) / (2 * kRgbMax - cMax - cMin);
        const int rDelta = (((cMax - r) * (kHlsMax / 6)) + ((cMax - cMin) / 2)) / (cMax - cMin);
        const int gDelta = (((cMax - g) * (kHlsMax / 6)) + ((cMax - cMin) / 2)) / (cMax - cMin);
        const int bDelta = (((cMax - b) * (kHlsMax / 6)) + ((cMax - cMin) / 2)) / (cMax - cMin);
        if (r == cMax)
            hue = bDelta - gDelta;
        else if (g == cMax)
            hue = (kHlsMax / 3) + rDelta - bDelta;
        else
            hue = ((2 * kHlsMax) / 3) + gDelta - rDelta;
        if (hue < 0)
            hue += kHlsMax;
        if (hue > kHlsMax)
            hue -= kHlsMax;
    }
    lum = std::min(static_cast<int>(lum * (lum > 160 ? 1.2 : 1.5)), kHlsMax);
    int outR, outG, outB;
    if (sat == 0) {
        outR = outG = outB = (lum * kRgbMax) / kHlsMax;
    } else {
        const int m2 = lum <= kHlsMax / 2 ? (lum * (kHlsMax + sat) + (kHlsMax / 2)) / kHlsMax
                                          : lum + sat - ((lum * sat) + (kHlsMax / 2)) / kHlsMax;
        const int m1 = 2 * lum - m2;
        outR = (HueToRgb(m1, m2, hue + (kHlsMax / 3)) * kRgbMax + (kHlsMax / 2)) / kHlsMax;
        outG = (HueToRgb(m1, m2, hue) * kRgbMax + (kHlsMax / 2)) / kHlsMax;
        outB = (HueToRgb(m1, m2, hue - (kHlsMax / 3)) * kRgbMax + (kHlsMax / 2)) / kHlsMax;
    }
    auto clampByte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    return ZoneColor::FromRgb(clampByte(outR), clampByte(outG), clampByte(outB), c.a);
}

} // namespace kst
