// The compositor while everything happens at once: a frame thread uploading, the render thread
// presenting, and the user-interface thread registering, resizing and closing views, drawing the
// arena and replacing the compositor. Run under the sanitizers, a window or compositor freed while
// still in use shows up here. Two layouts: four small views, and nine cameras of 1280 x 1024 tiled
// for a 1920 x 1080 screen (decimated tiles, uploads of whole large frames).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/DisplayRenderer.h"
#include "shell/ViewTiling.h"
#include "RecordingViewWindow.h"

namespace kst {
namespace {

DisplayGeometry FourViews()
{
    DisplayGeometry g;
    g.viewCount = 4;
    g.tilesPerSide = 2;
    g.decimation = 2;
    g.tileWidth = 100; // not a multiple of 8
    g.tileHeight = 60;
    g.frameWidth = 200;
    g.frameHeight = 120;
    return g;
}

DisplayGeometry NineLargeCameras()
{
    const ViewTiling t = ComputeViewTiling(9, 1280, 1024, 1920, 1080);
    DisplayGeometry g;
    g.viewCount = 9;
    g.tilesPerSide = t.side;
    g.decimation = t.divisor;
    g.tileWidth = t.tileWidth;
    g.tileHeight = t.tileHeight;
    g.frameWidth = 1280;
    g.frameHeight = 1024;
    return g;
}

class CompositorConcurrencyTest : public ::testing::TestWithParam<DisplayGeometry> {};

TEST_P(CompositorConcurrencyTest, ViewsComeAndGoWhileFramesArriveAndTheRenderThreadPresents)
{
    const DisplayGeometry g = GetParam();
    ASSERT_GE(g.decimation, 2) << "the layouts decimate";
    const int views = g.viewCount;
    const size_t framePixels = static_cast<size_t>(g.frameWidth) * static_cast<size_t>(g.frameHeight);
    DisplayRenderer display;
    std::atomic<bool> stop{false};
    std::vector<uint32_t> frame(framePixels, 0xFF646464u);
    const auto* pixels = reinterpret_cast<const uint8_t*>(frame.data());

    std::thread frames([&] {
        int v = 0;
        while (!stop.load()) {
            display.UploadLayer(v, 0, pixels, g.frameWidth, g.frameHeight);
            display.UploadOverlay(v, pixels, g.frameWidth, g.frameHeight);
            if (auto r = display.Current()) {
                r->UploadVideo(v, pixels, g.frameWidth, g.frameHeight);
            }
            v = (v + 1) % views;
        }
    });
    std::atomic<int> renders{0};
    std::thread render([&] {
        while (!stop.load()) {
            if (auto r = display.Current(); r && r->IsInitialized()) {
                r->RenderAndPresent(renders.load() % 3 == 0);
                renders.fetch_add(1);
            }
        }
    });

    // The large layout moves five megabytes a frame: fewer rounds keep it within the sanitizers' time.
    const int rounds = views > 4 ? 10 : 60;
    for (int round = 0; round < rounds; ++round) {
        std::shared_ptr<CViewsD3DWnd> r = display.Ensure(g);
        ASSERT_TRUE(r);
        std::vector<std::unique_ptr<test::RecordingViewWindow>> windows;
        for (int v = 0; v < views; ++v) {
            windows.push_back(std::make_unique<test::RecordingViewWindow>());
            r->SetViewWindow(v, windows.back().get());
            r->SetViewEnabled(v, true);
            if (r->IsInitialized()) {
                r->SetViewWindowRect(v, 0, 0, g.tileWidth + round, g.tileHeight + v);
            } else {
                ASSERT_EQ(r->InitRenderer(v), 0);
            }
        }
        for (int v = 0; v < views; ++v) {
            // The arena drawer keeps the arena lock across the presentation after its drawing.
            platform::ScopedLock arenaLock(r->LayerLock(RenderLayer::kArena));
            PixelLayer tile;
            if (r->LockArenaTile(v, tile) == 0) {
                tile.At(tile.width - 1, tile.height - 1) = 0xFFFF0000u;
                r->UnlockArenaLayer();
            }
            r->RenderAndPresent(true);
        }
        // Close the views one by one (the pane unregisters before its window goes).
        for (int v = 0; v < views; ++v) {
            r->SetViewWindow(v, nullptr);
            r->SetViewEnabled(v, false);
            windows[static_cast<size_t>(v)].reset();
        }
        if (round % 2 == 1) {
            r.reset();
            display.Destroy(); // the last view closed, or the frame size changed
        }
    }
    stop.store(true);
    frames.join();
    render.join();
    EXPECT_GT(renders.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CompositorConcurrencyTest, ::testing::Values(FourViews(), NineLargeCameras()),
                         [](const ::testing::TestParamInfo<DisplayGeometry>& info) {
                             return info.param.viewCount == 4 ? std::string("FourSmallViews")
                                                              : std::string("NineCamerasOf1280x1024");
                         });

} // namespace
} // namespace kst
