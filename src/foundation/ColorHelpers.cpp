/*
 * Converts packed colours to hue, luminance and saturation and back in integer arithmetic,
 * lightens colours and draws random ones. LightenColor goes through RgbToHls, raises the luminance
 * and returns through HlsToRgb. RandomDistinctColor repeats one of the two random functions until
 * the result is far enough from the given colours. Each draw advances a shared generator, so the
 * order of calls decides which colours come out.
 */
#include "foundation/ColorHelpers.h"

#include <cstdlib>

#include <algorithm>

#include "platform/Random15.h"

namespace kst {

namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

// One channel of an HLS colour: n1 and n2 are the low and high levels, hue the channel's phase.
int HueToChannel(int n1, int n2, int hue) {
    // HlsToRgb passes a hue of 0..240 shifted by up to 80 either way, so one turn of the circle is
    // enough to bring it back.
    if (hue < 0) {
        hue += kHlsMax;
    }
    if (hue > kHlsMax) {
        hue -= kHlsMax;
    }
    if (hue < kHlsMax / 6) {
        // A ramp from n1 to n2 over 40 hue steps; adding 20, half the divisor, rounds the
        // quotient.
        return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
    }
    if (hue < kHlsMax / 2) {
        return n2;
    }
    if (hue < kHlsMax * 2 / 3) {
        return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
    }
    return n1;
}

uint8_t ToByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, kRgbMax)); }

} // namespace

Hls RgbToHls(uint32_t rgb) {
    const int r = RgbRed(rgb);
    const int g = RgbGreen(rgb);
    const int b = RgbBlue(rgb);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    Hls out;
    out.luminance = ((cMax + cMin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    if (cMax == cMin) {
        out.saturation = 0;
        out.hue = kUndefinedHue;
        return out;
    }
    const int sum = cMax + cMin;
    const int span = cMax - cMin;
    // The channels differ here, so neither divisor can be 0: sum is above 0, and rest is above 0
    // because the smallest channel is below 255.
    if (out.luminance <= kHlsMax / 2) {
        out.saturation = (span * kHlsMax + sum / 2) / sum;
    } else {
        const int rest = 2 * kRgbMax - sum;
        out.saturation = (span * kHlsMax + rest / 2) / rest;
    }
    // How far each channel lies below the largest, on a scale of 0..40. Yellow (255, 255, 0) gives
    // 0, 0 and 40, hence hue 40; magenta (255, 0, 255) gives 0 - 40, which wraps to 200.
    const int rDelta = ((cMax - r) * (kHlsMax / 6) + span / 2) / span;
    const int gDelta = ((cMax - g) * (kHlsMax / 6) + span / 2) / span;
    const int bDelta = ((cMax - b) * (kHlsMax / 6) + span / 2) / span;
    int hue;
    if (r == cMax) {
        hue = bDelta - gDelta;
    } else if (g == cMax) {
        hue = kHlsMax / 3 + rDelta - bDelta;
    } else {
        hue = 2 * kHlsMax / 3 + gDelta - rDelta;
    }
    if (hue < 0) {
        hue += kHlsMax;
    }
    if (hue > kHlsMax) {
        hue -= kHlsMax;
    }
    out.hue = hue;
    return out;
}

uint32_t HlsToRgb(const Hls& hls) {
    const int h = std::clamp(hls.hue, 0, kHlsMax);
    const int l = std::clamp(hls.luminance, 0, kHlsMax);
    const int s = std::clamp(hls.saturation, 0, kHlsMax);
    if (s == 0) {
        const uint8_t grey = ToByte(l * kRgbMax / kHlsMax);
        return MakeRgb(grey, grey, grey);
    }
    int high;
    // Pure red has l = 120 and s = 240, so high is 240 and low is 0. Red then reads phase 80 and
    // gets 240, which scales to 255, while green and blue get 0.
    if (l <= kHlsMax / 2) {
        high = (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax;
    } else {
        high = l + s - (l * s + kHlsMax / 2) / kHlsMax;
    }
    const int low = 2 * l - high;
    const int r = (HueToChannel(low, high, h + kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
    const int g = (HueToChannel(low, high, h) * kRgbMax + kHlsMax / 2) / kHlsMax;
    const int b = (HueToChannel(low, high, h - kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
    return MakeRgb(ToByte(r), ToByte(g), ToByte(b));
}

uint32_t LightenColor(uint8_t red, uint8_t green, uint8_t blue) {
    Hls hls = RgbToHls(MakeRgb(red, green, blue));
    // Integer tenths: the product cut towards zero exactly (170 x 1.2 in doubles is 203.99...).
    const int tenths = hls.luminance > 160 ? 12 : 15;
    // Luminance 100 becomes 150 and 170 becomes 204; 230 would become 276 and is held at 240,
    // which is white. Black has luminance 0 and stays black.
    hls.luminance = std::min(hls.luminance * tenths / 10, kHlsMax);
    return HlsToRgb(hls);
}

void RandomColor(uint8_t& red, uint8_t& green, uint8_t& blue) {
    // The cast cuts off the fraction, so 255 comes only from the largest draw, 32767.
    red = static_cast<uint8_t>(platform::Rand15() * 255.0 / 32767.0);
    green = static_cast<uint8_t>(platform::Rand15() * 255.0 / 32767.0);
    blue = static_cast<uint8_t>(platform::Rand15() * 255.0 / 32767.0);
}

void RandomLightColor(uint8_t& red, uint8_t& green, uint8_t& blue) {
    red = static_cast<uint8_t>(platform::Rand15() * 195.0 / 32767.0 + 60.0);
    green = static_cast<uint8_t>(platform::Rand15() * 195.0 / 32767.0 + 60.0);
    blue = static_cast<uint8_t>(platform::Rand15() * 195.0 / 32767.0 + 60.0);
}

uint32_t RandomDistinctColor(const std::vector<uint32_t>& existing, bool light) {
    // Close means within 5 in all three channels: beside (100, 100, 100), the colour (105, 95,
    // 100) is refused and (106, 100, 100) accepted.
    auto tooClose = [&](uint8_t r, uint8_t g, uint8_t b) {
        for (uint32_t c : existing)
            if (std::abs(RgbRed(c) - r) <= 5 && std::abs(RgbGreen(c) - g) <= 5 && std::abs(RgbBlue(c) - b) <= 5)
                return true;
        return false;
    };
    constexpr int kMaxDraws = 100000;
    uint8_t r = 0, g = 0, b = 0;
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        if (light)
            RandomLightColor(r, g, b);
        else
            RandomColor(r, g, b);
        if (!tooClose(r, g, b)) break;
    }
    // If the draws run out, this is the last one, even though it lies close to an existing colour.
    return MakeRgb(r, g, b);
}

} // namespace kst
