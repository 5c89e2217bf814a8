// Selecting, moving, resizing and reshaping the shapes of the arena and its zones with tool 0, and
// the mouse dispatch of the view (frame pixels throughout).
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "views/CVideoView.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "experiments/ExperimentList.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/PropertyGrid.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "zones/Arena.h"
#include "zones/ZoneSizeText.h"
#include "zones/ui/CArenaZonesPropWnd.h"

namespace kst {

namespace {

// A shape's box while a handle is dragged.
struct Box {
    // Centre cx, cy and half sizes h (horizontal) and v (vertical), so the left edge is cx - h and
    // the bottom edge cy + v.
    float cx, cy, h, v;
};

// One step of dragging handle 0-7 by (dx, dy). Corners keep the aspect a (the opposite corner
// stays put); the sides of an ellipse, rectangle or polygon change one half size (the opposite
// side stays put), those of a circle grow it along the edge that stays. A changed half size is at
// least 4 before the other one is derived from it.
Box ResizeStep(int type, int handle, float aspect, Box b, float dx, float dy)
{
    const bool circle = type == kShapeCircle;
    // A circle or ellipse brings its own aspect; for other shapes it is the ratio of the box
    // before the step, such as 20 / 40 = 0.5.
    const float a = type == kShapeCircle || type == kShapeEllipse ? aspect : b.v / b.h;
    // Half of the drag goes into the half size and half into the centre, which moves one edge by
    // the full drag and leaves the other: with cx 100, h 20 and dx 10 on handle 3, h becomes 25
    // and cx 105, so the right edge goes from 120 to 130 and the left stays at 80.
    const float hx = dx / 2.0f, hy = dy / 2.0f;
    // A corner follows dx alone and derives its vertical change from the aspect. Handle 4 on a box
    // with cx 100, cy 100, h 40, v 20 and aspect 0.5, dragged by dx 8, gives cx 104, cy 102, h 44,
    // v 22: the left edge at 60 and the top edge at 80 stay.
    const auto corner = [&](float growH, float moveY) {
        b.h = std::max(4.0f, b.h + growH * hx);
        b.cx += hx;
        b.cy += moveY * a * hx;
        b.v = b.h * a;
    };
    // Handles run clockwise from the top left: 0, 2, 4 and 6 are the corners, 1 the top, 3 the
    // right, 5 the bottom and 7 the left side. Frame y grows downwards.
    switch (handle) {
    case 0: corner(-1.0f, 1.0f); break;
    case 2: corner(1.0f, -1.0f); break;
    case 4: corner(1.0f, 1.0f); break;
    case 6: corner(-1.0f, -1.0f); break;
    case 3:
        if (circle) {
            corner(1.0f, 1.0f);
        } else {
            b.h = std::max(4.0f, b.h + hx);
            b.cx += hx;
        }
        break;
    case 7:
        if (circle) {
            corner(-1.0f, -1.0f);
        } else {
            b.h = std::max(4.0f, b.h - hx);
            b.cx += hx;
        }
        break;
    case 1:
        // Dragging up makes hy negative, so the half height grows. A circle then takes its width
        // from the new height; with aspect 1, v 20 and hy -5, v and h become 25 and the centre
        // moves 5 to the right, which keeps the left edge.
        b.v = std::max(4.0f, b.v - hy);
        b.cy += hy;
        if (circle) {
            b.cx -= a * hy;
            b.h = b.v / a;
        }
        break;
    case 5:
        b.v = std::max(4.0f, b.v + hy);
        b.cy += hy;
        if (circle) {
            b.cx += a * hy;
            b.h = b.v / a;
        }
        break;
    default: break;
    }
    return b;
}

Qt::CursorShape HandleCursor(int handle)
{
    switch (handle) {
    case 0:
    case 4: return Qt::SizeFDiagCursor;
    case 1:
    case 5: return Qt::SizeVerCursor;
    case 2:
    case 6: return Qt::SizeBDiagCursor;
    default: return Qt::SizeHorCursor;
    }
}

uint16_t ShapeBlock(const KST_Shape& s) { return static_cast<uint16_t>(10025 + s.Type()); }

} // namespace

// A press and a release are judged differently: only a press (buttonDown) is refused because files
// are not being tracked again. A running overlay job refuses both, and so does arming, a started
// camera or a recording on any source, not just this one.
bool CVideoView::MouseEditingRefused(bool buttonDown) const
{
    SourceEngine* e = Engine();
    // Files are edited only while they are tracked again.
    if (buttonDown && VideoConfig == kConfigFiles && (e == nullptr || !e->retrack)) {
        return true;
    }
    if (frame_.Core().IsOverlayJobRunning()) {
        return true;
    }
    const SourceControl& control = frame_.Core().Control();
    return control.IsArmed() || control.IsAnyCameraStarted() || control.IsAnySourceRecording();
}

// Moves all shapes of a container by the same step, or none: CanMoveBy is asked before the first
// shape is touched. False means that nothing moved, so the caller neither marks a change nor
// redraws.
bool CVideoView::MoveContainer(SourceEngine& e, KST_BasicZOI& c, int x, int y, int lastX, int lastY, int w, int h)
{
    if ((x == lastX && y == lastY) || !c.CanMoveBy(x, y, lastX, lastY, w, h)) {
        return false;
    }
    platform::ScopedLock lock(e.Lock());
    for (const auto& s : c.Shapes()) {
        s->x += static_cast<float>(x - lastX);
        s->y += static_cast<float>(y - lastY);
        s->Recompute();
    }
    c.RebuildOutline();
    c.ComputeBounds(w, h);
    e.RedrawArenaLayer();
    return true;
}

// Keeps a fibre circle out of the four corners of the frame. Reaching into one margin is allowed;
// reaching into a side margin of 60 pixels and the top or bottom margin t together is not. In a
// frame 640 by 480 with t 100, a circle of radius 40 at (90, 120) reaches x 50 and y 80 and is
// refused; at (90, 200) it is allowed.
bool CVideoView::FibreCircleAllowed(float cx, float cy, float r) const
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return false;
    }
    const auto t = static_cast<float>(e->GetFiberLayoutTop());
    const auto w = static_cast<float>(frameWidth_), h = static_cast<float>(frameHeight_);
    const bool left = cx - r < 60.0f, right = cx + r > w - 60.0f, upper = cy - r < t, lower = cy + r > h - t;
    return !((left && upper) || (right && upper) || (left && lower) || (right && lower));
}

// For x below 60 the point must also lie between the top and bottom margins: with t 100 and height
// 480 that is y 100 to 379. Without an engine t is 0 and the whole frame counts.
bool CVideoView::InFibreArea(int x, int y) const
{
    SourceEngine* e = Engine();
    const int t = e != nullptr ? e->GetFiberLayoutTop() : 0;
    return Inside(x, y) && (x >= 60 || (y >= t && y <= frameHeight_ - t - 1));
}

// ---- selection

void CVideoView::SelectArenaShapeAt(int first, int count)
{
    KST_Arena* arena = Arena();
    // Where shapes overlap (count above 1), an existing selection is kept, so a click in the
    // overlap can drag the shape chosen before; without a selection the first hit is taken.
    if (count == 1 || (count > 1 && edit_.arenaShape < 0)) {
        edit_.arenaShape = arena->grouped ? -1 : first; // a grouped arena is hit as a whole
    }
    arena->selectedShape = edit_.arenaShape;
    // The click that selects also starts a move; mouseMoveEvent carries it on while these flags
    // stand.
    buttonHeld_ = true;
    moving_ = true;
    resizing_ = false;
    edit_.arenaMode = true;
    edit_.zoneMode = false;
    arena->ClearSelection();
    if (edit_.arenaShape < 0) {
        arena->selected = true;
    } else {
        arena->ShapeAt(edit_.arenaShape)->selected = true;
    }
    DrawArenaLayer();
    ShapesChanged(source_);
}

void CVideoView::SelectZoneShapeAt(int zone, int first, int count)
{
    KST_Arena* arena = Arena();
    KST_BasicZOI* z = arena->ZoneAt(zone);
    if (z == nullptr) {
        return;
    }
    // The shape index belongs to the former zone. It is dropped before the overlap rule below,
    // which would otherwise keep it for the new zone.
    if (zone != edit_.zoneIndex) {
        edit_.zoneShape = -1;
    }
    edit_.zoneIndex = zone;
    if (count == 1 || (count > 1 && edit_.zoneShape < 0)) {
        edit_.zoneShape = z->grouped ? -1 : first;
    }
    z->selectedShape = edit_.zoneShape;
    buttonHeld_ = true;
    moving_ = true;
    resizing_ = false;
    edit_.arenaMode = false;
    edit_.zoneMode = true;
    arena->ClearSelection();
    if (edit_.zoneShape < 0) {
        z->selected = true;
    } else {
        z->ShapeAt(edit_.zoneShape)->selected = true;
    }
    DrawArenaLayer();
    ShapesChanged(source_);
}

// Static zones are tried before the arena, in index order, and the first hit wins. The view's zone
// state is cleared before the arena is tried, so an arena hit does not leave a zone current; when
// nothing is hit, both selections and both modes end cleared.
void CVideoView::SelectAt(int x, int y)
{
    KST_Arena* arena = Arena();
    int first = -1, count = 0;
    for (int z = 0; z < arena->ZoneCount(); ++z) {
        if (arena->ZoneAt(z)->Kind() == kZoneStatic && arena->ZoneAt(z)->HitTestPoint(static_cast<float>(x), static_cast<float>(y), first, count)) {
            SelectZoneShapeAt(z, first, count);
            return;
        }
    }
    edit_.zoneIndex = -1;
    edit_.zoneShape = -1;
    edit_.zoneMode = false;
    arena->ClearSelection();
    if (arena->HitTestPoint(static_cast<float>(x), static_cast<float>(y), first, count)) {
        SelectArenaShapeAt(first, count);
        return;
    }
    edit_.arenaShape = -1;
    arena->selectedShape = -1;
    edit_.vertexDragArena = false;
    edit_.arenaMode = false;
    DrawArenaLayer();
    ShapesChanged(source_);
}

// The steps a click takes on the container being edited, before its inside is tried: a vertex of
// its selected polygon starts a vertex drag, its outline selects without moving, a handle of the
// selected shape starts resizing. True when one of them took the click.
bool CVideoView::ClickOnSelected(KST_BasicZOI& c, bool arena, int x, int y)
{
    int& selected = arena ? edit_.arenaShape : edit_.zoneShape;
    if (selected >= 0 && !buttonHeld_) {
        const int v = c.HitTestShapeVertex(static_cast<float>(x), static_cast<float>(y), selected);
        if (v >= 0) {
            (arena ? edit_.vertexDragArena : edit_.vertexDragZone) = true;
            edit_.vertexIndex = v;
            // The start is kept for two uses: ReleaseVertex measures the move from it and puts the
            // vertex back there if the polygon is left without area.
            const PointD& p = c.ShapeAt(selected)->Contour().vertices[static_cast<size_t>(v)];
            vertexStartX_ = static_cast<float>(p.x);
            vertexStartY_ = static_cast<float>(p.y);
            lastInsideX_ = lastInsideY_ = -1;
            buttonHeld_ = true;
            // mouseMoveEvent asks moving_ before the vertex flags, so it has to be false for the
            // vertex to be dragged.
            moving_ = resizing_ = false;
            DrawArenaLayer();
            return true;
        }
    }
    int near = -1;
    // A polygon's vertices lie on its outline, so they are tried first; a hit on the outline in
    // turn goes before the handles, which are tried last.
    if (c.IsNearOutline(x, y, near)) {
        Arena()->ClearSelection();
        selected = near; // -1: the grouped container as a whole
        c.selectedShape = near;
        if (near >= 0) {
            c.ShapeAt(near)->selected = true;
        } else {
            c.selected = true;
        }
        buttonHeld_ = true;
        moving_ = resizing_ = false; // an outline click selects without moving
        DrawArenaLayer();
        ShapesChanged(source_);
        return true;
    }
    if (selected >= 0) {
        const int h = c.HitTestShapeHandle(x, y, selected);
        if (h >= 0) {
            resizing_ = true;
            activeHandle_ = h;
            buttonHeld_ = true;
            moving_ = false;
            setCursor(HandleCursor(h));
            return true;
        }
    }
    return false;
}

// In arena mode the arena goes before its zones, the reverse of SelectAt: a click inside the arena
// picks an arena shape even where a zone lies. Zones are reached only when the arena is missed.
void CVideoView::OnArenaClick(int x, int y)
{
    KST_Arena* arena = Arena();
    if (ClickOnSelected(*arena, true, x, y)) {
        return;
    }
    int first = -1, count = 0;
    if (arena->HitTestPoint(static_cast<float>(x), static_cast<float>(y), first, count)) {
        SelectArenaShapeAt(first, count);
        return;
    }
    edit_.arenaShape = -1;
    arena->selectedShape = -1;
    arena->ClearSelection();
    for (int z = 0; z < arena->ZoneCount(); ++z) {
        if (arena->ZoneAt(z)->Kind() == kZoneStatic && arena->ZoneAt(z)->HitTestPoint(static_cast<float>(x), static_cast<float>(y), first, count)) {
            SelectZoneShapeAt(z, first, count);
            return;
        }
    }
    edit_.zoneIndex = -1;
    edit_.zoneShape = -1;
    edit_.arenaMode = edit_.zoneMode = false;
    DrawArenaLayer();
    ShapesChanged(source_);
}

void CVideoView::OnZoneClick(int x, int y)
{
    // Sessions shown as recorded are not edited, nor the fibres of sessions being analysed.
    if (VideoConfig == kConfigFiles &&
        (ExperimentDb().IsViewMode() || (IsAuxiliaryCameraSource(source_) && ExperimentDb().IsAnalyzeMode()))) {
        return;
    }
    KST_Arena* arena = Arena();
    KST_BasicZOI* zone = arena->ZoneAt(edit_.zoneIndex);
    int first = -1, count = 0;
    if (zone != nullptr) {
        if (ClickOnSelected(*zone, false, x, y)) {
            // ClickOnSelected leaves the modes alone, so zone mode is set here for the gesture
            // that it started.
            edit_.zoneMode = true;
            edit_.arenaMode = false;
            return;
        }
        // The current zone is tried before the others, so in an overlap of zones a click stays
        // with it.
        if (zone->HitTestPoint(static_cast<float>(x), static_cast<float>(y), first, count)) {
            SelectZoneShapeAt(edit_.zoneIndex, first, count);
        } else {
            SelectAt(x, y);
        }
        return;
    }
    for (int z = 0; z < arena->ZoneCount(); ++z) {
        if (arena->ZoneAt(z)->Kind() == kZoneStatic && arena->ZoneAt(z)->HitTestPoint(static_cast<float>(x), static_cast<float>(y), first, count)) {
            SelectZoneShapeAt(z, first, count);
            return;
        }
    }
    if (arena->ShapeCount() > 0 && arena->HitTestPoint(static_cast<float>(x), static_cast<float>(y), first, count)) {
        SelectArenaShapeAt(first, count);
    }
}

void CVideoView::DeselectShape()
{
    KST_Arena* arena = Arena();
    if (arena == nullptr) {
        return;
    }
    if (KST_Shape* s = arena->ShapeAt(edit_.arenaShape)) {
        s->selected = false;
    }
    activeHandle_ = -1;
    edit_.arenaShape = -1;
    arena->selectedShape = -1;
    DrawArenaLayer();
}

// The zone index is kept, so the zone stays the current one and only its shape is deselected. The
// view's own fields are reset even without an arena.
void CVideoView::DeselectZoneShape()
{
    KST_Arena* arena = Arena();
    KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(edit_.zoneIndex) : nullptr;
    if (zone != nullptr) {
        if (KST_Shape* s = zone->ShapeAt(edit_.zoneShape)) {
            s->selected = false;
        }
        zone->selectedShape = -1;
    }
    activeHandle_ = -1;
    edit_.zoneShape = -1;
    DrawArenaLayer();
}

// Resets only what the view remembers about arena items; it does not touch the arena and does not
// redraw.
void CVideoView::ForgetArenaItems()
{
    AbandonPolygon();
    ClearGesture();
    activeHandle_ = -1;
    edit_.arenaShape = -1;
    edit_.zoneShape = -1;
    edit_.zoneIndex = -1;
    edit_.zoneMode = false;
}

// ---- gestures

void CVideoView::ResizeSelectedShape(int x, int y)
{
    // Each call applies the step since the last mouse position, which mouseMoveEvent updates
    // afterwards. Bounds and the engine's layer wait for FinishShapeEdit at the release.
    KST_Shape* s = SelectedShape();
    if (s == nullptr || !Inside(x, y) || activeHandle_ < 0) {
        return;
    }
    const auto* ellipse = dynamic_cast<const KST_EllipseShape*>(s);
    const float aspect = ellipse != nullptr ? ellipse->Aspect() : 1.0f;
    const auto dx = static_cast<float>(x - lastX_), dy = static_cast<float>(y - lastY_);
    const Box b = ResizeStep(s->Type(), activeHandle_, aspect, {s->x, s->y, s->halfWidth, s->halfHeight}, dx, dy);
    // A circle reaches as far up and down as sideways, so its half width serves for the vertical
    // test.
    const float v = s->Type() == kShapeCircle ? b.h : b.v;
    const bool zone = Container() != Arena();
    const bool fibre = zone && IsAuxiliaryCameraSource(source_);
    // Zones of a source that is neither a tracking source nor the photometry source skip the frame test.
    const bool framed = !zone || fibre || IsTrackingSource(source_);
    // The right and bottom limits are exclusive: in a frame 640 wide, cx + h may be 639.5 but not
    // 640.
    if (framed && (b.cx - b.h < 0.0f || b.cx + b.h >= static_cast<float>(frameWidth_) || b.cy - v < 0.0f ||
                   b.cy + v >= static_cast<float>(frameHeight_))) {
        return; // the box would leave the frame: the step is dropped
    }
    if (fibre && !FibreCircleAllowed(b.cx, b.cy, b.h)) {
        return;
    }
    {
        platform::ScopedLock lock(Engine()->Lock());
        s->x = b.cx;
        s->y = b.cy;
        s->halfWidth = b.h;
        s->halfHeight = b.v;
        s->Recompute();
        if (KST_BasicZOI* c = Container()) {
            c->RebuildOutline();
        }
    }
    // FinishShapeEdit stores the shape, and FinishMoveOrResize reports the arena change, only if
    // this is set.
    if (dx != 0.0f || dy != 0.0f) {
        modified_ = true;
    }
    ShowShapeSize(*Container(), edit_.arenaMode ? edit_.arenaShape : edit_.zoneShape);
    DrawArenaLayer();
}

// Used when no single shape is selected; a container that is not grouped stays put. It needs an
// engine, which mouseMoveEvent has checked.
void CVideoView::MoveGroupBy(int x, int y)
{
    KST_BasicZOI* c = Container();
    if (c == nullptr || !c->grouped) {
        return;
    }
    if (MoveContainer(*Engine(), *c, x, y, lastX_, lastY_, frameWidth_, frameHeight_)) {
        modified_ = true;
        DrawArenaLayer();
    }
}

// Writes the vertex straight into the outline while the drag lasts. Crossing edges, a lost area
// and the bounds are dealt with in ReleaseVertex.
void CVideoView::DragVertex(int x, int y)
{
    KST_BasicZOI* c = Container();
    KST_Shape* s = SelectedShape();
    if (c == nullptr || s == nullptr || edit_.vertexIndex < 0 || edit_.vertexIndex >= s->VertexCount()) {
        return;
    }
    if (!Inside(x, y)) {
        // Only the first position outside stores the last one inside (-1 means none), so later
        // moves outside do not overwrite it. Moves of an arena vertex outside the frame already
        // end in mouseMoveEvent.
        if (lastInsideX_ < 0) {
            lastInsideX_ = lastX_;
            lastInsideY_ = lastY_;
        }
        return;
    }
    lastInsideX_ = lastInsideY_ = -1;
    {
        platform::ScopedLock lock(Engine()->Lock());
        s->outline.contours.front().vertices[static_cast<size_t>(edit_.vertexIndex)] = {static_cast<double>(x),
                                                                                         static_cast<double>(y)};
        c->RebuildOutline();
    }
    ShowShapeSize(*c, edit_.arenaMode ? edit_.arenaShape : edit_.zoneShape);
    DrawArenaLayer();
}

// Ends a vertex drag. True means that the drag is over, also when there was nothing to finish;
// false means that edges cross, and then the held button and the vertex index stay set so that the
// next move carries on.
bool CVideoView::ReleaseVertex(int x, int y)
{
    KST_BasicZOI* c = Container();
    const bool arena = c == Arena();
    const int k = arena ? edit_.arenaShape : edit_.zoneShape;
    auto* polygon = dynamic_cast<KST_FreehandShape*>(SelectedShape());
    SourceEngine* e = Engine();
    if (c == nullptr || polygon == nullptr || e == nullptr || edit_.vertexIndex < 0) {
        return true;
    }
    if (polygon->VertexEdgesIntersect(edit_.vertexIndex)) {
        Prompts().ShowMessage(arena ? "C910 Can not create self-intersecting polygons."
                                    : "Can not create self-intersecting polygons",
                              PromptButtons::Ok, PromptIcon::Warning);
        return false; // the drag goes on
    }
    // Each axis outside the frame takes the last inside value if there is one, and the clamp
    // covers the rest. In a frame 640 by 480, a release at (700, 200) after leaving at (630, 190)
    // gives (630, 200); without a remembered position it gives (639, 200).
    int px = x, py = y;
    if ((x < 0 || x >= frameWidth_) && lastInsideX_ >= 0) {
        px = lastInsideX_;
    }
    if ((y < 0 || y >= frameHeight_) && lastInsideY_ >= 0) {
        py = lastInsideY_;
    }
    px = std::clamp(px, 0, frameWidth_ - 1);
    py = std::clamp(py, 0, frameHeight_ - 1);
    buttonHeld_ = false;
    // A vertex within one pixel of its start on both axes does not count as moved: from 100, 101
    // is no change and 102 is.
    const bool moved = std::fabs(static_cast<float>(px) - vertexStartX_) > 1.0f ||
                       std::fabs(static_cast<float>(py) - vertexStartY_) > 1.0f;
    {
        platform::ScopedLock lock(e->Lock());
        const size_t i = static_cast<size_t>(edit_.vertexIndex);
        if (!polygon->MoveVertex(px, py, edit_.vertexIndex)) {
            // A polygon without area: the vertex goes back where the drag started.
            polygon->outline.contours.front().vertices[i] = {vertexStartX_, vertexStartY_};
            polygon->FindExtremeVertices();
        }
        polygon->Recompute();
        polygon->ExtendBounds(px, py);
        c->RebuildOutline();
        c->ComputeBounds(frameWidth_, frameHeight_);
        e->RedrawArenaLayer();
    }
    modified_ = modified_ || moved;
    edit_.vertexDragArena = edit_.vertexDragZone = false;
    edit_.vertexIndex = -1;
    DrawArenaLayer();
    if (arena) {
        // The locked block has ended by now, as NotifyArenaChanged takes the same lock.
        NotifyArenaChanged();
    }
    if (VideoConfig == kConfigCameras || VideoConfig == kConfigFiles) {
        (void)frame_.Core().UpdateOverlaySettingsBlock(10028, source_, arena ? -1 : edit_.zoneIndex, k);
    }
    ShapesChanged(source_);
    return true;
}

// Finishes the selected shape or, with none selected in a grouped container, all its shapes. It
// runs from the release and also from a press that finds a gesture pending; the flags are left for
// ClearGesture.
void CVideoView::FinishShapeEdit(int, int)
{
    // The release point does not matter: a shape moved or resized up to the frame's edge is
    // finished and stored wherever the button is let go.
    KST_BasicZOI* c = Container();
    SourceEngine* e = Engine();
    const bool arena = c == Arena();
    const int k = arena ? edit_.arenaShape : edit_.zoneShape;
    activeHandle_ = -1;
    if (c == nullptr || e == nullptr || (k < 0 && !c->grouped)) {
        return;
    }
    std::vector<int> changed;
    {
        platform::ScopedLock lock(e->Lock());
        const auto finish = [](KST_Shape& s) {
            s.Recompute();
            if (auto* p = dynamic_cast<KST_FreehandShape*>(&s)) {
                p->FindExtremeVertices();
            }
        };
        if (KST_Shape* s = c->ShapeAt(k)) {
            s->selected = true;
            finish(*s);
            changed.push_back(k);
        } else {
            for (int i = 0; i < c->ShapeCount(); ++i) {
                finish(*c->ShapeAt(i));
                changed.push_back(i);
            }
        }
        c->RebuildOutline();
        c->ComputeBounds(frameWidth_, frameHeight_);
        e->RedrawArenaLayer();
        if (!arena) {
            e->RedrawZoneLayer();
        }
    }
    DrawArenaLayer();
    if (modified_) {
        for (const int i : changed) {
            (void)frame_.Core().UpdateOverlaySettingsBlock(ShapeBlock(*c->ShapeAt(i)), source_,
                                                           arena ? -1 : edit_.zoneIndex, i);
        }
    }
    ShapesChanged(source_);
}

// Keeps the size in the property window in step with a drag; without a window, shape or item
// nothing happens. The item is looked up by k + 1, as shapes count from 1 there.
void CVideoView::ShowShapeSize(const KST_BasicZOI& c, int k)
{
    CArenaZonesPropWnd* wnd = CArenaZonesPropWnd::WindowOf(source_);
    const KST_Shape* s = c.ShapeAt(k);
    if (wnd == nullptr || s == nullptr) {
        return;
    }
    const bool arena = &c == Arena();
    PropertyGridItem* item =
        wnd->FindItem(arena ? 0u : 1u, arena ? 0u : static_cast<uint32_t>(edit_.zoneIndex), static_cast<uint32_t>(k + 1),
                      arena ? static_cast<uint32_t>(CArenaZonesPropWnd::kArenaShapes)
                            : static_cast<uint32_t>(CArenaZonesPropWnd::kZoneShapes));
    if (item != nullptr) {
        item->SetValue(QString::fromStdString(ShapeSizeText(*s, wnd->Units())));
    }
}

void CVideoView::UpdateCursor(int x, int y)
{
    if (edit_.tool != 0) {
        setCursor(Inside(x, y) ? Qt::CrossCursor : Qt::ForbiddenCursor);
        return;
    }
    KST_BasicZOI* c = Container();
    const int k = c == Arena() ? edit_.arenaShape : edit_.zoneShape;
    const int h = c != nullptr && k >= 0 ? c->HitTestShapeHandle(x, y, k) : -1;
    setCursor(h >= 0 ? HandleCursor(h) : Qt::ArrowCursor);
}

// ---- the mouse

void CVideoView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) {
        // The view's right click: its menu request follows, before the release under X11 and
        // after it elsewhere; a skip left by an earlier click belongs to that click.
        event->accept();
        rightClickPending_ = true;
        skipNextContextMenu_ = false;
        return;
    }
    if (event->button() != Qt::LeftButton || Engine() == nullptr || Arena() == nullptr || MouseEditingRefused(true)) {
        return;
    }
    const int x = ToFrameX(static_cast<int>(event->position().x()));
    const int y = ToFrameY(static_cast<int>(event->position().y()));
    // Exactly one flag must be set for a mode to apply. With neither, the last branch treats the
    // click as a free selection; with both, the press only records its position.
    const bool arenaMode = edit_.arenaMode && !edit_.zoneMode;
    const bool zoneMode = edit_.zoneMode && !edit_.arenaMode;
    if (arenaMode || zoneMode) {
        modified_ = false;
        if (KST_BasicZOI* container = Container(); container != nullptr && edit_.tool >= 1 && edit_.tool <= 4) {
            if (edit_.tool == 4 && edit_.polygonInProgress) {
                AddPolygonVertex(x, y);
            } else {
                lastX_ = x;
                lastY_ = y;
                AddShape(*container, x, y);
            }
        } else if (edit_.tool == 0) {
            lastX_ = x;
            lastY_ = y;
            // A pending gesture or a context menu shown before uses up the press: the gesture is
            // finished or the flag cleared, and nothing new is selected.
            if (moving_ || resizing_) {
                FinishShapeEdit(x, y); // a gesture left pending ends first
            } else if (contextMenuShown_) {
                contextMenuShown_ = false;
            } else if (arenaMode) {
                OnArenaClick(x, y);
            } else {
                lastInsideX_ = lastInsideY_ = -1;
                OnZoneClick(x, y);
            }
        }
    } else if (!edit_.arenaMode && edit_.tool == 0) {
        lastX_ = x;
        lastY_ = y;
        if (contextMenuShown_) {
            contextMenuShown_ = false;
        } else {
            OnZoneClick(x, y);
        }
    }
    lastX_ = x;
    lastY_ = y;
}

void CVideoView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    KST_Arena* arena = Arena();
    if (Engine() == nullptr || arena == nullptr) {
        return;
    }
    const int x = ToFrameX(static_cast<int>(event->position().x()));
    const int y = ToFrameY(static_cast<int>(event->position().y()));
    if (edit_.tool != 0) {
        setCursor(Inside(x, y) ? Qt::CrossCursor : Qt::ForbiddenCursor);
    }
    const KST_BasicZOI* zone = arena->ZoneAt(edit_.zoneIndex);
    // The arena goes first; zone rules apply only when arena rules do not. A container without
    // shapes has nothing to drag, and only the position is noted.
    const bool arenaRules = edit_.arenaMode && arena->ShapeCount() > 0;
    const bool zoneRules = !arenaRules && edit_.zoneMode && zone != nullptr && zone->ShapeCount() > 0;
    if (!arenaRules && !zoneRules) {
        lastX_ = x;
        lastY_ = y;
        return;
    }
    // The last position is not updated here, so the first move back inside covers the whole gap:
    // leaving at x 630 and coming back at 600 gives a step of -30.
    if (arenaRules && !Inside(x, y)) {
        return; // the arena ignores positions outside the frame
    }
    const int selected = arenaRules ? edit_.arenaShape : edit_.zoneShape;
    if (buttonHeld_) {
        if (x == lastX_ && y == lastY_) {
            return;
        }
        if (edit_.tool >= 1 && edit_.tool <= 3) {
            ResizeNewShape(x, y);
        } else if (selected >= 0 && (edit_.tool == 0 || edit_.tool == 4)) {
            const bool area = zoneRules && IsAuxiliaryCameraSource(source_) ? InFibreArea(x, y) : Inside(x, y);
            if (moving_) {
                if (area) {
                    setCursor(Qt::SizeAllCursor);
                    MoveSelectedShape(x, y);
                } else {
                    setCursor(Qt::ForbiddenCursor);
                }
            } else if (edit_.vertexDragArena || edit_.vertexDragZone) {
                DragVertex(x, y);
            } else if (resizing_) {
                setCursor(area ? HandleCursor(activeHandle_) : Qt::ForbiddenCursor);
                ResizeSelectedShape(x, y);
            }
        } else if (selected < 0 && moving_) {
            setCursor(Qt::SizeAllCursor);
            MoveGroupBy(x, y);
        }
    } else if (edit_.tool == 4 && edit_.polygonInProgress) {
        if (Inside(x, y)) {
            lastInsideX_ = lastInsideY_ = -1;
            if (auto* polygon = dynamic_cast<KST_FreehandShape*>(SelectedShape())) {
                {
                    platform::ScopedLock lock(Engine()->Lock());
                    polygon->SetPoint(polygon->PointCount() - 1, static_cast<float>(x), static_cast<float>(y));
                }
                DrawArenaLayer();
            }
        } else if (lastInsideX_ < 0) {
            lastInsideX_ = lastX_;
            lastInsideY_ = lastY_;
        }
    } else {
        UpdateCursor(x, y);
    }
    // Updated after the handlers, which work with the step from the former position.
    lastX_ = x;
    lastY_ = y;
}

void CVideoView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        event->accept(); // the view's own click, whatever it does here
    }
    // Passing false lets a gesture finish even if files stopped being tracked again since the
    // press.
    if (Engine() == nullptr || Arena() == nullptr || MouseEditingRefused(false)) {
        return;
    }
    const int x = ToFrameX(static_cast<int>(event->position().x()));
    const int y = ToFrameY(static_cast<int>(event->position().y()));
    if (event->button() == Qt::RightButton) {
        if (edit_.tool == 4 && edit_.polygonInProgress) {
            ClosePolygon();
            // Where the menu request comes after the release, the click that closed the polygon
            // opens no menu; under X11 the request came with the press and found the polygon open.
            skipNextContextMenu_ = !edit_.polygonInProgress && rightClickPending_;
        }
        return;
    }
    if (event->button() != Qt::LeftButton || !buttonHeld_) {
        return;
    }
    const bool arena = edit_.arenaMode && !edit_.zoneMode;
    const bool vertexDrag = arena ? edit_.vertexDragArena : edit_.vertexDragZone;
    if (vertexDrag) {
        if (!ReleaseVertex(x, y)) {
            return; // a crossing polygon: the drag goes on
        }
    } else if (edit_.tool >= 1 && edit_.tool <= 3) {
        setCursor(Qt::ArrowCursor);
        // Back to tool 0 before the new shape is finished, so the next press selects instead of
        // adding another; linked sources get their copy only after FinishEdit.
        edit_.tool = 0;
        buttonHeld_ = false;
        FinishEdit();
        CopyNewShapeToLinked();
    } else if (moving_ || resizing_) {
        FinishMoveOrResize(x, y, arena);
    }
    ClearGesture();
}

// Only a changed arena is reported, because the report resets tracking or photometry; a plain
// click leaves both alone. This must run before ClearGesture, which resets modified_.
void CVideoView::FinishMoveOrResize(int x, int y, bool arena)
{
    setCursor(Qt::ArrowCursor);
    FinishShapeEdit(x, y);
    if (arena && modified_) {
        NotifyArenaChanged();
    }
}

// Ends any gesture in the view's state; the selection, the tool and the last position stay.
// Calling it before the finishing steps would lose modified_ and the dragged vertex.
void CVideoView::ClearGesture()
{
    buttonHeld_ = moving_ = resizing_ = false;
    edit_.vertexDragArena = edit_.vertexDragZone = false;
    edit_.vertexIndex = -1;
    modified_ = false;
}

} // namespace kst
