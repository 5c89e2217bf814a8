#pragma once
#include <QImage>
#include <QWidget>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "render/RenderViewWindow.h"

namespace kst {

// The render-target control of a video view: the window the compositor presents the view's
// picture into. The compositor writes each picture straight into one of three held here, and hands
// it over by its index: the one being written, the newest one written, and the one being painted
// are always three different pictures, so the presenting thread never writes what the paint reads
// and neither waits for the other. The picture comes at the control's size where the compositor
// knows it (painted as it is), otherwise it is scaled in the paint with linear filtering.
class VideoRenderTarget final : public QWidget, public RenderViewWindow {
    Q_OBJECT
public:
    explicit VideoRenderTarget(QWidget* parent);
    ~VideoRenderTarget() override;

    void Present(const uint8_t* pixels, int width, int height, int strideBytes) override;
    bool BeginPicture(int tileWidth, int tileHeight, int shownWidth, int shownHeight, ViewPicture& picture) override;
    void PublishPicture() override;
    void CloseView() override;

    // The last picture presented (tile size), for the view's own checks.
    QImage Picture() const;
    int PresentCount() const { return presents_.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Image {
        std::vector<uint32_t> pixels; // rows back to back, blue, green, red, 0xFF
        int width = 0, height = 0;
        void Resize(int w, int h);
        // The pixels as an image without a copy; valid while the picture is not written.
        QImage Wrap() const;
    };
    struct Slot {
        Image tile;
        Image shown; // empty where the picture is shown at its tile size
    };

    // Under mutex_: ready_ and front_, which of them is fresh, closing_. back_ belongs to the
    // presenting side (the compositor's main lock orders its callers).
    mutable std::mutex mutex_;
    std::array<Slot, 3> slots_;
    int back_ = 0;
    int ready_ = 1;
    int front_ = 2;
    bool fresh_ = false;
    std::atomic<bool> updatePending_{false};
    bool closing_ = false; // under mutex_: no call is queued to a widget being destroyed
    std::atomic<int> presents_{0};
};

} // namespace kst
