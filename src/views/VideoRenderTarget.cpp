#include "views/VideoRenderTarget.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstring>

#include "render/LayerBlend.h"

namespace kst {

namespace {
// The pixels as an image without a copy (bytes blue, green, red, 0xFF: an RGB32 image, read in
// place); valid while the picture is not written.
QImage Wrap(const PictureExchange::Image& image)
{
    return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                  static_cast<qsizetype>(image.width) * 4, QImage::Format_RGB32);
}

// The image a paint lands in, where the painter draws into one of 4-byte pixels at one device
// pixel per widget pixel, moved by whole pixels (the window's backing store, a grab): the scaled
// picture can be written there directly instead of made apart and copied. Null otherwise.
QImage* PaintedImage(QPainter& painter, QPoint& offset)
{
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || engine->paintDevice() == nullptr ||
        engine->paintDevice()->devType() != QInternal::Image) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QImage::Format f = image->format();
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0) {
        return nullptr;
    }
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy())) {
        return nullptr;
    }
    offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    return image;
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

// Only the tile: the paint scales it to the widget's size itself (see paintEvent).
bool VideoRenderTarget::BeginPicture(int tileWidth, int tileHeight, int, int, ViewPicture& picture)
{
    return pictures_.Begin(tileWidth, tileHeight, 0, 0, picture);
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

void VideoRenderTarget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The front picture stays as it is until the next paint takes a newer one.
    const PictureExchange::Slot& s = pictures_.TakeFront();
    if (s.tile.width < 1) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (s.tile.width == width() && s.tile.height == height()) {
        painter.drawImage(QPoint(0, 0), Wrap(s.tile));
        return;
    }
    // Scaled here rather than beside the blend: written straight into what the window shows, the
    // picture at the widget's size is made once and copied never, on neither the render thread
    // (which renders under the engine's lock) nor in a thread pool; and a widget whose size changed
    // since the picture was made shows it filled at once.
    if (!scaler_.SetSizes(s.tile.width, s.tile.height, width(), height())) {
        return;
    }
    const auto* source = reinterpret_cast<const uint8_t*>(s.tile.pixels.data());
    const int sourceStride = s.tile.width * 4;
    QPoint at;
    if (QImage* target = PaintedImage(painter, at)) {
        // Only what this paint covers: outside it, the image holds what other widgets painted.
        QRegion area = event->region().translated(at) & rect().translated(at) & target->rect();
        const QRegion clip = painter.paintEngine()->systemClip();
        if (!clip.isEmpty()) {
            area &= clip;
        }
        const qsizetype stride = target->bytesPerLine();
        uchar* bits = target->bits();
        for (const QRect& r : area) {
            scaler_.Scale(source, sourceStride, bits + static_cast<qsizetype>(r.top()) * stride + static_cast<qsizetype>(r.left()) * 4,
                          static_cast<int>(stride), r.left() - at.x(), r.top() - at.y(), r.right() + 1 - at.x(),
                          r.bottom() + 1 - at.y());
        }
        return;
    }
    // Any other painter (a scaled or printed rendering of the widget): made apart, then drawn.
    if (scaled_.size() != size()) {
        scaled_ = QImage(size(), QImage::Format_RGB32);
    }
    scaler_.Scale(source, sourceStride, scaled_.bits(), static_cast<int>(scaled_.bytesPerLine()), 0, 0, width(), height());
    painter.drawImage(QPoint(0, 0), scaled_);
}

} // namespace kst
