#pragma once
#include <cstdint>

namespace kst {

// The window a view's picture is presented into. The video view registers one per source; the
// renderer keeps a plain pointer until the view unregisters it, and never calls it afterwards.
class RenderViewWindow {
public:
    virtual ~RenderViewWindow() = default;
    // The view's tile of the blend target (tile size, rows of 4-byte blue-green-red-alpha pixels).
    // Called on the presenting thread (render or user-interface) under the renderer's main lock:
    // copy and return; never wait for the user-interface thread here.
    virtual void Present(const uint8_t* pixels, int width, int height, int strideBytes) = 0;
    // A fatal renderer error: the view closes (posted to its own thread by the window).
    virtual void CloseView() {}
};

} // namespace kst
