// The saved copy of a source's arena, the arena's share of a frame-size change, and the zone
// transparency.
#include <cmath>

#include "engine/SourceEngine.h"
#include "engine/VisualizStruct.h"
#include "engine/ZonesArena.h"
#include "zones/Shape.h"

namespace kst {

namespace {

// Keeps a deep copy of a source's arena and zones and puts it back on request, scales the arena to
// a new frame size, and sets its handle size and transparency. Saving and restoring both run
// through CopyShapes, which clones shape by shape with CopyOf and refreshes the target's outline
// and bounds after each one. SaveArena has to run before RestoreArena, which does nothing without
// a saved copy. A restore only reads that copy, so it can be repeated.
std::unique_ptr<KST_Shape> CopyOf(const KST_Shape& s, int sourceIndex)
{
    switch (s.Type()) {
    case kShapeCircle:
        return std::make_unique<KST_CircleShape>(sourceIndex, s.x, s.y, s.halfWidth, s.halfHeight, s.angle,
                                                 s.operation);
    case kShapeEllipse:
        return std::make_unique<KST_EllipseShape>(sourceIndex, s.x, s.y, s.halfWidth, s.halfHeight, s.angle,
                                                  s.operation);
    case kShapeRectangle:
        return std::make_unique<KST_RectangleShape>(sourceIndex, s.x, s.y, s.halfWidth, s.halfHeight, s.angle,
                                                    s.operation);
    case kShapeFreehand: {
        const auto* f = dynamic_cast<const KST_FreehandShape*>(&s);
        if (f == nullptr) {
            return nullptr;
        }
        auto copy = std::make_unique<KST_FreehandShape>(sourceIndex, s.angle, s.operation);
        // A built outline keeps its points about the centre: put them back into frame pixels.
        for (const Vec3f& p : f->Points()) {
            const Vec3f q = f->IsBuilt() ? Matrix3x3::Transform(f->ForwardTransform(), p) : p;
            copy->AddPoint(q.x, q.y);
            // The bounds take whole pixels while AddPoint keeps the fraction: a point at (12.7,
            // 40.2) extends them to (12, 40).
            copy->ExtendBounds(static_cast<int>(q.x), static_cast<int>(q.y));
        }
        // An outline still being drawn stays unbuilt in the copy. If a built one cannot be built
        // again, nullptr makes CopyShapes leave the shape out.
        if (f->IsBuilt() && !copy->BuildOutline()) {
            return nullptr;
        }
        return copy;
    }
    default:
        return nullptr;
    }
}

// Appends to whatever the target already holds, so RestoreArena empties the live containers first.
// The index comes from the target's count, so a skipped shape leaves no gap: if the second of
// three cannot be copied, the others get 0 and 1.
void CopyShapes(const KST_BasicZOI& from, KST_BasicZOI& to, int sourceIndex, int owner, int w, int h)
{
    for (const auto& s : from.Shapes()) {
        auto copy = CopyOf(*s, sourceIndex);
        if (!copy) {
            continue;
        }
        copy->shapeIndex = to.ShapeCount();
        copy->owner = owner;
        copy->Recompute();
        // Taken before the move, which leaves copy empty; used only once AddShape has accepted the
        // shape and the container owns it.
        KST_Shape* kept = copy.get();
        if (!to.AddShape(std::move(copy))) {
            continue;
        }
        to.RebuildOutline();
        to.ComputeBounds(w, h);
        kept->selected = false;
    }
}

} // namespace

// Replaces an earlier saved copy. Without a live arena it returns first, and the earlier copy
// stays.
void SourceEngine::SaveArena()
{
    KST_Arena* live = LiveArena();
    if (live == nullptr) {
        return;
    }
    const int w = GetFrameWidth(), h = GetFrameHeight();
    savedArena_ = std::make_unique<KST_Arena>(sourceIndex, "Arena");
    CopyShapes(*live, *savedArena_, sourceIndex, 0, w, h);
    for (int m = 0; m < live->ZoneCount(); ++m) {
        const KST_BasicZOI* zone = live->ZoneAt(m);
        std::unique_ptr<KST_BasicZOI> copy;
        if (zone->Kind() == kZoneDynamic) {
            copy = std::make_unique<KST_DynamicZOI>(sourceIndex);
        } else {
            copy = std::make_unique<KST_BasicZOI>(sourceIndex);
        }
        // Saved and live zones are paired by index, so a refused zone ends the copy; going on
        // would shift every later zone by one.
        if (!savedArena_->AddZone(std::move(copy))) {
            break;
        }
        CopyShapes(*zone, *savedArena_->ZoneAt(m), sourceIndex, m + 1, w, h);
    }
}

// All live zones are emptied before copying, so a zone with no saved partner ends up empty: with
// three live and two saved zones, the third has no shapes afterwards.
void SourceEngine::RestoreArena()
{
    KST_Arena* live = LiveArena();
    if (live == nullptr || !savedArena_) {
        return;
    }
    const int w = GetFrameWidth(), h = GetFrameHeight();
    live->RemoveAllShapes();
    live->RebuildOutline();
    live->ComputeBounds(w, h);
    for (int m = 0; m < live->ZoneCount(); ++m) {
        KST_BasicZOI* zone = live->ZoneAt(m);
        zone->RemoveAllShapes();
        zone->RebuildOutline();
        platform::ScopedLock guard(lock_);
        zone->ComputeBounds(w, h);
    }
    CopyShapes(*savedArena_, *live, sourceIndex, 0, w, h);
    // The live arena keeps its own zones; saved zones beyond them have no partner and are skipped.
    for (int m = 0; m < savedArena_->ZoneCount() && m < live->ZoneCount(); ++m) {
        platform::ScopedLock guard(lock_);
        CopyShapes(*savedArena_->ZoneAt(m), *live->ZoneAt(m), sourceIndex, m + 1, w, h);
    }
    ArenaChanged();
}

void SourceEngine::RescaleArena(int newWidth, int newHeight, int oldWidth, int oldHeight)
{
    // A size of 0 has no scale: nothing is rescaled rather than shapes thrown to infinity.
    if (oldWidth <= 0 || oldHeight <= 0 || newWidth <= 0 || newHeight <= 0) {
        return;
    }
    // Divided as double, because integer division would turn 320 / 640 into 0 instead of 0.5.
    const auto sx = static_cast<float>(static_cast<double>(newWidth) / oldWidth);
    const auto sy = static_cast<float>(static_cast<double>(newHeight) / oldHeight);
    if (KST_Arena* live = LiveArena()) {
        live->Rescale(sx, sy);
        // The bounds follow the engine's current frame size, not the newWidth and newHeight passed
        // in.
        live->ComputeBounds(GetFrameWidth(), GetFrameHeight());
    }
    (void)calibration.Rescale(sx, sy);
}

// Thin lines and small handles up to the small-frame limit (376 for hardware kinds 6 and 7).
void SourceEngine::SetArenaHandleSize(int frameWidth)
{
    if (!arena_) {
        return;
    }
    const int limit = (hardwareKind == 6 || hardwareKind == 7) ? 376 : 320;
    // A frame 352 pixels wide gets the thin lines with hardware kind 6 but the thick ones with
    // kind 5.
    if (frameWidth <= limit) {
        arena_->SetLineWidthAndMargin(2, 3);
    } else {
        arena_->SetLineWidthAndMargin(3, 4);
    }
}

// "//Arena transpar"
void SourceEngine::SetZoneTransparency(float t)
{
    // Stored in the source's record even when there is no live arena to apply it to.
    VisualizRecord(sourceIndex).zoneTransparency = t;
    if (KST_Arena* live = LiveArena()) {
        live->transparency = t;
        for (const auto& z : live->Zones()) {
            z->transparency = t;
        }
    }
}

} // namespace kst
