#pragma once
#include <cstdint>

namespace kst {

// Where a window that keeps its own pictures lets the compositor write the next one: the view's
// tile, and the picture at the window's size when the window shows it scaled (null otherwise).
struct ViewPicture {
    uint8_t* tile = nullptr;
    int tileStrideBytes = 0;
    uint8_t* shown = nullptr;
    int shownStrideBytes = 0;
};

// The window a view's picture is presented into. The video view registers one per source; the
// renderer keeps a plain pointer until the view unregisters it, and never calls it afterwards.
class RenderViewWindow {
public:
    virtual ~RenderViewWindow() = default;
    // The view's tile of the blend target (tile size, rows of 4-byte blue-green-red-alpha pixels).
    // Called on the presenting thread (render or user-interface) under the renderer's main lock:
    // copy and return; never wait for the user-interface thread here.
    virtual void Present(const uint8_t* pixels, int width, int height, int strideBytes) = 0;
    // A window that keeps its own pictures (KeepsPictures) hands out the one the next presentation
    // writes (the tile of tileWidth x tileHeight, and the picture of shownWidth x shownHeight where
    // that size differs) and returns true; the compositor blends straight into it, every pixel
    // opaque, and calls PublishPicture; such a window never gets Present. Both under the renderer's
    // main lock, on the presenting thread: the picture handed out is one that nothing else reads
    // until it is published.
    virtual bool BeginPicture(int /*tileWidth*/, int /*tileHeight*/, int /*shownWidth*/, int /*shownHeight*/,
                              ViewPicture& /*picture*/)
    {
        return false;
    }
    virtual void PublishPicture() {}
    virtual bool KeepsPictures() const { return false; }
    // A fatal renderer error: the view closes (posted to its own thread by the window).
    virtual void CloseView() {}
};

} // namespace kst
