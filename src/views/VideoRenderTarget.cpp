#include "views/VideoRenderTarget.h"

#include <QPainter>

#include <cstring>

namespace kst {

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

void VideoRenderTarget::Present(const uint8_t* pixels, int width, int height, int strideBytes)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (closing_) {
        return;
    }
    if (picture_.width() != width || picture_.height() != height) {
        picture_ = QImage(width, height, QImage::Format_RGB32); // bytes blue, green, red, unused
    }
    // The blend carries the layers' fourth byte, and a decoded or captured frame leaves it 0. An
    // RGB32 image must hold 0xFF there: painted as it came, the picture would reach the screen and
    // every grab as transparent, the video vanishing behind what lies under the view.
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(strideBytes);
        auto* out = reinterpret_cast<uint32_t*>(picture_.scanLine(y));
        for (int x = 0; x < width; ++x) {
            uint32_t v;
            std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
            out[x] = v | 0xFF000000u;
        }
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
    return picture_.copy();
}

void VideoRenderTarget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    std::lock_guard<std::mutex> guard(mutex_);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect(), picture_);
}

} // namespace kst
