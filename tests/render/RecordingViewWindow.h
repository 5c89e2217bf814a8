/*
 * Present copies the caller's rows into a buffer of its own under a mutex, and Pixel and Width
 * read that copy under the same lock, so a test can look at it while another thread presents. Two
 * atomic counters tell how often Present and CloseView ran, and the free functions pack and split
 * pixel values in the layout Pixel returns.
 */
#pragma once
// A view window for tests: keeps a copy of the last picture presented into it.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "render/RenderViewWindow.h"

namespace kst::test {

class RecordingViewWindow final : public RenderViewWindow {
public:
    void Present(const uint8_t* pixels, int width, int height, int strideBytes) override
    {
        std::lock_guard<std::mutex> g(mutex_);
        width_ = width;
        height_ = height;
        picture_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (int y = 0; y < height; ++y) {
            // Rows are packed here whatever the source stride: at width 2 and stride 12, row 1 is
            // read at byte 12 and stored at byte 8.
            std::memcpy(picture_.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
                        pixels + static_cast<size_t>(y) * static_cast<size_t>(strideBytes),
                        static_cast<size_t>(width) * 4);
        }
        // Counted after the copy, so whoever sees the new count finds that picture or a later one.
        presents.fetch_add(1);
    }
    void CloseView() override { closed.fetch_add(1); }

    // Blue, green, red, alpha of the last picture at (x, y); zero when there is none.
    uint32_t Pixel(int x, int y) const
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Before the first Present both sizes are 0, so no coordinate gets through to the empty
        // buffer.
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, picture_.data() + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4, 4);
        return v;
    }
    int Width() const
    {
        std::lock_guard<std::mutex> g(mutex_);
        return width_;
    }

    std::atomic<int> presents{0};
    std::atomic<int> closed{0};

private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> picture_;
    int width_ = 0, height_ = 0;
};

// Bgra(1, 2, 3) gives 0xFF010203. Components must lie in 0 to 255, or they spill into their
// neighbours.
inline uint32_t Bgra(int r, int g, int b, int a = 255)
{
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
           static_cast<uint32_t>(a) << 24;
}
inline int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

} // namespace kst::test
