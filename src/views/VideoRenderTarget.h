#pragma once
#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

#include "render/LayerBlend.h"
#include "render/PictureExchange.h"
#include "render/RenderViewWindow.h"

namespace kst {

// The render-target control of a video view: the window the compositor presents the view's
// picture into. The compositor writes each picture straight into one of the three of its
// PictureExchange and hands it over by index, and the paint draws it in place: the presenting
// thread never writes what the paint reads and neither waits for the other. The picture comes at
// the frame's tile size; where the control's size differs, the paint scales it with linear
// filtering straight into the window's image.
class VideoRenderTarget final : public QWidget, public RenderViewWindow {
    Q_OBJECT
public:
    explicit VideoRenderTarget(QWidget* parent);
    ~VideoRenderTarget() override;

    void Present(const uint8_t* pixels, int width, int height, int strideBytes) override;
    bool BeginPicture(int tileWidth, int tileHeight, int shownWidth, int shownHeight, ViewPicture& picture) override;
    void PublishPicture() override;
    bool KeepsPictures() const override { return true; }
    void CloseView() override;

    // The last picture presented (tile size), for the view's own checks.
    QImage Picture() const;
    int PresentCount() const { return presents_.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PictureExchange pictures_;
    PictureScaler scaler_;  // the paint's: the tile to the widget's size
    QImage scaled_;         // where it is made for a painter that draws into no plain image
    std::atomic<bool> updatePending_{false};
    mutable std::mutex mutex_;
    bool closing_ = false; // under mutex_: no call is queued to a widget being destroyed
    std::atomic<int> presents_{0};
};

} // namespace kst
