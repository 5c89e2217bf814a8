/*
 * Enlarges a small patch of the frame copy into the working frame, and reads single colours back
 * from the working frame. Source pixels come from the copy, not from the picture being drawn, so
 * finished blocks do not feed later ones. A colour read after a zoom is that of the enlarged
 * picture.
 */
#include "engine/playback/Magnifier.h"

#include <algorithm>
#include <cstring>

#include "engine/SourceEngine.h"

namespace kst {

namespace {
constexpr int kReach = 6;   // pixels either side of the zoom point
// Odd, so a block has a middle pixel with kFactor / 2 = 5 pixels on either side.
constexpr int kFactor = 11; // block size
} // namespace

void ZoomFrame(SourceEngine& e, int zx, int zy)
{
    const KST_Frame* f = e.FullFrame();
    if (f == nullptr || e.FrameCopy() == nullptr || e.WorkingFrame() == nullptr) {
        return;
    }
    const int w = f->width, h = f->height;
    if (zx < 0 || zy < 0 || zx >= w || zy >= h) {
        return;
    }
    const uint8_t* src = e.FrameCopy();
    uint8_t* dst = e.WorkingFrame();
    const size_t stride = static_cast<size_t>(w) * 4;
    for (int y = std::max(0, zy - kReach); y <= std::min(h - 1, zy + kReach); ++y) {
        // Blocks abut: with zy = 100, y = 99 fills rows 84 to 94 and y = 100 starts at 95.
        const int top = zy + kFactor * (y - zy) - kFactor / 2;
        const int rowFirst = std::max(top, 0), rowLast = std::min(top + kFactor, h) - 1;
        // Near an edge a block can lie wholly outside: zy = 3, y = 0 gives rows 0 to -25.
        if (rowFirst > rowLast) {
            continue;
        }
        uint8_t* firstRow = dst + static_cast<size_t>(rowFirst) * stride;
        int spanFirst = w, spanLast = -1;
        for (int x = std::max(0, zx - kReach); x <= std::min(w - 1, zx + kReach); ++x) {
            const int left = zx + kFactor * (x - zx) - kFactor / 2;
            const uint8_t* p = src + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
            for (int c = std::max(left, 0); c < std::min(left + kFactor, w); ++c) {
                std::memcpy(firstRow + static_cast<size_t>(c) * 4, p, 3);
                spanFirst = std::min(spanFirst, c);
                spanLast = std::max(spanLast, c);
            }
        }
        // The first row serves as the pattern for the rest; abutting blocks leave no gap in its
        // span.
        for (int r = rowFirst + 1; r <= rowLast && spanFirst <= spanLast; ++r) {
            uint8_t* row = dst + static_cast<size_t>(r) * stride;
            for (int c = spanFirst; c <= spanLast; ++c) {
                std::memcpy(row + static_cast<size_t>(c) * 4, firstRow + static_cast<size_t>(c) * 4, 3);
            }
        }
    }
}

// Takes the row before the column, unlike ZoomFrame.
bool GetPixelColor(SourceEngine& e, int y, int x, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    const KST_Frame* f = e.FullFrame();
    if (f == nullptr || e.WorkingFrame() == nullptr || x < 0 || y < 0 || x >= f->width || y >= f->height) {
        return false;
    }
    const uint8_t* p = e.WorkingFrame() + (static_cast<size_t>(y) * static_cast<size_t>(f->width) + x) * 4;
    red = p[2];
    green = p[1];
    blue = p[0];
    return true;
}

} // namespace kst
