// Deleting shapes of the arena and of its zones, in this source and in the linked arenas.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "views/CVideoView.h"

#include <QKeyEvent>

#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "photometry/PhotometrySource.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "zones/Arena.h"
#include "zones/ui/SceneBlocks.h"

namespace kst {

namespace {

// The tracker of the engine's mode starts again on the changed arena (engine lock held).
void RestartTracker(SourceEngine& e)
{
    // Modes 3 and 4 share the marker restart; in a mode not listed here nothing is restarted.
    switch (e.GetTrackingMode()) {
    case 1: e.RestartBodyTracking(); break;
    case 2: e.RestartLEDTracking(); break;
    case 3:
    case 4: e.RestartMarkerTracking(); break;
    default: break;
    }
}

} // namespace

// Makes the engine take up a changed arena. It takes the engine lock itself, so a caller such as
// ReleaseVertex first leaves its own locked block. An auxiliary camera source has its photometry
// reset and returns before the tracker is touched; for other sources the arena layer is redrawn,
// the tracker restarted and tracking reset.
void CVideoView::NotifyArenaChanged()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock lock(e->Lock());
    if (IsAuxiliaryCameraSource(source_)) {
        e->ResetPhotometry();
        return;
    }
    e->RedrawArenaLayer();
    RestartTracker(*e);
    e->ResetTracking(true);
}

// Drops a polygon that is still being drawn and goes back to tool 0, so that the next click
// selects instead of adding a vertex. Without such a polygon nothing changes. It neither locks nor
// redraws; that is left to the caller.
void CVideoView::AbandonPolygon()
{
    if (edit_.polygonInProgress) {
        edit_.polygonInProgress = false;
        buttonHeld_ = false;
        edit_.tool = 0;
        polygon_.clear();
    }
}

// k counts from 0, and an index outside the arena is ignored. The shape goes from this source's
// arena first, then from each linked arena that still has it, and the scene is saved once after
// all of them are done.
void CVideoView::DeleteArenaShape(int k)
{
    SourceEngine* e = Engine();
    KST_Arena* arena = Arena();
    if (e == nullptr || arena == nullptr || k < 0 || k >= arena->ShapeCount()) {
        return;
    }
    AbandonPolygon();
    // Taken before the removal and used to pick the linked arenas: with 3 shapes here remaining is
    // 2, so a linked arena with 3 shapes loses shape k while one with 2 is skipped. As k is at
    // most remaining, a larger count also proves that k is a valid index there.
    const int remaining = arena->ShapeCount() - 1;
    auto remove = [k](SourceEngine& engine, KST_Arena& a, int source) {
        {
            // Each call locks only the engine it changes and lets go before logging, so no two
            // engine locks are held together here. RestartTracker needs this lock.
            platform::ScopedLock lock(engine.Lock());
            a.RemoveShape(k);
            a.ComputeBounds(engine.GetFrameWidth(), engine.GetFrameHeight());
            engine.RedrawArenaLayer();
            if (IsAuxiliaryCameraSource(source)) {
                // Arena shapes are not fibres (those are the zones): every fibre of the changed
                // arena starts again, never a fibre picked by the shape's index.
                engine.RedrawZoneLayer();
                engine.ResetPhotometry();
            }
            RestartTracker(engine);
        }
        KST_LOG(0, "C174", "Shape #%d deleted from Arena of View %d", k + 1, source + 1);
    };
    remove(*e, *arena, source_);
    edit_.arenaShape = -1;
    DrawArenaLayer();
    ShapesChanged(source_);
    // Linked arenas (only a tracking source takes part) that still hold the shape lose it too.
    // Linked arenas that still hold the shape lose it too.
    for (int i = 0; i < kst::SourceCount && IsTrackingSourceAllowed(source_); ++i) {
        SourceEngine* other = i != source_ && IsTrackingSourceAllowed(i) ? frame_.Core().Engine(i) : nullptr;
        KST_Arena* a = other != nullptr ? other->LiveArena() : nullptr;
        if (a == nullptr || a->ShapeCount() <= remaining) {
            continue;
        }
        CVideoView* view = ViewOf(i);
        if (view != nullptr) {
            view->AbandonPolygon();
            view->edit_.arenaShape = -1;
        }
        remove(*other, *a, i);
        if (view != nullptr) {
            view->DrawArenaLayer();
        }
        ShapesChanged(i);
    }
    SaveSceneOverlay(frame_.Core());
    StartSceneOverlayJob(frame_.Core(), 4, -1, k);
}

// Removes shape k of zone z here and in the linked arenas. Unlike the removal of an arena shape,
// this does not restart the tracker: only the photometry is reset under the lock.
void CVideoView::DeleteZoneShape(int z, int k)
{
    SourceEngine* e = Engine();
    KST_Arena* arena = Arena();
    KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(z) : nullptr;
    if (e == nullptr || zone == nullptr) {
        return;
    }
    // A zone used by events must keep at least one shape. With two shapes either may go; with one
    // the request is refused, and for a source that is neither a tracking source nor a photometry
    // camera this happens without a message.
    if (e->IsZoneUsedByEvents(z) && zone->ShapeCount() == 1) {
        if (IsTrackingSource(source_)) {
            Prompts().ShowMessage("C924 Can't delete the last remaining shape from selected zone, since this zone is "
                                  "used for generation of tracking event(s). Modify the event(s) first.",
                                  PromptButtons::Ok, PromptIcon::Warning);
        } else if (IsPhotometryCamera(source_)) {
            Prompts().ShowMessage("C924 Can't delete the circle shape from selected fiber, since this fiber is used for "
                                  "generation of photometry event(s). Modify the event(s) first.",
                                  PromptButtons::Ok, PromptIcon::Warning);
        }
        return;
    }
    if (k < 0 || k >= zone->ShapeCount()) {
        return;
    }
    const int remaining = zone->ShapeCount() - 1;
    auto remove = [z, k](SourceEngine& engine, KST_BasicZOI& target, int source) {
        {
            platform::ScopedLock lock(engine.Lock());
            target.RemoveShape(k);
            target.ComputeBounds(engine.GetFrameWidth(), engine.GetFrameHeight());
            engine.ResetPhotometry();
        }
        KST_LOG(0, "C175", "Shape #%d deleted from Zone #%d of Arena in View %d", k + 1, z + 1, source + 1);
    };
    remove(*e, *zone, source_);
    edit_.zoneShape = -1;
    DrawArenaLayer();
    ShapesChanged(source_);
    // Linked arenas (only a tracking source takes part) that still hold the shape lose it too.
    for (int i = 0; i < kst::SourceCount && IsTrackingSourceAllowed(source_); ++i) {
        SourceEngine* other = i != source_ && IsTrackingSourceAllowed(i) ? frame_.Core().Engine(i) : nullptr;
        KST_Arena* a = other != nullptr ? other->LiveArena() : nullptr;
        KST_BasicZOI* target = a != nullptr ? a->ZoneAt(z) : nullptr;
        // A linked zone must hold more than the remaining shapes, which also keeps k in range
        // there; a linked arena without zone z is passed over.
        if (target == nullptr || target->ShapeCount() <= remaining) {
            continue;
        }
        remove(*other, *target, i);
        if (CVideoView* view = ViewOf(i)) {
            view->edit_.zoneShape = -1;
            view->DrawArenaLayer();
        }
        ShapesChanged(i);
    }
    SaveSceneOverlay(frame_.Core());
    StartSceneOverlayJob(frame_.Core(), 7, z, k);
}

void CVideoView::DeleteAllArenaShapes()
{
    KST_Arena* arena = Arena();
    if (Engine() == nullptr || arena == nullptr || arena->ShapeCount() == 0) {
        return;
    }
    AbandonPolygon();
    // This source first, then every linked arena that still holds shapes.
    for (int pass = 0; pass <= kst::SourceCount; ++pass) {
        // Pass 0 is this source and pass n is source n - 1, hence one pass more than there are
        // sources. With source_ 2 the order is 2, 0, 1, and pass 3 is skipped because source 2 is
        // already done.
        const int i = pass == 0 ? source_ : pass - 1;
        if (pass > 0 && (i == source_ || !IsTrackingSourceAllowed(source_) || !IsTrackingSourceAllowed(i))) {
            continue;
        }
        SourceEngine* e = frame_.Core().Engine(i);
        KST_Arena* a = e != nullptr ? e->LiveArena() : nullptr;
        if (a == nullptr || a->ShapeCount() == 0) {
            continue;
        }
        {
            platform::ScopedLock lock(e->Lock());
            a->RemoveAllShapes();
            a->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
            e->RedrawArenaLayer();
            RestartTracker(*e);
        }
        if (CVideoView* view = ViewOf(i)) {
            view->AbandonPolygon();
            view->edit_.arenaShape = -1;
            view->edit_.clipOperation = 3; // the next shape of an empty arena is a union
            view->DrawArenaLayer();
        }
        ShapesChanged(i);
        KST_LOG(0, "C179", "All shapes deleted from Arena in View %d", i + 1);
    }
    SaveSceneOverlay(frame_.Core());
    StartSceneOverlayJob(frame_.Core(), 5, -1, -1);
}

void CVideoView::DeleteAllZoneShapes(int z)
{
    SourceEngine* e = Engine();
    KST_Arena* arena = Arena();
    KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(z) : nullptr;
    if (e == nullptr || zone == nullptr) {
        return;
    }
    // Stricter than DeleteZoneShape, which lets shapes go while one is left: this call would empty
    // the zone, so a single shape is enough to refuse.
    if (e->IsZoneUsedByEvents(z) && zone->ShapeCount() > 0) {
        Prompts().ShowMessage("C922 Can't delete all shapes from the selected zone since it is used for generation of "
                              "tracking event(s). Modify the event(s) first.",
                              PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    for (int pass = 0; pass <= kst::SourceCount; ++pass) {
        const int i = pass == 0 ? source_ : pass - 1;
        if (pass > 0 && (i == source_ || !IsTrackingSourceAllowed(source_) || !IsTrackingSourceAllowed(i))) {
            continue;
        }
        SourceEngine* engine = frame_.Core().Engine(i);
        KST_Arena* a = engine != nullptr ? engine->LiveArena() : nullptr;
        KST_BasicZOI* target = a != nullptr ? a->ZoneAt(z) : nullptr;
        // This source's zone is processed even when it is already empty, which still resets its
        // clip operation; a linked zone needs at least one shape.
        if (target == nullptr || (pass > 0 && target->ShapeCount() == 0)) {
            continue;
        }
        {
            platform::ScopedLock lock(engine->Lock());
            target->RemoveAllShapes();
            target->ComputeBounds(engine->GetFrameWidth(), engine->GetFrameHeight());
            engine->ResetPhotometry();
            if (IsAuxiliaryCameraSource(i)) {
                engine->RedrawZoneLayer();
            }
        }
        KST_LOG(0, "C180", "All shapes deleted from Zone #%d of Arena in View #%d", z + 1, i + 1);
        if (CVideoView* view = ViewOf(i)) {
            // The selected shape index belongs to the view's current zone; if that is another
            // zone, its shapes are unchanged and the selection stays.
            if (view->edit_.zoneIndex == z) {
                view->edit_.zoneShape = -1;
            }
            view->edit_.clipOperation = 3;
            view->DrawArenaLayer();
        }
        ShapesChanged(i);
    }
    SaveSceneOverlay(frame_.Core());
    StartSceneOverlayJob(frame_.Core(), 8, z, -1);
}

void CVideoView::keyReleaseEvent(QKeyEvent* event)
{
    // Qt also sends releases while a held key repeats; those are left out, so that only letting go
    // of the key deletes.
    const bool deleteKey = event->key() == Qt::Key_Delete && !event->isAutoRepeat();
    if (deleteKey) {
        if (edit_.arenaShape >= 0) {
            AbandonPolygon();
            DeleteArenaShape(edit_.arenaShape);
        } else if (edit_.zoneShape >= 0) {
            DeleteZoneShape(edit_.zoneIndex, edit_.zoneShape);
        }
    }
    // The base class ignores the event, so accept() has to come after this call or it would be
    // undone.
    QWidget::keyReleaseEvent(event);
    // Taken here: the pane's frame, which hands its keys to the view, must not hand it back.
    if (deleteKey) {
        event->accept();
    }
}

} // namespace kst
