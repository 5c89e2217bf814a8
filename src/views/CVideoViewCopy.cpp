// "Copy Zone" and "Copy Fiber" of the video view, and its context menu with "Clear Track".
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "views/CVideoView.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <memory>

#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/NumberText.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "zones/Arena.h"
#include "zones/ui/CArenaZonesPropWnd.h"
#include "zones/ui/SceneBlocks.h"
#include "zones/ui/ZoneOperations.h"

namespace kst {

namespace {

// CopyFiber places fibres by number in four quadrants, 0 to 3, so this limit and its sign rules
// belong together.
constexpr int kMaxFibers = 4;

void Warn(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning); }

} // namespace

// A copy of a shape with the same geometry and clip operation (null for a polygon without area).
std::unique_ptr<KST_Shape> CVideoView::CopyShape(int source, const KST_Shape& s)
{
    // The copy belongs to the given source, which may differ from the original's. Handle margin
    // and selection are not carried over: callers set the margin of the receiving container and
    // call Recompute before adding the shape.
    switch (s.Type()) {
    case kShapeCircle:
        return std::make_unique<KST_CircleShape>(source, s.x, s.y, s.halfWidth, s.halfHeight, s.angle, s.operation);
    case kShapeEllipse:
        return std::make_unique<KST_EllipseShape>(source, s.x, s.y, s.halfWidth, s.halfHeight, s.angle, s.operation);
    case kShapeRectangle:
        return std::make_unique<KST_RectangleShape>(source, s.x, s.y, s.halfWidth, s.halfHeight, s.angle, s.operation);
    case kShapeFreehand: {
        // The outline is already turned by the angle: rebuilt from it, it lands on the same vertices.
        std::unique_ptr<KST_FreehandShape> p = FreehandFromOutline(source, s.angle, s.operation, s.Contour().vertices);
        if (p) {
            p->FindExtremeVertices();
        }
        return p;
    }
    default: return nullptr;
    }
}

// The new shape is taken from the selection of the edited container. It is first copied into the
// linked arenas, then the settings blocks are stored for all tracking sources, and last the
// overlay job is started. Nothing happens while a polygon is still being drawn.
void CVideoView::CopyNewShapeToLinked()
{
    KST_BasicZOI* c = Container();
    // With neither container nor arena both pointers are null and compare equal; the null shape
    // below then ends the call.
    const bool arena = c == Arena();
    const int z = arena ? -1 : edit_.zoneIndex;
    const KST_Shape* s = c != nullptr ? c->ShapeAt(arena ? edit_.arenaShape : edit_.zoneShape) : nullptr;
    if (s == nullptr || edit_.polygonInProgress) {
        return;
    }
    MainFrameCore& core = frame_.Core();
    // Each shape type has its own block number, counted up from a common base by the type's value.
    const auto block = static_cast<uint16_t>(10025 + s->Type());
    if (!IsTrackingSourceAllowed(source_)) {
        // The photometry source keeps its fibres to itself.
        (void)core.UpdateOverlaySettingsBlock(block, source_, z, c->ShapeCount() - 1);
        (void)core.UpdateOverlaySettingsBlock(10076, source_, z);
        return;
    }
    for (int i = 0; i < kst::SourceCount; ++i) {
        SourceEngine* e = i != source_ && IsTrackingSourceAllowed(i) ? core.Engine(i) : nullptr;
        KST_Arena* a = e != nullptr ? e->LiveArena() : nullptr;
        KST_BasicZOI* target = a == nullptr ? nullptr : arena ? static_cast<KST_BasicZOI*>(a) : a->ZoneAt(z);
        // Comparing counts keeps a shape from being added twice. If this container now holds 3
        // shapes, a linked one with 2 gets the copy and one with 3 is skipped. A linked arena
        // without zone z is skipped as well.
        if (target == nullptr || target->ShapeCount() >= c->ShapeCount()) {
            continue;
        }
        std::unique_ptr<KST_Shape> copy = CopyShape(i, *s);
        if (!copy) {
            continue;
        }
        {
            // The linked arena is live, so the change is made under that engine's lock. The block
            // ends before DrawArenaLayer, which takes the same lock.
            platform::ScopedLock lock(e->Lock());
            // The margin is set before Recompute so that the recomputed shape uses the one of its
            // new container.
            copy->handleMargin = target->HandleMargin();
            copy->Recompute();
            target->AddShape(std::move(copy));
            target->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
            e->RedrawArenaLayer();
        }
        if (CVideoView* view = ViewOf(i)) {
            view->DrawArenaLayer();
        }
        ShapesChanged(i);
    }
    // Every tracking source's last shape of the container and the container's own block.
    for (int i = 0; i < kst::SourceCount; ++i) {
        // Unlike the loop above, this one includes the edited source itself, so its new shape is
        // stored here too.
        SourceEngine* e = IsTrackingSourceAllowed(i) ? core.Engine(i) : nullptr;
        KST_Arena* a = e != nullptr ? e->LiveArena() : nullptr;
        const KST_BasicZOI* target = a == nullptr ? nullptr : arena ? static_cast<KST_BasicZOI*>(a) : a->ZoneAt(z);
        if (target == nullptr || target->ShapeCount() == 0) {
            continue;
        }
        const KST_Shape* last = target->ShapeAt(target->ShapeCount() - 1);
        (void)core.UpdateOverlaySettingsBlock(static_cast<uint16_t>(10025 + last->Type()), i, z, target->ShapeCount() - 1);
        if (arena) {
            (void)core.UpdateOverlaySettingsBlock(10022, i);
        } else {
            (void)core.UpdateOverlaySettingsBlock(10076, i, z);
        }
    }
    StartSceneOverlayJob(core, arena ? 1 : 3, z, -1);
}

// Adds an empty zone to source s, copies drawing settings and shapes into it, moves it to the
// frame's centre and selects it. Returns the new zone's index, or -1 when the source has no zone z
// or no zone could be added. Saving the overlay is left to the caller, so several sources can be
// copied before one save.
int CVideoView::CopyZone(int s, int z)
{
    MainFrameCore& core = frame_.Core();
    SourceEngine* e = core.Engine(s);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    const KST_BasicZOI* from = arena != nullptr ? arena->ZoneAt(z) : nullptr;
    if (from == nullptr) {
        return -1; // a linked source without that zone is left alone
    }
    // The new zone takes the next number, its names, a colour of its own and its analysis event.
    const int f = AddStaticZone(core, s, nullptr);
    KST_BasicZOI* to = f >= 0 ? arena->ZoneAt(f) : nullptr;
    if (to == nullptr) {
        return -1;
    }
    const int w = e->GetFrameWidth() > 0 ? e->GetFrameWidth() : 640;
    const int h = e->GetFrameHeight() > 0 ? e->GetFrameHeight() : 480;
    // Two or more shapes make both the original and the copy grouped further down, even if the
    // original was not grouped before.
    const bool group = from->ShapeCount() >= 2;
    {
        platform::ScopedLock lock(e->Lock());
        to->outlineOn = from->outlineOn;
        to->fillOn = from->fillOn;
        to->transparency = from->transparency;
        to->grouped = from->grouped;
        to->timeThreshold = from->timeThreshold;
        for (const auto& shape : from->Shapes()) {
            // A shape that cannot be rebuilt, such as a polygon without area, is left out and the
            // rest are still copied.
            if (std::unique_ptr<KST_Shape> copy = CopyShape(s, *shape)) {
                copy->handleMargin = to->HandleMargin();
                copy->Recompute();
                copy->selected = false;
                to->AddShape(std::move(copy));
            }
        }
        to->RebuildOutline();
        to->ComputeBounds(w, h);
        e->ResetPhotometry();
    }
    // The shift is the frame's centre minus the original's centre: in a 640 x 480 frame, a zone
    // centred at (100, 120) moves by (220, 120). MoveContainer takes the engine's lock itself, so
    // it is called between the two locked blocks. If the bounds forbid the move, the copy stays on
    // top of the original.
    if (from->ShapeCount() > 0) {
        // Centred in the frame.
        (void)MoveContainer(*e, *to, w / 2, h / 2, static_cast<int>(from->CentreX()), static_cast<int>(from->CentreY()), w,
                            h);
    }
    {
        platform::ScopedLock lock(e->Lock());
        // Everything is deselected first, which leaves the copy as the selected zone.
        arena->ClearSelection();
        if (group) {
            arena->ZoneAt(z)->grouped = true;
            to->grouped = true;
        }
        to->selected = true;
    }
    SelectCopiedZone(s, f);
    ShapesChanged(s);
    KST_LOG(0, "C225", "Zone #%d copied for View #%d", z + 1, s + 1);
    return f;
}

// Does nothing for a source without an open view. Otherwise the view changes to zone mode with no
// shape selected and no active handle, because the old shape index and handle belonged to the
// previously selected zone.
void CVideoView::SelectCopiedZone(int s, int zone)
{
    if (CVideoView* view = ViewOf(s)) {
        view->edit_.zoneIndex = zone;
        view->edit_.zoneShape = -1;
        view->edit_.zoneMode = true;
        view->edit_.arenaMode = false;
        view->activeHandle_ = -1;
        view->contextMenuShown_ = false;
        view->DrawArenaLayer();
    }
}

// The new fibre number c decides the position, so the original's place in the frame plays no part.
// Returns c, or -1 when there is no fibre z or none could be added. As with CopyZone, the caller
// saves the overlay.
int CVideoView::CopyFiber(int s, int z)
{
    MainFrameCore& core = frame_.Core();
    SourceEngine* e = core.Engine(s);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    const KST_BasicZOI* from = arena != nullptr ? arena->ZoneAt(z) : nullptr;
    if (from == nullptr) {
        return -1;
    }
    // The first free fibre number at its place in the list, its names and its calculators.
    const int c = AddFiber(core, s, nullptr);
    KST_BasicZOI* to = c >= 0 ? arena->ZoneAt(c) : nullptr;
    if (to == nullptr) {
        return -1;
    }
    {
        platform::ScopedLock lock(e->Lock());
        const int w = e->GetFrameWidth(), h = e->GetFrameHeight(), top = e->GetFiberLayoutTop();
        // The centre of the area between the corner blocks and right of a 60 pixel strip: for a
        // width of 640 this is 350, and for a height of 480 it is 240 whatever the layout top.
        const int cx = (w - 60) / 2 + 60;
        const int cy = (h - 2 * top) / 2 + top;
        // Even numbers go left and odd ones right; 0 and 1 go up, 2 and 3 down. The factor 1.2
        // leaves a gap of a fifth of the half size to the centre lines: with a centre x of 350 and
        // a half width of 50, fibre 0 is centred at 290 and ends at 340.
        const float sx = c % 2 == 0 ? -1.2f : 1.2f;
        const float sy = c < 2 ? -1.2f : 1.2f;
        to->outlineOn = from->outlineOn;
        to->fillOn = from->fillOn;
        to->transparency = from->transparency;
        to->grouped = from->grouped;
        to->timeThreshold = from->timeThreshold;
        for (const auto& shape : from->Shapes()) {
            // Every shape becomes a circle shape, whatever its type was, keeping its half sizes,
            // angle and operation but not its centre.
            auto circle = std::make_unique<KST_CircleShape>(
                s, static_cast<float>(cx) + sx * shape->halfWidth, static_cast<float>(cy) + sy * shape->halfHeight,
                shape->halfWidth, shape->halfHeight, shape->angle, shape->operation);
            circle->handleMargin = to->HandleMargin();
            circle->Recompute();
            to->AddShape(std::move(circle));
        }
        to->RebuildOutline();
        to->ComputeBounds(w, h);
        arena->ClearSelection();
        to->selected = true;
        // Photometry is reset after the new outline and bounds exist, then updated after the zone
        // layer is redrawn, all under one hold of the lock.
        e->ResetPhotometry();
        e->RedrawZoneLayer();
        e->UpdatePhotometry();
    }
    SelectCopiedZone(s, c);
    ShapesChanged(s);
    KST_LOG(0, "C225", "Fiber #%d copied for Photometry view", z + 1);
    return c;
}

// All checks come before the first copy, so a refusal changes nothing. Fibres and zones then take
// separate paths: a fibre is copied within its own source, a zone also into the linked arenas.
void CVideoView::OnCopyZone()
{
    SourceEngine* e = Engine();
    KST_Arena* arena = Arena();
    const int z = edit_.zoneIndex;
    const KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(z) : nullptr;
    if (e == nullptr || zone == nullptr) {
        return;
    }
    const bool fibre = IsAuxiliaryCameraSource(source_);
    if (zone->ShapeCount() == 0) {
        Warn(platform::FormatC(fibre ? "C231 Cannot copy fiber %s, since its boundary is not defined in View %d."
                                     : "C231 Cannot copy zone %s, since its boundary is not defined in View %d.",
                               zone->name.c_str(), source_ + 1));
        return;
    }
    if (fibre) {
        // The list cannot be empty here, since zone z was found in it above.
        const KST_BasicZOI* last = arena->ZoneAt(arena->ZoneCount() - 1);
        if (last->ShapeCount() == 0) {
            Warn("C917 Can not copy fiber, since the boundary of the last added fiber is not defined.");
        } else if (arena->ZoneCount() >= kMaxFibers) {
            Warn(platform::FormatC("C916 Can not add new fiber: number of fibers can not exceed %d.", kMaxFibers));
        } else if (CopyFiber(source_, z) >= 0) {
            SaveSceneOverlay(frame_.Core());
        }
        return;
    }
    if (!IsTrackingSource(source_)) {
        return;
    }
    MainFrameCore& core = frame_.Core();
    const bool linked = IsTrackingSourceAllowed(source_);
    // Refused before anything changes: no partial copy.
    for (int i = 0; i < kst::SourceCount && linked; ++i) {
        SourceEngine* other = i != source_ && IsTrackingSourceAllowed(i) ? core.Engine(i) : nullptr;
        const KST_Arena* a = other != nullptr ? other->LiveArena() : nullptr;
        // The count is tested first because an empty arena has no last zone to look at.
        if (a != nullptr && a->ZoneCount() > 0 && a->ZoneAt(a->ZoneCount() - 1)->ShapeCount() == 0) {
            Warn(platform::FormatC(
                "C917 Can not copy zone, since the boundary of the last added zone in view %d is not defined.", i + 1));
            return;
        }
    }
    // The limit is checked for this source's arena; the linked copies below rely on CopyZone
    // returning -1 when no zone can be added.
    if (arena->ZoneCount() >= KST_Arena::kMaxZones) {
        Warn(platform::FormatC("C916 Can not add new zone: number of zones of interest can not exceed %d.",
                               KST_Arena::kMaxZones));
        return;
    }
    // The own copy must come first, because the loop below finds lagging arenas by comparing with
    // the grown count. With 3 zones everywhere, this arena now has 4, so a linked one with 3 gets
    // its copy and one that already has 4 is skipped.
    if (CopyZone(source_, z) < 0) {
        return;
    }
    for (int i = 0; i < kst::SourceCount && linked; ++i) {
        SourceEngine* other = i != source_ && IsTrackingSourceAllowed(i) ? core.Engine(i) : nullptr;
        const KST_Arena* a = other != nullptr ? other->LiveArena() : nullptr;
        // A linked arena that lags by more than one zone has no zone z to copy: it is skipped.
        if (a != nullptr && a->ZoneCount() < arena->ZoneCount() && a->ZoneAt(z) != nullptr) {
            CopyZone(i, z);
        }
    }
    SaveSceneOverlay(core);
    StartSceneOverlayJob(core, 2, -1, -1);
}

void CVideoView::contextMenuEvent(QContextMenuEvent* event)
{
    // The request ends here whatever the view shows: passed on, it would open the docking pane's
    // menu, and that menu would take the rest of the click (the release that closes a polygon).
    event->accept();
    // The flag is taken and cleared before any return, so one press accounts for one mouse
    // request. A request from the keyboard needs no press and passes the test below.
    const bool ownClick = rightClickPending_;
    rightClickPending_ = false;
    if (event->reason() == QContextMenuEvent::Mouse && !ownClick) {
        return; // the press went to the window that holds the view's mouse
    }
    SourceEngine* e = Engine();
    KST_Arena* arena = Arena();
    const bool fibre = IsAuxiliaryCameraSource(source_);
    if (e == nullptr || (fibre && VideoConfig == kConfigFiles && ExperimentDb().IsAnalyzeMode())) {
        return;
    }
    if (skipNextContextMenu_) {
        skipNextContextMenu_ = false; // the right click closed a polygon
        return;
    }
    if (edit_.polygonInProgress) {
        return; // the release of this click closes the polygon
    }
    const SourceControl& control = frame_.Core().Control();
    const bool allRecording = control.AreAllCamerasStarted() && control.AreAllSourcesRecording();
    // Editing is refused while all cameras have started and all sources record. With video files
    // it is also refused unless the source is set to retrack.
    const bool editable = !allRecording && (VideoConfig != kConfigFiles || e->retrack);
    const KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(edit_.zoneIndex) : nullptr;
    QMenu menu(this);
    QAction* deleteArena = nullptr;
    QAction* deleteZone = nullptr;
    QAction* copy = nullptr;
    QAction* clear = nullptr;
    if (fibre) {
        copy = menu.addAction(QStringLiteral("Copy &Fiber"));
    } else {
        deleteArena = menu.addAction(QStringLiteral("Delete Shape from Arena"));
        deleteArena->setEnabled(editable && arena != nullptr && edit_.arenaShape >= 0);
        deleteZone = menu.addAction(QStringLiteral("Delete Shape from Zone"));
        deleteZone->setEnabled(editable && edit_.zoneMode && zone != nullptr && edit_.zoneShape >= 0);
        copy = menu.addAction(QStringLiteral("Copy Zone"));
        menu.addSeparator();
        clear = menu.addAction(QStringLiteral("Clear Track"));
        bool trackShown = false;
        {
            // The lock is held just for reading the state. It must be released before the menu
            // runs, since exec processes events until the menu closes and would hold up whoever
            // waits for the engine.
            platform::ScopedLock lock(e->Lock());
            trackShown = e->IsTrackShown() && e->GetTrackingMode() != 0;
        }
        clear->setEnabled(trackShown);
    }
    // A copy adds a zone and starts an overlay job, so it is not offered while a job is running.
    const bool waiting = ExperimentDb().IsJobRunning();
    copy->setEnabled(editable && !waiting && edit_.zoneMode && zone != nullptr && zone->Kind() == kZoneStatic &&
                     zone->ShapeCount() > 0 && edit_.zoneIndex >= 0);
    // exec returns null when the menu is dismissed. Actions this menu does not have are null too,
    // hence the test of chosen before each comparison.
    QAction* chosen = menu.exec(event->globalPos());
    // Stays set when the menu is dismissed; each of the actions below clears it again.
    contextMenuShown_ = true;
    if (chosen != nullptr && chosen == deleteArena) {
        DeleteArenaShape(edit_.arenaShape);
        if (CArenaZonesPropWnd* wnd = CArenaZonesPropWnd::WindowOf(source_); wnd != nullptr && wnd->IsArenaItemSelected()) {
            edit_.arenaMode = true;
        }
        KST_LOG(0, "C174", "Shape deleted from arena");
        contextMenuShown_ = false;
    } else if (chosen != nullptr && chosen == deleteZone) {
        // The index is kept because the log line needs it after the deletion, which may change the
        // selection.
        const int z = edit_.zoneIndex;
        DeleteZoneShape(z, edit_.zoneShape);
        contextMenuShown_ = false;
        KST_LOG(0, "C175", "Shape deleted from Zone #%d", z + 1);
    } else if (chosen != nullptr && chosen == copy) {
        OnCopyZone();
        contextMenuShown_ = false;
    } else if (chosen != nullptr && chosen == clear) {
        {
            platform::ScopedLock lock(e->Lock());
            e->ResetTracking(true);
        }
        contextMenuShown_ = false;
    }
}

} // namespace kst
