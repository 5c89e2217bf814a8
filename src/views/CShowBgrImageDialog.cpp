/*
 * Keeps one bitmap in an aligned buffer and paints it stretched over the client area, or paints a
 * grey face with a message when there is nothing drawable. SetImage must come first, because it
 * allocates the buffer and derives the pixel depth that both the row copy and the painting rely
 * on. Rows are stored bottom-up and turned upright only while painting. The first show also places
 * the window.
 */
#include "views/CShowBgrImageDialog.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>

#include <cstdlib>
#include <cstring>
#include <new>

namespace kst {

namespace {

// Bytes per row of a bitmap: rows are padded to whole 32-bit words.
size_t RowBytes(int width, int bitCount) { return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4; }

} // namespace

// Memory from the aligned form of new must be released by the matching aligned delete; the default
// deleter would be undefined behaviour.
void CShowBgrImageDialog::AlignedFree::operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(16)); }

CShowBgrImageDialog::CShowBgrImageDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShowBgrImageDialog"));
    setWindowTitle(QStringLiteral("Background Image"));
    // The template's size in dialog units, as pixels of the default font until placed.
    const QFontMetrics fm(font());
    // With an average character 8 pixels wide and 16 high this gives 540 by 402 pixels;
    // multiplying before dividing keeps the integer rounding small.
    resize(270 * fm.averageCharWidth() / 4, 201 * fm.height() / 8);
}

CShowBgrImageDialog::~CShowBgrImageDialog() = default;

void CShowBgrImageDialog::SetImage(size_t byteSize, int width, int height)
{
    // The old image goes first, so a rejected size leaves an empty dialog and not the previous
    // picture.
    pixels_.reset();
    byteSize_ = 0;
    header_ = BgrBitmapHeader{};
    if (width <= 0 || height <= 0 || byteSize == 0) {
        return;
    }
    pixels_.reset(new (std::align_val_t(16)) uint8_t[byteSize]);
    std::memset(pixels_.get(), 0, byteSize);
    byteSize_ = byteSize;
    header_.width = width;
    header_.height = height;
    // The depth follows from the whole bytes per pixel: 1228800 bytes for 640 by 480 give 4, hence
    // 32 bits.
    header_.bitCount = static_cast<uint16_t>(byteSize / (static_cast<size_t>(width) * static_cast<size_t>(height)) * 8);
}

void CShowBgrImageDialog::CopyTopDownRows(const uint8_t* rows, int stride)
{
    if (!pixels_ || rows == nullptr || header_.bitCount != 32) {
        return;
    }
    const size_t row = RowBytes(header_.width, 32);
    for (int y = 0; y < header_.height; ++y) {
        // Source row 0 lands in the last buffer row. A depth of 32 means the buffer has at least 4
        // bytes per pixel, so each row fits; the caller's rows must be readable for the full
        // width.
        std::memcpy(pixels_.get() + static_cast<size_t>(header_.height - 1 - y) * row,
                    rows + static_cast<size_t>(y) * static_cast<size_t>(stride), row);
    }
}

QRect CShowBgrImageDialog::InitialPlacement(int frameWidth, int captionHeight, int screenWidth)
{
    const int w = static_cast<int>(screenWidth * 0.5);
    return QRect(frameWidth, captionHeight, w, captionHeight + static_cast<int>(w * 0.75));
}

bool CShowBgrImageDialog::OnInitDialog()
{
    const QIcon icon = style()->standardIcon(QStyle::SP_DesktopIcon);
    setWindowIcon(icon);
    const int f = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int c = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QScreen* s = screen();
    const QRect r = InitialPlacement(f, c, s != nullptr ? s->geometry().width() : 1024);
    // The window's top-left corner goes there; the caption lies outside the client area.
    move(r.topLeft());
    // For a screen 1920 wide and a caption of 24, the rectangle is 960 by 744 and the client area
    // 960 by 720, a 4:3 face.
    resize(r.width(), r.height() - c);
    initialised_ = true;
    return true;
}

void CShowBgrImageDialog::showEvent(QShowEvent* event)
{
    // Placement happens once, so hiding and showing the dialog again keeps the position and size
    // the user gave it.
    if (!initialised_) {
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CShowBgrImageDialog::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        const int bits = header_.bitCount;
        const size_t row = pixels_ ? RowBytes(header_.width, bits) : 0;
        // Padded rows must fit the buffer: a 2 by 2 image of 12 bytes counts as 24 bits, but needs
        // 8 bytes per row, 16 in all, and gets the grey face.
        const bool drawable = pixels_ && (bits == 32 || bits == 24) && row * static_cast<size_t>(header_.height) <= byteSize_;
        if (drawable) {
            // This image borrows the buffer without copying it; the vertical mirroring below makes
            // an upright copy.
            const QImage bottomUp(pixels_.get(), header_.width, header_.height, static_cast<qsizetype>(row),
                                  bits == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
            p.drawImage(rect(), bottomUp.mirrored(false, true));
        } else {
            p.fillRect(rect(), QColor(128, 128, 128));
            p.setPen(QColor(192, 192, 192));
            p.setBackgroundMode(Qt::TransparentMode);
            p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Backround image is not ready."));
        }
    }
    QDialog::paintEvent(event);
}

void CShowBgrImageDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    update();
}

} // namespace kst
