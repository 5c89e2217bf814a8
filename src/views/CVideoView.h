#pragma once
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "render/ViewArenaLayer.h"

class QTimer;

namespace kst {

class CMainFrame;
class CViewsD3DWnd;
class KST_Arena;
class SourceEngine;
class VideoRenderTarget;

// The video view of one source: its render target shows the source's video with the track,
// arena and contour layers through the process's compositor, kept at the frame's aspect ratio.
// The view registers its render target with the compositor (building the compositor when it is
// the first), draws its source's arena layer, and unregisters before it goes.
class CVideoView final : public QWidget {
    Q_OBJECT
public:
    CVideoView(CMainFrame& frame, int source, QWidget* parent);
    ~CVideoView() override;

    int SourceIndex() const { return source_; }
    // Registers with the compositor of the source's frame size once the source exists; again
    // after the compositor was replaced. Does nothing while already bound to the current one.
    void Bind();
    // The view's render target in its client area at the frame's aspect ratio (10.111's fit).
    void FitToClient(int cx, int cy);
    // The arena-layer coefficient (the arena's transparency), the contour and track coefficients of
    // the source's display record, then a presentation.
    void ApplyLayerCoefficients();
    // Draws the arena and zones of the source into the view's arena tile and presents.
    void DrawArenaLayer();
    // The process's table of open video views (null where none).
    static CVideoView* ViewOf(int source);
    // The main frame is going: every view lets go of its source and the compositor and no longer
    // looks at the frame's core (the docking panes outlive it).
    static void DetachAll();

    int DisplayWidth() const { return displayWidth_; }
    int DisplayHeight() const { return displayHeight_; }
    float ScaleX() const { return scaleX_; }
    float ScaleY() const { return scaleY_; }
    // Window coordinates to frame pixels (divided by the scale, truncated toward zero).
    int ToFrameX(int x) const { return static_cast<int>(static_cast<float>(x) / scaleX_); }
    int ToFrameY(int y) const { return static_cast<int>(static_cast<float>(y) / scaleY_); }
    VideoRenderTarget* RenderTarget() const { return target_; }
    const std::shared_ptr<CViewsD3DWnd>& Renderer() const { return renderer_; }
    ViewEditState& Edit() { return edit_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SourceEngine* Engine() const;
    KST_Arena* Arena() const;
    void Unbind();

    CMainFrame& frame_;
    bool detached_ = false;
    const int source_;
    VideoRenderTarget* target_ = nullptr;
    QTimer* bindTimer_ = nullptr;
    std::shared_ptr<CViewsD3DWnd> renderer_;
    SourceEngine* boundEngine_ = nullptr;
    int displayWidth_ = 0, displayHeight_ = 0;
    int frameWidth_ = 640, frameHeight_ = 480;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    ViewEditState edit_;
    std::vector<uint32_t> arenaScratch_;
};

} // namespace kst
