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
    // The view's render target in its client area at the frame's aspect ratio (the largest rectangle
    // that shows the whole frame undistorted).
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
    // Every shape of the arena, or of zone z, in this source and in the linked arenas (C179, C180);
    // a zone that events use keeps its shapes (C922).
    void DeleteAllArenaShapes();
    void DeleteAllZoneShapes(int z);
    // "Copy Zone": a copy of the selected zone centred in the frame, repeated in the linked arenas.
    void OnCopyZone();
    // The shape selection of the arena, or of the selected zone, cleared and the arena layer drawn.
    void DeselectShape();
    void DeselectZoneShape();
    // A recording starts or the sources arm: the selected arena shape is deselected and a move, a
    // resize or a vertex drag under way ends where it is.
    void DropShapeSelection();
    // The source's arena and zones were replaced (settings loaded, another source's copied in):
    // the selection, the polygon being drawn and the gesture under way belonged to the old ones.
    void ForgetArenaItems();
    // The DVR buttons of the view's pane (cmd::kViewArm ... cmd::kViewPause) for its source;
    // false for another id.
    bool OnDvrCommand(int id);
    // Whether a gesture is under way and what it does (for the scene window and tests).
    bool IsResizing() const { return resizing_; }
    bool IsMoving() const { return moving_; }
    // Called with the source after shapes of its arena or zones were drawn, changed or deleted in
    // a view, so the scene window shows them; one hook per process (the scene windows set it).
    static void SetShapesChangedHook(std::function<void(int source)> hook);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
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
    // Selection, moving, resizing and reshaping with tool 0 (frame pixels).
    bool MouseEditingRefused(bool buttonDown) const;
    void OnArenaClick(int x, int y);
    void OnZoneClick(int x, int y);
    bool ClickOnSelected(KST_BasicZOI& c, bool arena, int x, int y);
    void SelectArenaShapeAt(int first, int count);
    void SelectZoneShapeAt(int zone, int first, int count);
    void SelectAt(int x, int y);
    void ResizeSelectedShape(int x, int y);
    void MoveGroupBy(int x, int y);
    void DragVertex(int x, int y);
    bool ReleaseVertex(int x, int y);
    // The end of a move or resize at (x, y): the shape's blocks stored, an arena change announced.
    void FinishMoveOrResize(int x, int y, bool arena);
    // No gesture under way any more.
    void ClearGesture();
    // The edited shape (or every shape of a grouped container) recomputed, the container rebuilt
    // and, when the gesture changed it, the shapes' blocks of the current overlay rewritten.
    void FinishShapeEdit(int x, int y);
    void NotifyArenaChanged();
    // The size text of shape k in its row of the open scene window, as the gesture changes it.
    void ShowShapeSize(const KST_BasicZOI& c, int k);
    void UpdateCursor(int x, int y);
    // Every shape of c moved by (x - lastX, y - lastY) when its bounds allow it, under the engine's
    // lock; false when nothing moved.
    static bool MoveContainer(SourceEngine& e, KST_BasicZOI& c, int x, int y, int lastX, int lastY, int w, int h);
    // A new shape just finished: copied into the linked arenas (or the same zone there) that hold
    // fewer shapes, then the shape and container blocks of the current overlay stored.
    void CopyNewShapeToLinked();
    static std::unique_ptr<KST_Shape> CopyShape(int source, const KST_Shape& s);
    // The photometry source's fibre circles keep out of the four corner blocks of its frame
    // (60 pixels wide, the fibre layout's top high), where its plot labels are drawn.
    bool FibreCircleAllowed(float cx, float cy, float r) const;
    bool InFibreArea(int x, int y) const;
    // A copy of fibre z of the photometry source s in the first free fibre number, its circles in
    // the quadrant of its position; its position.
    int CopyFiber(int s, int z);
    // The copied zone of source s becomes the one selected in its view, if one is shown.
    static void SelectCopiedZone(int s, int zone);
    // A copy of zone z of source s in that source's arena, centred in the frame; its index.
    int CopyZone(int s, int z);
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
    bool resizing_ = false;
    bool modified_ = false;
    bool contextMenuShown_ = false;
    bool skipNextContextMenu_ = false;
    // A right press reached the view and its menu request has not come yet. A request without it
    // belongs to a click that another window took from the view (colour picking, calibration bars).
    bool rightClickPending_ = false;
    int activeHandle_ = -1;
    int lastInsideX_ = -1, lastInsideY_ = -1;
    float vertexStartX_ = 0.0f, vertexStartY_ = 0.0f;
    int lastX_ = 0, lastY_ = 0;
    std::vector<std::pair<int, int>> polygon_; // the fixed vertices of the polygon being drawn
    std::vector<uint32_t> arenaScratch_;
};

} // namespace kst
