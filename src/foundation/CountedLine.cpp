/*
 * Draws and erases thick segments while counting the hits on each pixel, so that overlapping
 * segments can be removed one by one. DrawLineCounted splits a segment into parallel thin lines,
 * BresenhamLine walks each, and PlotPixel clips and counts. Erasing must repeat the coordinates
 * and width of the drawing call to take back the same hits.
 */
#include "foundation/CountedLine.h"

#include <cstdlib>
#include <initializer_list>

namespace kst {

void PlotPixel(int x, int y, const CountedImage& image, uint32_t colour) {
    if (image.pixels == nullptr || x <= 0 || y <= 0 || x >= image.width || y >= image.height) {
        return;
    }
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
    const int bytes = image.bytesPerPixel == 4 ? 4 : 3;
    uint8_t* p = image.pixels + index * static_cast<size_t>(bytes);
    if (colour != 0) {
        if (image.counts != nullptr && image.counts[index] < 0xFFFF) {
            ++image.counts[index];
        }
        p[0] = static_cast<uint8_t>(colour);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour >> 16);
        if (bytes == 4) {
            p[3] = static_cast<uint8_t>(colour >> 24);
        }
        return;
    }
    // Without counts an erase clears at once. With a count of 2, the first erase only lowers it to
    // 1 and the second clears the pixel.
    if (image.counts != nullptr) {
        if (image.counts[index] == 0) {
            return;
        }
        if (--image.counts[index] != 0) {
            return;
        }
    }
    p[0] = p[1] = p[2] = 0;
    if (bytes == 4) {
        p[3] = 0;
    }
}

namespace {

void BresenhamLine(int x1, int y1, int x2, int y2, const CountedImage& image, uint32_t colour) {
    // With dy negative, one error term serves both axes and a pass may step in both. From (0,0) to
    // (3,1) the pixels are (0,0), (1,0), (2,1), (3,1).
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1;
    int y = y1;
    for (;;) {
        // Plotting before the end test draws the last pixel, and a segment of zero length still
        // gets one.
        PlotPixel(x, y, image, colour);
        if (x == x2 && y == y2) {
            break;
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace

void DrawLineCounted(int x1, int y1, int x2, int y2, const CountedImage& image, int lineWidth, uint32_t colour) {
    // A wild coordinate from a lost track must not walk billions of pixels outside the frame.
    constexpr int kFar = 1 << 16;
    for (int v : {x1, y1, x2, y2}) {
        if (v < -kFar || v > kFar) {
            return;
        }
    }
    if (lineWidth > kMaxLineWidth) {
        lineWidth = kMaxLineWidth;
    }
    const bool mostlyHorizontal = std::abs(x2 - x1) > std::abs(y2 - y1);
    // Shifting across the main direction keeps the thin lines from sharing pixels, so one segment
    // adds at most one hit per pixel. A width of 0 or less draws nothing.
    for (int k = 0; k < lineWidth; ++k) {
        if (mostlyHorizontal) {
            BresenhamLine(x1, y1 + k, x2, y2 + k, image, colour);
        } else {
            BresenhamLine(x1 + k, y1, x2 + k, y2, image, colour);
        }
    }
}

} // namespace kst
