#include "views/VideoRenderTarget.h"

#include <QPainter>

#include <cstring>

namespace kst {

namespace {
// The pixels as an image without a copy (bytes blue, green, red, 0xFF: an RGB32 image, read in
// place); valid while the picture is not written.
QImage Wrap(const PictureExchange::Image& image)
{
    return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                  static_cast<qsizetype>(image.width) * 4, QImage::Format_RGB32);
}
} // namespace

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
    pictures_.Close();
    std::lock_guard<std::mutex> guard(mutex_);
    closing_ = true;
}

bool VideoRenderTarget::BeginPicture(int tileWidth, int tileHeight, int shownWidth, int shownHeight, ViewPicture& picture)
{
    return pictures_.Begin(tileWidth, tileHeight, shownWidth, shownHeight, picture);
}

void VideoRenderTarget::PublishPicture()
{
    if (!pictures_.Publish()) {
        return;
    }
    presents_.fetch_add(1);
    std::lock_guard<std::mutex> guard(mutex_);
    // One repaint queued at a time; a queued call dies with this widget.
    if (!closing_ && !updatePending_.exchange(true)) {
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
    const PictureExchange::Image tile = pictures_.Newest();
    return tile.width > 0 ? Wrap(tile).copy() : QImage();
}

void VideoRenderTarget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The front picture stays as it is until the next paint takes a newer one.
    const PictureExchange::Slot& s = pictures_.TakeFront();
    if (s.tile.width < 1) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const PictureExchange::Image& shown = s.shown.width > 0 ? s.shown : s.tile;
    if (shown.width == width() && shown.height == height()) {
        painter.drawImage(QPoint(0, 0), Wrap(shown));
        return;
    }
    // The control's size changed since the picture was made: the next one comes at the new size.
    painter.drawImage(rect(), Wrap(s.tile));
}

} // namespace kst
