#pragma once
#include <cstdint>

namespace kst {

// An image of 3 (or 4) bytes per pixel, rows of width x bytes, with an optional 16-bit hit count per
// pixel.
struct CountedImage {
    uint8_t* pixels = nullptr;
    uint16_t* counts = nullptr; // width x height, or nullptr
    int width = 0;
    int height = 0;
    int bytesPerPixel = 3;
};

// Colours are packed as bytes 0, 1, 2 of an int (0 erases); a 4-byte image takes byte 3 as well, so
// a colour with its alpha byte set draws even when black.
// Draws one pixel; only 0 < x < width and 0 < y < height are touched. With counts, drawing adds a
// hit and erasing removes one, and the pixel is cleared only when its last hit goes, so a pixel that
// another segment still covers stays drawn. Counts stop at 65535 and at 0.
void PlotPixel(int x, int y, const CountedImage& image, uint32_t colour);

constexpr int kMaxLineWidth = 64;

// A segment of lineWidth one-pixel Bresenham lines, each shifted one further pixel across the
// segment's main direction (down for mostly horizontal segments, right otherwise). Widths above
// kMaxLineWidth are drawn kMaxLineWidth wide; a segment with a coordinate beyond +-65536 is not drawn.
void DrawLineCounted(int x1, int y1, int x2, int y2, const CountedImage& image, int lineWidth, uint32_t colour);

} // namespace kst
