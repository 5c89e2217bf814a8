// Shapes added to the arena and its zones, and what every change of the arena brings about: the
// arena mask the trackers AND their masks with, the zone layer of the view and the trackers'
// search windows.
#include <memory>

#include "engine/SourceEngine.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace kst {

namespace {

// The container's attributes go to the new shape: its place in the list, its owner (0 the arena,
// zone number otherwise) and the handle margin the container propagates.
void Append(KST_BasicZOI& container, int owner, std::unique_ptr<KST_Shape> shape)
{
    // Read before the shape is added, so the first shape gets index 0.
    shape->shapeIndex = container.ShapeCount();
    shape->owner = owner;
    shape->handleMargin = container.HandleMargin();
    shape->selected = false;
    // Runs once the attributes are set and while this function still owns the shape; the next
    // statement moves it away.
    shape->Recompute();
    (void)container.AddShape(std::move(shape));
}

// A negative zone selects the arena itself, anything else the zone at that index. With no live
// arena or no such zone, nothing is created or added.
template <typename Shape>
void AddShapeTo(SourceEngine& e, int zone, float x, float y, float halfWidth, float halfHeight, float angle,
                int operation)
{
    KST_Arena* arena = e.LiveArena();
    KST_BasicZOI* container = arena == nullptr ? nullptr : zone < 0 ? arena : arena->ZoneAt(zone);
    if (container != nullptr) {
        // Owner numbers sit one above zone indexes, because 0 stands for the arena: zone 0 gives
        // owner 1, zone 2 gives owner 3.
        Append(*container, zone < 0 ? 0 : zone + 1,
               std::make_unique<Shape>(e.sourceIndex, x, y, halfWidth, halfHeight, angle, operation));
    }
}

// Selects its container as AddShapeTo does, but the shape starts with only an angle and an
// operation: no centre or half sizes are passed.
void AddFreehandTo(SourceEngine& e, int zone, float angle, int operation)
{
    KST_Arena* arena = e.LiveArena();
    KST_BasicZOI* container = arena == nullptr ? nullptr : zone < 0 ? arena : arena->ZoneAt(zone);
    if (container != nullptr) {
        Append(*container, zone < 0 ? 0 : zone + 1,
               std::make_unique<KST_FreehandShape>(e.sourceIndex, angle, operation));
    }
}

} // namespace

// Like the other add methods, it only appends the shape. Outline, layers and search windows are
// brought up to date by ArenaChanged, which is not called from here, so several shapes can be
// added before one refresh.
void SourceEngine::AddCircleToArena(float x, float y, float hw, float hh, float angle, int operation)
{
    AddShapeTo<KST_CircleShape>(*this, -1, x, y, hw, hh, angle, operation);
}
void SourceEngine::AddEllipseToArena(float x, float y, float hw, float hh, float angle, int operation)
{
    AddShapeTo<KST_EllipseShape>(*this, -1, x, y, hw, hh, angle, operation);
}
void SourceEngine::AddRectangleToArena(float x, float y, float hw, float hh, float angle, int operation)
{
    AddShapeTo<KST_RectangleShape>(*this, -1, x, y, hw, hh, angle, operation);
}
void SourceEngine::AddFreehandToArena(float angle, int operation) { AddFreehandTo(*this, -1, angle, operation); }

void SourceEngine::AddCircleToZone(int zone, float x, float y, float hw, float hh, float angle, int operation)
{
    // The guard matters because AddShapeTo reads a negative zone as the arena: without it, a
    // circle for zone -1 would land among the arena's own shapes.
    if (zone >= 0) {
        AddShapeTo<KST_CircleShape>(*this, zone, x, y, hw, hh, angle, operation);
    }
}
void SourceEngine::AddEllipseToZone(int zone, float x, float y, float hw, float hh, float angle, int operation)
{
    if (zone >= 0) {
        AddShapeTo<KST_EllipseShape>(*this, zone, x, y, hw, hh, angle, operation);
    }
}
void SourceEngine::AddRectangleToZone(int zone, float x, float y, float hw, float hh, float angle, int operation)
{
    if (zone >= 0) {
        AddShapeTo<KST_RectangleShape>(*this, zone, x, y, hw, hh, angle, operation);
    }
}
void SourceEngine::AddFreehandToZone(int zone, float angle, int operation)
{
    // Keeps a negative zone from reaching AddFreehandTo, where it would mean the arena.
    if (zone >= 0) {
        AddFreehandTo(*this, zone, angle, operation);
    }
}

void SourceEngine::ExtendArenaShapeBounds(int shape, int x, int y)
{
    KST_Arena* arena = LiveArena();
    // dynamic_cast gives null both for a null pointer and for a shape of another type, so one test
    // covers no arena, no shape and a shape that is not freehand.
    if (auto* f = arena != nullptr ? dynamic_cast<KST_FreehandShape*>(arena->ShapeAt(shape)) : nullptr) {
        f->ExtendBounds(x, y);
    }
}

void SourceEngine::ExtendZoneShapeBounds(int zone, int shape, int x, int y)
{
    KST_Arena* arena = LiveArena();
    KST_BasicZOI* z = arena != nullptr ? arena->ZoneAt(zone) : nullptr;
    if (auto* f = z != nullptr ? dynamic_cast<KST_FreehandShape*>(z->ShapeAt(shape)) : nullptr) {
        f->ExtendBounds(x, y);
    }
}

// Empties the arena and its zones but keeps the zones themselves, so zone indexes and owner
// numbers stay valid for shapes added later.
void SourceEngine::ClearAllShapes()
{
    KST_Arena* arena = LiveArena();
    if (arena == nullptr) {
        return;
    }
    const int w = GetFrameWidth(), h = GetFrameHeight();
    arena->RemoveAllShapes();
    arena->RebuildOutline();
    arena->ComputeBounds(w, h);
    RedrawArenaLayer();
    for (const auto& zone : arena->Zones()) {
        // Held for one zone at a time: another thread that takes lock_ finds a zone either
        // untouched or with shapes, outline and bounds all updated, and can get in between two
        // zones.
        platform::ScopedLock guard(lock_);
        zone->RemoveAllShapes();
        zone->RebuildOutline();
        zone->ComputeBounds(w, h);
    }
    RedrawZoneLayer();
}

void SourceEngine::ApplyArenaBoundsToTrackers() { ApplyTrackingWindow(); }

// Call this after changing shapes. Outline and bounds come first, then the two layers, then the
// search windows, so the later steps work from the finished arena. Zones only get new bounds here;
// whoever changes a zone's shapes rebuilds its outline, as CopyShapes does. Without a live arena
// the redraws and the window update still run.
void SourceEngine::ArenaChanged()
{
    if (KST_Arena* arena = LiveArena()) {
        const int w = GetFrameWidth(), h = GetFrameHeight();
        arena->RebuildOutline();
        arena->ComputeBounds(w, h);
        for (const auto& zone : arena->Zones()) {
            zone->ComputeBounds(w, h);
        }
    }
    RedrawArenaLayer();
    RedrawZoneLayer();
    ApplyArenaBoundsToTrackers();
}

bool SourceEngine::HasBackgroundImage() const { return tracker.backgroundImagePresent; }

// Derives the half-size background again from the full one. The full image may have padded rows,
// since its real row step is passed on, but the half one must be continuous because
// MakeHalfBackground writes its rows back to back.
void SourceEngine::PrepareBackgroundBuffers()
{
    KST_TrackImages& full = tools_.fullSet;
    KST_TrackImages& half = tools_.halfSet;
    if (!tracker.backgroundImagePresent || full.background.mat.empty() || half.background.mat.empty() ||
        !half.background.mat.isContinuous()) {
        return;
    }
    MakeHalfBackground(half.background.mat.data, half.background.mat.cols, half.background.mat.rows,
                       full.background.mat.data, static_cast<int>(full.background.mat.step[0]));
}

} // namespace kst
