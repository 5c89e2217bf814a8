#pragma once
#include <cstdint>
#include <vector>

namespace kst {

// Colours are 0x00BBGGRR.
constexpr uint32_t MakeRgb(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
constexpr uint8_t RgbRed(uint32_t c) { return static_cast<uint8_t>(c); }
constexpr uint8_t RgbGreen(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t RgbBlue(uint32_t c) { return static_cast<uint8_t>(c >> 16); }

// Hue, luminance and saturation, each on the 0..240 scale of the classic colour dialogs.
// A grey has saturation 0 and hue 160.
struct Hls {
    int hue = 0;
    int luminance = 0;
    int saturation = 0;
};

Hls RgbToHls(uint32_t rgb);
uint32_t HlsToRgb(const Hls& hls);

// The colour with its luminance times 1.5 (times 1.2 above 160), at most 240; hue and saturation stay.
uint32_t LightenColor(uint8_t red, uint8_t green, uint8_t blue);

// Random colours from the process's 15-bit generator, red drawn first, then green, then blue:
// each byte Rand15() x 255 / 32767 (0..255), or Rand15() x 195 / 32767 + 60 (60..255).
void RandomColor(uint8_t& red, uint8_t& green, uint8_t& blue);
void RandomLightColor(uint8_t& red, uint8_t& green, uint8_t& blue);

// A random colour (light or full range) that differs from every colour of 'existing' (0x00BBGGRR)
// by more than 5 in at least one channel, so new zones and sequences stay apart on screen. The
// draws are bounded: a generator that stopped varying cannot hang the caller.
uint32_t RandomDistinctColor(const std::vector<uint32_t>& existing, bool light);

} // namespace kst
