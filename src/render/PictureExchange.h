#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "render/RenderViewWindow.h"

namespace kst {

// The pictures of a window that keeps its own (RenderViewWindow::BeginPicture): three of them, handed
// from the presenting side to the painting side by index. The one being written (back), the newest
// one written (ready) and the one being painted (front) are always three different pictures, so the
// presenting thread never writes what the paint reads and neither waits for the other.
//
// Threads: Begin and Publish on the presenting side (the compositor's main lock orders its callers);
// TakeFront and Front on the painting thread only; Newest and Close on any thread.
class PictureExchange {
public:
    struct Image {
        std::vector<uint32_t> pixels; // rows back to back, blue, green, red, 0xFF
        int width = 0, height = 0;
        void Resize(int w, int h);
    };
    struct Slot {
        Image tile;
        Image shown; // empty where the picture is shown at its tile size
    };

    // The back picture sized for the next presentation; false for a tile size that is not positive.
    bool Begin(int tileWidth, int tileHeight, int shownWidth, int shownHeight, ViewPicture& picture);
    // The back picture becomes the newest; false once closed (nothing is handed over any more).
    bool Publish();
    // The painting side: the newest picture becomes the front one (when a newer one came) and is
    // returned; it stays unchanged until the next TakeFront.
    const Slot& TakeFront();
    const Slot& Front() const { return slots_[static_cast<size_t>(front_)]; }
    // A copy of the newest picture's tile (empty before the first).
    Image Newest() const;
    void Close();

private:
    mutable std::mutex mutex_; // ready_, front_ (written), fresh_, closed_
    std::array<Slot, 3> slots_;
    int back_ = 0; // the presenting side's
    int ready_ = 1;
    int front_ = 2;
    bool fresh_ = false;
    bool closed_ = false;
};

} // namespace kst
