#include "views/VideoRenderTarget.h"

#include <QPainter>

#include <cstring>
#include <utility>

namespace kst {

void VideoRenderTarget::Image::Resize(int w, int h)
{
    if (w != width || h != height) {
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
        width = w;
        height = h;
    }
}

QImage VideoRenderTarget::Image::Wrap() const
{
    // Bytes blue, green, red, 0xFF: what an RGB32 image holds, read in place.
    return QImage(reinterpret_cast<const uchar*>(pixels.data()), width, height, static_cast<qsizetype>(width) * 4,
                  QImage::Format_RGB32);
}

VideoRenderTarget::VideoRenderTarget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The mouse belongs to the view around it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The render thread may be presenting while the widget goes: once this has run it queues nothing
// more, and what it queued before dies with the object.
VideoRenderTarget::~VideoRenderTarget()
{
    std::lock_guard<std::mutex> guard(mutex_);
    closing_ = true;
}

bool VideoRenderTarget::BeginPicture(int tileWidth, int tileHeight, int shownWidth, int shownHeight, ViewPicture& picture)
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

void VideoRenderTarget::PublishPicture()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (closing_) {
            return;
        }
        std::swap(back_, ready_);
        fresh_ = true;
    }
    presents_.fetch_add(1);
    // One repaint queued at a time; a queued call dies with this widget.
    if (!updatePending_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                updatePending_.store(false);
                update();
            },
            Qt::QueuedConnection);
    }
}

void VideoRenderTarget::Present(const uint8_t* pixels, int width, int height, int strideBytes)
{
    ViewPicture picture;
    if (pixels == nullptr || !BeginPicture(width, height, 0, 0, picture)) {
        return;
    }
    // The blend carries the layers' fourth byte, and a decoded or captured frame leaves it 0. An
    // RGB32 image must hold 0xFF there: painted as it came, the picture would reach the screen and
    // every grab as transparent, the video vanishing behind what lies under the view.
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(strideBytes);
        auto* out = reinterpret_cast<uint32_t*>(picture.tile + static_cast<size_t>(y) * static_cast<size_t>(picture.tileStrideBytes));
        for (int x = 0; x < width; ++x) {
            uint32_t v;
            std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
            out[x] = v | 0xFF000000u;
        }
    }
    PublishPicture();
}

void VideoRenderTarget::CloseView()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (closing_) {
        return;
    }
    QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
}

QImage VideoRenderTarget::Picture() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    // The newest picture published: not yet taken by the paint, or the one it shows.
    const Image& tile = slots_[static_cast<size_t>(fresh_ ? ready_ : front_)].tile;
    return tile.width > 0 ? tile.Wrap().copy() : QImage();
}

void VideoRenderTarget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (fresh_) {
            std::swap(ready_, front_);
            fresh_ = false;
        }
    }
    // Only this thread changes front_, and the presenting side never writes the front picture.
    const Slot& s = slots_[static_cast<size_t>(front_)];
    if (s.tile.width < 1) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const Image& shown = s.shown.width > 0 ? s.shown : s.tile;
    if (shown.width == width() && shown.height == height()) {
        painter.drawImage(QPoint(0, 0), shown.Wrap());
        return;
    }
    // The control's size changed since the picture was made: the next one comes at the new size.
    painter.drawImage(rect(), s.tile.Wrap());
}

} // namespace kst
