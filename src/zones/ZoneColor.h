#pragma once
#include <cstdint>

namespace kst {

// A zone colour as stored: blue, green, red, alpha. As a 32-bit layer value it is 0xAARRGGBB.
struct ZoneColor {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 255;

    static ZoneColor FromRgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) {
        return {blue, green, red, alpha};
    }
    uint32_t ToLayerValue() const {
        return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
    }
    // A zero layer value is transparent, so pure black is kept as red 1.
    ZoneColor NeverBlack() const {
        if (r == 0 && g == 0 && b == 0)
            return {0, 0, 1, a};
        return *this;
    }
    bool operator==(const ZoneColor&) const = default;
};

// The random colour of a new zone (light: each channel 60..255, otherwise 0..255; red drawn first),
// and the lighter fill shade of a colour.
ZoneColor DrawRandomZoneColor(bool light);
ZoneColor LightenZoneColor(const ZoneColor& c);

} // namespace kst
