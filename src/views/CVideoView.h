#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "render/ViewArenaLayer.h"

class QTimer;

namespace kst {

class CMainFrame;
class CViewsD3DWnd;
class KST_Arena;
class KST_BasicZOI;
class KST_Shape;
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

    // What the scene window sets: the tool (0 select and edit, 1 circle, 2 rectangle, 3 ellipse,
    // 4 freehand polygon), whether the arena or a zone is edited, and which zone.
    void SetTool(int tool) { edit_.tool = tool; }
    void SetArenaMode(bool on) { edit_.arenaMode = on; }
    void SetZoneMode(bool on, int zone)
    {
        edit_.zoneMode = on;
        edit_.zoneIndex = zone;
    }
    bool IsArenaEditActive() const { return edit_.polygonInProgress; }
    // "Delete Shape from Arena" and "Delete Shape from Zone" of the selected shape, repeated in the
    // linked arenas of the other tracking sources that still hold it.
    void DeleteArenaShape(int k);
    void DeleteZoneShape(int z, int k);
    // Called with the source after shapes of its arena or zones were drawn, changed or deleted in
    // a view, so the scene window shows them; one hook per process (the scene windows set it).
    static void SetShapesChangedHook(std::function<void(int source)> hook);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SourceEngine* Engine() const;
    KST_Arena* Arena() const;
    // The container the mouse edits: the arena in arena mode, the selected zone in zone mode.
    KST_BasicZOI* Container() const;
    KST_Shape* SelectedShape() const;
    void AddShape(KST_BasicZOI& container, int x, int y);
    void AddPolygonVertex(int x, int y);
    void ClosePolygon();
    void ResizeNewShape(int x, int y);
    void MoveSelectedShape(int x, int y);
    void SelectShapeAt(int x, int y);
    // The container's outline and bounds rebuilt, the engine's arena layer and tracking refreshed.
    void FinishEdit();
    void AbandonPolygon();
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < frameWidth_ && y < frameHeight_; }
    void Unbind();
    static void ShapesChanged(int source);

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
    bool buttonHeld_ = false;
    bool moving_ = false;
    int lastX_ = 0, lastY_ = 0;
    std::vector<std::pair<int, int>> polygon_; // the fixed vertices of the polygon being drawn
    std::vector<uint32_t> arenaScratch_;
};

} // namespace kst
