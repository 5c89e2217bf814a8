// The compositor while everything happens at once: a frame thread uploading, the render thread
// presenting, and the user-interface thread registering, resizing and closing views, drawing the
// arena and replacing the compositor. Run under the sanitizers, a window or compositor freed while
// still in use shows up here.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "render/DisplayRenderer.h"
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

TEST(CompositorConcurrencyTest, ViewsComeAndGoWhileFramesArriveAndTheRenderThreadPresents)
{
    DisplayRenderer display;
    std::atomic<bool> stop{false};
    std::vector<uint32_t> frame(200u * 120u, 0xFF646464u);
    const auto* pixels = reinterpret_cast<const uint8_t*>(frame.data());

    std::thread frames([&] {
        int v = 0;
        while (!stop.load()) {
            display.UploadLayer(v, 0, pixels, 200, 120);
            display.UploadOverlay(v, pixels, 200, 120);
            if (auto r = display.Current()) {
                r->UploadVideo(v, pixels, 200, 120);
            }
            v = (v + 1) % 4;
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

    std::vector<uint32_t> arena(200u * 120u, 0);
    for (int round = 0; round < 60; ++round) {
        std::shared_ptr<CViewsD3DWnd> r = display.Ensure(FourViews());
        ASSERT_TRUE(r);
        std::vector<std::unique_ptr<test::RecordingViewWindow>> windows;
        for (int v = 0; v < 4; ++v) {
            windows.push_back(std::make_unique<test::RecordingViewWindow>());
            r->SetViewWindow(v, windows.back().get());
            r->SetViewEnabled(v, true);
            if (r->IsInitialized()) {
                r->SetViewWindowRect(v, 0, 0, 100 + round, 60 + v);
            } else {
                ASSERT_EQ(r->InitRenderer(v), 0);
            }
        }
        for (int v = 0; v < 4; ++v) {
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
        for (int v = 0; v < 4; ++v) {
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

} // namespace
} // namespace kst
