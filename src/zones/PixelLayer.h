#pragma once
#include <cstdint>

namespace kst {

// A 32-bit pixel image as the drawing routines see it: first pixel, row stride in bytes, size.
// Pixel (x, y) is pixels[x + y * strideBytes / 4]. A zero byte is transparent in an overlay layer.
struct PixelLayer {
    uint32_t* pixels = nullptr;
    int strideBytes = 0;
    int width = 0;
    int height = 0;

    bool Valid() const { return pixels != nullptr && width > 0 && height > 0 && strideBytes >= width * 4; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t& At(int x, int y) const { return pixels[x + static_cast<int64_t>(y) * (strideBytes / 4)]; }
};

// The colours a zone takes from its source's display settings when it draws.
struct ZoneDrawStyle {
    uint32_t handleColor = 0xFF0000FFu;  // handle dots of selected shapes and zones
    uint32_t clearValue = 0;             // the layer's empty value, painted into holes of a fill
    uint32_t innerDotColor = 0xFFFFFFFFu; // inside of every dot (the first source's setting)
};

} // namespace kst
