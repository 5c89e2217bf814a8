#pragma once
#include <memory>
#include <mutex>

#include "engine/EngineInterfaces.h"
#include "render/CViewsD3DWnd.h"

namespace kst {

class SourceEngine;

// How the display is laid out: n tiles per side, decimation c, the tile size, the frame size.
struct DisplayGeometry {
    int viewCount = 1;
    int tilesPerSide = 1;
    int decimation = 1;
    int tileWidth = 0;
    int tileHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
};

// The engines' renderer: installed once by the main frame, it holds the process's one compositor
// (none until the first video view asks for it) and hands the engines' uploads to it:
//   video frame (PresentFrame)        -> video tile
//   whole, partial or further track   -> track tile
//   object overlay                    -> contour tile
// and renders on the render thread when the selected source signalled a displayed frame.
//
// The compositor is shared: every upload and rendering holds a reference for its duration, so
// replacing or dropping it (a frame-size change, the last view closing) never frees it under a
// frame thread or the render thread; the last holder frees it.
class DisplayRenderer final : public EngineRenderer {
public:
    DisplayRenderer() = default;
    ~DisplayRenderer() override = default;
    DisplayRenderer(const DisplayRenderer&) = delete;
    DisplayRenderer& operator=(const DisplayRenderer&) = delete;

    // The compositor, built for the geometry when there is none.
    std::shared_ptr<CViewsD3DWnd> Ensure(const DisplayGeometry& geometry);
    // Drops the compositor (a new one is built by the next Ensure).
    void Destroy();
    std::shared_ptr<CViewsD3DWnd> Current() const;

    // The render thread's work for the selected source (its engine lock held): presents every
    // view, refreshing the arena layer when the engine's arena changed since the last time.
    void OnRender(SourceEngine& engine);

    // EngineRenderer.
    bool IsInitialized() const override;
    int UploadOverlay(int source, const uint8_t* pixels, int width, int height) override;
    int UploadLayer(int source, int layer, const uint8_t* pixels, int width, int height) override;
    void PresentFrame(SourceEngine& engine) override;
    int DisplayScaleFactor() const override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<CViewsD3DWnd> current_;
};

} // namespace kst
