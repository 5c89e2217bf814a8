// A window that keeps its own pictures while a frame thread uploads, the render thread and the
// user-interface thread both present, and a paint thread keeps painting what it was handed: the
// paint must never see a picture being written. Every frame is one flat grey level, so a torn
// picture (rows of two levels, or a tile and its window-size picture of two frames) shows at once;
// the sanitizers see any access of the presenting side to the painted picture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "render/CViewsD3DWnd.h"
#include "render/PictureExchange.h"
#include "RecordingViewWindow.h"

namespace kst {
namespace {

class KeepingWindow final : public RenderViewWindow {
public:
    void Present(const uint8_t*, int, int, int) override { plainPresents.fetch_add(1); }
    bool BeginPicture(int tw, int th, int sw, int sh, ViewPicture& p) override { return pictures.Begin(tw, th, sw, sh, p); }
    bool KeepsPictures() const override { return true; }
    void PublishPicture() override
    {
        if (pictures.Publish()) {
            published.fetch_add(1);
        }
    }
    PictureExchange pictures;
    std::atomic<int> published{0};
    std::atomic<int> plainPresents{0};
};

// The one level of every pixel of the image, or -1 when they differ.
int FlatLevel(const PictureExchange::Image& image)
{
    if (image.pixels.empty()) {
        return -1;
    }
    const uint32_t first = image.pixels.front();
    for (const uint32_t p : image.pixels) {
        if (p != first) {
            return -1;
        }
    }
    return static_cast<int>(first & 0xFF);
}

TEST(PictureExchangeConcurrencyTest, ThePaintNeverSeesAPictureBeingWritten)
{
    constexpr int kW = 96, kH = 64;
    CViewsD3DWnd r(1, 1);
    ASSERT_TRUE(r.SetTileSize(kW, kH));
    KeepingWindow window;
    r.SetViewWindow(0, &window);
    r.SetViewEnabled(0, true);
    ASSERT_EQ(r.InitRenderer(0), 0);
    r.SetViewWindowRect(0, 0, 0, 150, 100); // a picture at the window's size beside the tile

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread frame([&] {
        std::vector<uint32_t> video(static_cast<size_t>(kW) * kH);
        for (int i = 0; !stop.load(); ++i) {
            const uint32_t level = static_cast<uint32_t>(i % 200 + 20);
            std::fill(video.begin(), video.end(), test::Bgra(static_cast<int>(level), static_cast<int>(level),
                                                             static_cast<int>(level), 0));
            r.UploadVideo(0, reinterpret_cast<const uint8_t*>(video.data()), kW, kH);
            frames.fetch_add(1);
        }
    });
    std::thread render([&] {
        while (!stop.load()) {
            r.RenderAndPresent(false);
        }
    });
    std::thread resize([&] {
        // The user-interface thread presents too (an edit), and the window changes size.
        for (int i = 0; !stop.load(); ++i) {
            r.SetViewWindowRect(0, 0, 0, i % 2 == 0 ? 150 : kW, i % 2 == 0 ? 100 : kH);
            r.RenderAndPresent(true);
        }
    });
    // Paints until fifty different pictures were seen (a generous bound for slow sanitizer builds
    // ends the loop otherwise, and the count below then says so).
    int pictures = 0, torn = 0, last = -1;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pictures < 50 && std::chrono::steady_clock::now() < giveUp) {
        const PictureExchange::Slot& s = window.pictures.TakeFront();
        const int tile = FlatLevel(s.tile);
        if (tile < 0 && s.tile.width > 0) {
            ++torn;
        }
        if (s.shown.width > 0 && FlatLevel(s.shown) != tile) {
            ++torn; // the window-size picture of another frame, or torn
        }
        if (tile >= 0 && tile != last) {
            ++pictures;
            last = tile;
        }
        EXPECT_GE(window.pictures.Newest().width, 0);
        std::this_thread::yield();
    }
    stop.store(true);
    frame.join();
    render.join();
    resize.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(pictures, 50);
    EXPECT_EQ(window.plainPresents.load(), 0) << "the picture was copied besides";
    r.SetViewWindow(0, nullptr);
}

} // namespace
} // namespace kst
