// Drawing and moving shapes of the arena and its zones with the mouse, in frame pixels.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "views/CVideoView.h"

#include <QMouseEvent>

#include <cmath>
#include <memory>

#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "zones/Arena.h"

namespace kst {

// Turns the edit mode into the object being edited: the arena itself in arena mode, the zone at
// zoneIndex in zone mode. With both flags set or both clear the result is null, and the editing
// methods below treat that as nothing to edit.
KST_BasicZOI* CVideoView::Container() const
{
    KST_Arena* arena = Arena();
    if (arena == nullptr) {
        return nullptr;
    }
    if (edit_.arenaMode && !edit_.zoneMode) {
        return arena;
    }
    if (edit_.zoneMode && !edit_.arenaMode) {
        return arena->ZoneAt(edit_.zoneIndex);
    }
    return nullptr;
}

// The arena and the zones keep separate selection indices, so the index must be picked by which
// container is active.
KST_Shape* CVideoView::SelectedShape() const
{
    KST_BasicZOI* c = Container();
    if (c == nullptr) {
        return nullptr;
    }
    return c->ShapeAt(c == Arena() ? edit_.arenaShape : edit_.zoneShape);
}

// Starts a new shape at the button-down point. Circle, rectangle and ellipse begin at size 4.0,
// the same lower limit ResizeNewShape applies while the drag goes on. A polygon begins as two
// equal points and grows through AddPolygonVertex until ClosePolygon replaces it.
void CVideoView::AddShape(KST_BasicZOI& container, int x, int y)
{
    if (container.ShapeCount() >= KST_BasicZOI::kMaxShapes) {
        return; // the scene window refuses the tool itself
    }
    const bool arena = &container == Arena();
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The scene window's clip operation; a first shape is always a union.
    const int op = container.ShapeCount() == 0 ? 3 : edit_.clipOperation;
    std::unique_ptr<KST_Shape> shape;
    switch (edit_.tool) {
    case 1: shape = std::make_unique<KST_CircleShape>(source_, fx, fy, 4.0f, 4.0f, 0.0f, op); break;
    case 2: shape = std::make_unique<KST_RectangleShape>(source_, fx, fy, 4.0f, 4.0f, 0.0f, op); break;
    case 3: shape = std::make_unique<KST_EllipseShape>(source_, fx, fy, 4.0f, 4.0f, 0.0f, op); break;
    case 4: {
        auto polygon = std::make_unique<KST_FreehandShape>(source_, 0.0f, op);
        polygon->AddPoint(fx, fy); // the first vertex
        polygon->AddPoint(fx, fy); // and the rubber band that follows the mouse
        polygon->ExtendBounds(x, y);
        shape = std::move(polygon);
        // polygon_ holds the fixed vertices only, so it stays one entry shorter than the point
        // list of the open shape: here one against two.
        polygon_.assign(1, {x, y});
        edit_.polygonInProgress = true;
        break;
    }
    default: return;
    }
    {
        // The insert and the new selection index change under one lock. The index is read from the
        // count after the insert, so SelectedShape() finds the new shape at once.
        platform::ScopedLock lock(Engine()->Lock());
        if (!container.AddShape(std::move(shape))) {
            edit_.polygonInProgress = false;
            return;
        }
        (arena ? edit_.arenaShape : edit_.zoneShape) = container.ShapeCount() - 1;
    }
    if (edit_.tool != 4) {
        DrawArenaLayer();
    }
    if (arena) {
        KST_LOG(0, "C172", "New shape added to arena");
    } else {
        KST_LOG(0, "C173", "New shape added to Zone #%d", edit_.zoneIndex + 1);
    }
    buttonHeld_ = true;
}

// Fixes the rubber band at the click and starts a new one there. With first vertex A the shape
// holds A, A; a click at B moves the last point to give A, B and appends another B, while polygon_
// becomes A, B.
void CVideoView::AddPolygonVertex(int x, int y)
{
    auto* polygon = dynamic_cast<KST_FreehandShape*>(SelectedShape());
    if (polygon == nullptr || !Inside(x, y)) {
        // The last mouse position is updated even when the click is refused, as it is at the end
        // of the method.
        lastX_ = x;
        lastY_ = y;
        return;
    }
    // The new edge from the last fixed vertex may not cross an earlier edge.
    if (polygon->NewSegmentIntersects(static_cast<float>(x), static_cast<float>(y))) {
        Prompts().ShowMessage("C910 Can not create self-intersecting polygons", PromptButtons::Ok, PromptIcon::Warning);
    } else {
        platform::ScopedLock lock(Engine()->Lock());
        polygon->SetPoint(polygon->PointCount() - 1, static_cast<float>(x), static_cast<float>(y));
        polygon->AddPoint(static_cast<float>(x), static_cast<float>(y));
        polygon->ExtendBounds(x, y);
        polygon_.emplace_back(x, y);
    }
    lastX_ = x;
    lastY_ = y;
}

// Checks everything before changing any state, so a refused close leaves the open polygon in place
// and drawing can go on.
void CVideoView::ClosePolygon()
{
    KST_BasicZOI* container = Container();
    const bool arena = container == Arena();
    if (container == nullptr) {
        return;
    }
    // Counted on polygon_ because the shape's own list also contains the rubber band: two clicks
    // already give it three points.
    if (polygon_.size() < 3) {
        Prompts().ShowMessage(arena ? "C909 Polygon can not have less than 3 points."
                                    : "C909 Polygon can not have less than 3 points",
                              PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    const auto* open = dynamic_cast<const KST_FreehandShape*>(SelectedShape());
    if (open == nullptr) {
        return;
    }
    if (open->ClosingSegmentIntersects()) {
        Prompts().ShowMessage(arena ? "C910 Can not create self-intersecting polygons."
                                    : "C910 Can not create self-intersecting polygons",
                              PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    // The closed polygon is the fixed vertices without the rubber band.
    auto closed = std::make_unique<KST_FreehandShape>(source_, 0.0f, 3);
    for (const auto& [px, py] : polygon_) {
        closed->AddPoint(static_cast<float>(px), static_cast<float>(py));
        closed->ExtendBounds(px, py);
    }
    if (!closed->BuildOutline()) {
        return;
    }
    closed->FindExtremeVertices();
    edit_.polygonInProgress = false;
    buttonHeld_ = false;
    edit_.tool = 0;
    polygon_.clear();
    {
        // Replacing at the same index keeps the selection valid. The block ends before FinishEdit,
        // which looks up the closed polygon by that index and takes the lock itself.
        platform::ScopedLock lock(Engine()->Lock());
        const int index = arena ? edit_.arenaShape : edit_.zoneShape;
        container->ReplaceShape(index, std::move(closed)); // the rubber band goes with the open polygon
    }
    FinishEdit();
    CopyNewShapeToLinked();
}

// Computes the whole box first and writes it only if it fits the frame, so a refused step leaves
// the shape as it was.
void CVideoView::ResizeNewShape(int x, int y)
{
    KST_Shape* s = SelectedShape();
    if (s == nullptr || !Inside(x, y)) {
        return;
    }
    // The button-down point and the mouse are opposite corners of the new shape's box.
    const float cx = s->x + static_cast<float>(x - lastX_) / 2.0f;
    const float cy = s->y + static_cast<float>(y - lastY_) / 2.0f;
    // Half the horizontal extent, at least 4. With s->x at 110 and lastX_ at 120, a mouse at 130
    // gives cx 115 and h 15, so the box runs from 100 to 130.
    const float h = std::max(4.0f, std::fabs(cx - static_cast<float>(x)));
    // A circle (tool 1) takes its vertical half from the horizontal one; the other tools measure
    // each axis.
    const float v = edit_.tool == 1 ? h : std::max(4.0f, std::fabs(cy - static_cast<float>(y)));
    // The left and top edges may lie on 0, but the right and bottom edges must stay below the
    // frame size.
    if (cx - h < 0 || cx + h >= static_cast<float>(frameWidth_) || cy - v < 0 || cy + v >= static_cast<float>(frameHeight_)) {
        return; // the step would leave the frame: dropped
    }
    {
        platform::ScopedLock lock(Engine()->Lock());
        s->x = cx;
        s->y = cy;
        s->halfWidth = h;
        s->halfHeight = v;
        s->Recompute();
    }
    DrawArenaLayer();
}

void CVideoView::MoveSelectedShape(int x, int y)
{
    KST_Shape* s = SelectedShape();
    if (s == nullptr || (x == lastX_ && y == lastY_)) {
        return;
    }
    // The check uses whole pixels, while the move below adds the step to the float centre and
    // keeps its fraction. A centre of 100.5 moved by 3 is checked at 103 and stored as 103.5.
    const int nx = static_cast<int>(s->x) + (x - lastX_);
    const int ny = static_cast<int>(s->y) + (y - lastY_);
    if (!s->CanMoveTo(nx, ny, frameWidth_, frameHeight_)) {
        return; // refused: the shape lags the mouse
    }
    // Applies only to zones of an auxiliary camera source, never to the arena. The half width
    // serves as the circle's radius.
    if (Container() != Arena() && IsAuxiliaryCameraSource(source_) &&
        !FibreCircleAllowed(s->x + static_cast<float>(x - lastX_), s->y + static_cast<float>(y - lastY_), s->halfWidth)) {
        return; // a fibre keeps out of the corner blocks
    }
    {
        platform::ScopedLock lock(Engine()->Lock());
        s->x += static_cast<float>(x - lastX_);
        s->y += static_cast<float>(y - lastY_);
        s->Recompute();
        // The container's outline is built from its shapes, so it is rebuilt under the same lock
        // as the move.
        if (KST_BasicZOI* c = Container()) {
            c->RebuildOutline();
        }
    }
    modified_ = true;
    DrawArenaLayer();
}

namespace {
// One hook serves all views. As a function-local static it is constructed on first use, so it can
// be set at any point during start-up.
std::function<void(int)>& ShapesHook()
{
    static std::function<void(int)> hook;
    return hook;
}
} // namespace

void CVideoView::SetShapesChangedHook(std::function<void(int source)> hook) { ShapesHook() = std::move(hook); }

void CVideoView::ShapesChanged(int source)
{
    // Calling an empty std::function throws, so an unset hook is skipped.
    if (ShapesHook()) {
        ShapesHook()(source);
    }
}

// Brings everything that depends on the shapes up to date after an edit. It takes the engine lock,
// so ClosePolygon calls it only after leaving its own locked block.
void CVideoView::FinishEdit()
{
    KST_BasicZOI* c = Container();
    SourceEngine* e = Engine();
    if (c == nullptr || e == nullptr) {
        return;
    }
    {
        platform::ScopedLock lock(e->Lock());
        if (KST_Shape* s = SelectedShape()) {
            // The old selection is cleared before the current shape is marked; the other order
            // could wipe the new mark.
            Arena()->ClearSelection();
            s->selected = true;
            s->Recompute();
        }
        c->RebuildOutline();
        c->ComputeBounds(frameWidth_, frameHeight_);
        e->RedrawArenaLayer();
        e->RedrawZoneLayer();
        e->ResetTracking(true);
    }
    // The view redraw and the hook run after the lock is released, so a hook that needs the engine
    // lock does not meet it already held here.
    DrawArenaLayer();
    ShapesChanged(source_);
}

} // namespace kst
