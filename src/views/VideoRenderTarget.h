#pragma once
#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

#include "render/RenderViewWindow.h"

namespace kst {

// The render-target control of a video view: the window the compositor presents the view's
// picture into. The picture arrives on the presenting thread and is painted on the
// user-interface thread, scaled to the control with linear filtering.
class VideoRenderTarget final : public QWidget, public RenderViewWindow {
    Q_OBJECT
public:
    explicit VideoRenderTarget(QWidget* parent);
    ~VideoRenderTarget() override;

    void Present(const uint8_t* pixels, int width, int height, int strideBytes) override;
    void CloseView() override;

    // The last picture presented (tile size), for the view's own checks.
    QImage Picture() const;
    int PresentCount() const { return presents_.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable std::mutex mutex_;
    QImage picture_;
    std::atomic<bool> updatePending_{false};
    bool closing_ = false; // under mutex_: no call is queued to a widget being destroyed
    std::atomic<int> presents_{0};
};

} // namespace kst
