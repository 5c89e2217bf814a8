#pragma once
#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kst {

// The description of a device-independent bitmap, in the layout its readers expect: rows run
// bottom-up (positive height), uncompressed.
struct BgrBitmapHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

// "Background Image": shows the background image of a source's object-contour tracker scaled to
// the client area, or a grey face saying it is not ready.
class CShowBgrImageDialog final : public QDialog {
public:
    explicit CShowBgrImageDialog(QWidget* parent = nullptr);
    ~CShowBgrImageDialog() override;

    // Makes the pixel buffer (16-byte aligned) of byteSize bytes and describes it; the caller
    // copies the image into Pixels(). A size that cannot describe an image leaves none.
    void SetImage(size_t byteSize, int width, int height);
    // Copies rows given top-down (4 bytes per pixel, stride bytes apart) into the bottom-up buffer.
    void CopyTopDownRows(const uint8_t* rows, int stride);
    uint8_t* Pixels() { return pixels_.get(); }
    size_t ByteSize() const { return byteSize_; }
    bool HasImage() const { return pixels_ != nullptr; }
    const BgrBitmapHeader& Header() const { return header_; }

    // Icons and the window's place: at (f, c), w = half the screen width, height c + 0.75 w, with
    // f the frame width and c the caption height.
    bool OnInitDialog();
    static QRect InitialPlacement(int frameWidth, int captionHeight, int screenWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct AlignedFree {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], AlignedFree> pixels_;
    size_t byteSize_ = 0;
    BgrBitmapHeader header_;
    bool initialised_ = false;
};

} // namespace kst
