/*
 * Passes finished pictures between threads by swapping slot indices, so the handover copies no
 * pixels. Begin hands out pointers into the back slot, the caller fills them, Publish makes that
 * slot ready and TakeFront brings it to the front.
 */
#include "render/PictureExchange.h"

#include <utility>

namespace kst {

void PictureExchange::Image::Resize(int w, int h)
{
    if (w != width || h != height) {
        // Opaque black on a size change; at an unchanged size the slot's old pixels stay, so the
        // writer must cover them all.
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
        width = w;
        height = h;
    }
}

bool PictureExchange::Begin(int tileWidth, int tileHeight, int shownWidth, int shownHeight, ViewPicture& picture)
{
    if (tileWidth < 1 || tileHeight < 1) {
        return false;
    }
    // The back picture is this side's alone: nothing to lock while it is written.
    Slot& s = slots_[static_cast<size_t>(back_)];
    s.tile.Resize(tileWidth, tileHeight);
    picture.tile = reinterpret_cast<uint8_t*>(s.tile.pixels.data());
    picture.tileStrideBytes = tileWidth * 4;
    if (shownWidth > 0 && shownHeight > 0 && (shownWidth != tileWidth || shownHeight != tileHeight)) {
        s.shown.Resize(shownWidth, shownHeight);
        picture.shown = reinterpret_cast<uint8_t*>(s.shown.pixels.data());
        picture.shownStrideBytes = shownWidth * 4;
    } else {
        s.shown.Resize(0, 0);
        picture.shown = nullptr;
        picture.shownStrideBytes = 0;
    }
    return true;
}

bool PictureExchange::Publish()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_) {
        return false;
    }
    // From back 0, ready 1 this gives back 1, ready 0; a picture not yet taken is dropped and
    // overwritten next.
    std::swap(back_, ready_);
    fresh_ = true;
    return true;
}

const PictureExchange::Slot& PictureExchange::TakeFront()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Without this check a repaint with nothing new would swap an older picture back in.
    if (fresh_) {
        std::swap(ready_, front_);
        fresh_ = false;
    }
    return slots_[static_cast<size_t>(front_)];
}

PictureExchange::Image PictureExchange::Newest() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Not yet taken by the paint, or the one it shows: neither is written meanwhile.
    return slots_[static_cast<size_t>(fresh_ ? ready_ : front_)].tile;
}

void PictureExchange::Close()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // A picture already published can still be taken.
    closed_ = true;
}

} // namespace kst
