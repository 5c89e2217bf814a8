// Creating and deleting the arena, zones, dynamic zones and fibres: the toolbar's object commands,
// the Delete key of the grid, and the mirroring that keeps every source of a group on one zone list.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "zones/ui/ZoneOperations.h"

#include "events/ui/EventWindows.h"
#include "experiments/ExperimentList.h"
#include "foundation/ItemIds.h"
#include "foundation/MorvLog.h"
#include "foundation/PackedItemIds.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/PropertyGrid.h"
#include "platform/NumberText.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "views/CVideoView.h"
#include "zones/Arena.h"
#include "zones/ui/ArenaZonesCommands.h"
#include "zones/ui/CArenaZonesPropWnd.h"
#include "zones/ui/CZoneSeqPropWnd.h"
#include "zones/ui/SceneBlocks.h"
#include "zones/ui/SceneSaveGuard.h"

namespace kst {

namespace {

// Also the number of places AddFiberCircle has, one per quadrant, so raising it needs a new layout
// there too.
constexpr int kMaxFibers = 4;

void Warn(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning); }

// Ids of zones only grow: a deleted zone's id is not given again (until a file's zone holds the
// largest id there is; then the lowest free one serves).
int32_t NextZoneId(const KST_Arena& arena)
{
    // The last zone's id is taken as the largest, which holds only while the list stays ordered by
    // id. An empty list starts again at 0.
    const int count = arena.ZoneCount();
    if (count == 0) return 0;
    return NextIdAfter(arena.ZoneAt(count - 1)->id, [&](int32_t id) {
        for (int i = 0; i < count; ++i)
            if (arena.ZoneAt(i)->id == id) return true;
        return false;
    });
}

// A new zone's names carry its id + 1 and its source's number; `prefix` tells static from dynamic.
void NameNewZone(KST_BasicZOI& zone, int source, const char* prefix)
{
    // For source 0 and id 4 with prefix "ZS" the names are "Zone 1.5", "ZS1.5" and "Zone 5". The
    // label leaves out the source number, so mirrored zones with the same id carry the same label
    // in every source.
    const std::string n = OneBasedNumber(zone.id);
    const std::string s = std::to_string(source + 1);
    zone.name = "Zone " + s + "." + n;
    zone.shortName = prefix + s + "." + n;
    zone.labelName = "Zone " + n;
}

// Null stands both for a source without an engine and for an engine without an arena. A non-null
// result therefore also proves that the engine exists.
KST_Arena* ArenaOf(MainFrameCore& core, int source)
{
    SourceEngine* e = core.Engine(source);
    return e != nullptr ? e->LiveArena() : nullptr;
}

// A source without an arena counts as 0 zones, so callers that must tell it from an empty arena
// ask ArenaOf as well.
int ZoneCountOf(MainFrameCore& core, int source)
{
    const KST_Arena* a = ArenaOf(core, source);
    return a != nullptr ? a->ZoneCount() : 0;
}

// The view's selected zone becomes z (without its edit mode).
void SelectInView(int source, int z)
{
    if (CVideoView* view = CVideoView::ViewOf(source)) {
        view->Edit().zoneIndex = z;
    }
}

// The colours of a new zone: the template's when mirrored, otherwise new distinct ones.
void ColourNewZone(KST_Arena& arena, KST_BasicZOI& zone, const KST_BasicZOI* tmpl, bool light)
{
    if (tmpl != nullptr) {
        zone.SetOutlineColor(tmpl->OutlineColor());
        zone.SetFillColor(tmpl->FillColor());
    } else {
        // PickZoneColor runs after the zone has joined the arena; all the callers here add the
        // zone first and colour it through a raw pointer.
        arena.PickZoneColor(zone, light);
    }
    zone.transparency = arena.transparency;
}

// The analysis event and analysis element of a new zone.
void AddZoneAnalysis(SourceEngine& e, int z)
{
    // A source without an event set, or one whose set gives no new event (negative index), still
    // gets the analysis element below.
    if (SourceEventSet* set = e.EventSet()) {
        const int a = set->AddAnalysisEvent();
        if (a >= 0) {
            e.SetAnalysisEventTarget(a, 0);
            e.SetAnalysisEventZone(a, z);
            e.SetAnalysisEventUseAvCG(a, true);
        }
    }
    // The element list belongs to the experiment, not to one source. When a zone is mirrored, the
    // first source adds the element for position z and the others find it already there, which is
    // why it is tested first.
    KST_AnalElemList& elements = ExperimentDb().GetAnalysisElements();
    if (!elements.HasZoneElem(z)) {
        elements.AddZoneElem(z);
    }
}

// Does nothing when no analysis event is found for the zone, so it may be called for a zone that
// never had one.
void RemoveZoneAnalysisEvent(SourceEngine& e, int z)
{
    const int a = e.FindZoneAnalysisEvent(z);
    if (a >= 0 && e.EventSet() != nullptr) {
        e.EventSet()->DeleteAnalysisEvent(a);
    }
}

// Call this after the model has changed: the zone grid, the step choices of the sequence window
// and the event windows all follow the new zone list. A source whose windows are closed skips the
// first two.
void RefillWindow(int source)
{
    if (CArenaZonesPropWnd* w = CArenaZonesPropWnd::WindowOf(source)) {
        w->RefillGrid();
    }
    if (CZoneSeqPropWnd* seq = CZoneSeqPropWnd::WindowOf(source)) {
        seq->RefillStepZoneChoices();
    }
    EventWindows::ZoneListChanged(source);
}

// The zone's part of a deletion, without questions (engine lock taken here).
void RemoveZoneFromModel(MainFrameCore& core, int source, int z)
{
    // Neither the engine nor the arena is tested here; callers must have found both, and z must be
    // a valid position. They call it without holding the engine lock.
    SourceEngine* e = core.Engine(source);
    KST_Arena* arena = e->LiveArena();
    const bool photometry = IsAuxiliaryCameraSource(source);
    // The view gives up its selected shape before the zone goes, so it is not left with the index
    // of a shape that no longer exists.
    if (CVideoView* view = CVideoView::ViewOf(source)) {
        view->Edit().zoneShape = -1;
    }
    {
        // The list, the event indexes, the sequence steps and the fibre change under one lock, so
        // another thread that takes it never sees positions that only partly match the new list.
        platform::ScopedLock lock(e->Lock());
        arena->DeleteZone(z);
        e->ShiftEventZoneIndexes(z);
        // Sequence steps name zones by position too: those after the deleted zone move down with
        // it, so every step keeps the zone it was set to.
        for (int q = 0; q < e->GetZoneSeqCount(); ++q) {
            for (int j = 0; j < e->GetZoneSeqStepCount(q); ++j) {
                // With zone 2 deleted, a step on zone 5 goes to 4 and a step on zone 1 stays. A
                // step on zone 2 itself would be left as it is; DeleteZone and RemoveArena refuse
                // a zone that a sequence uses before they get here.
                if (e->GetZoneSeqStepZone(q, j) > z) {
                    e->SetZoneSeqStepZone(q, j, e->GetZoneSeqStepZone(q, j) - 1);
                }
            }
        }
        e->UpdateEventsZoneCount();
        if (photometry) {
            e->RemovePhotometryFibre(z);
        }
        e->RedrawArenaLayer();
    }
    if (photometry) {
        e->RedrawZoneLayer();
    }
}

void AfterZoneRemoved(int source)
{
    RefillWindow(source);
    if (CVideoView* view = CVideoView::ViewOf(source)) {
        // Zone mode ends with no zone selected, because the old selection may name the deleted
        // zone or one that has moved down.
        view->SetZoneMode(false, -1);
        view->Edit().zoneShape = -1;
        view->DrawArenaLayer();
    }
}

} // namespace

// Adds an empty zone at the end of the list and returns its position, or -1 without an arena or at
// the zone limit. It shows no message and refills no window; AddStaticZoneChecked does both around
// it. With a template only the colours are copied, never the boundary.
int AddStaticZone(MainFrameCore& core, int source, const KST_BasicZOI* tmpl)
{
    SourceEngine* e = core.Engine(source);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    if (arena == nullptr || arena->ZoneCount() >= KST_Arena::kMaxZones) {
        return -1;
    }
    int index = -1;
    {
        platform::ScopedLock lock(e->Lock());
        auto zone = std::make_unique<KST_BasicZOI>(source);
        zone->SetHandleMargin(arena->HandleMargin());
        zone->SetLineWidth(arena->LineWidth());
        zone->id = NextZoneId(*arena);
        NameNewZone(*zone, source, "ZS");
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards and
        // the arena owns the zone.
        KST_BasicZOI* added = zone.get();
        arena->AddZone(std::move(zone));
        ColourNewZone(*arena, *added, tmpl, false);
        // AddZone appends, so the new zone is the last one.
        index = arena->ZoneCount() - 1;
        SelectInView(source, index);
        e->UpdateEventsZoneCount();
    }
    // Outside the block, so the engine lock has been released before the event set and the
    // experiment's list are changed.
    AddZoneAnalysis(*e, index);
    return index;
}

// Follows AddStaticZone, with one difference: the zone gets its first circle at once. It therefore
// has a shape from the start and does not block the next addition, as a static zone without a
// boundary does in the checked functions.
int AddDynamicZone(MainFrameCore& core, int source, const KST_BasicZOI* tmpl)
{
    SourceEngine* e = core.Engine(source);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    if (arena == nullptr || arena->ZoneCount() >= KST_Arena::kMaxZones) {
        return -1;
    }
    int index = -1;
    {
        platform::ScopedLock lock(e->Lock());
        auto zone = std::make_unique<KST_DynamicZOI>(source);
        zone->SetHandleMargin(arena->HandleMargin());
        zone->SetLineWidth(arena->LineWidth());
        zone->id = NextZoneId(*arena);
        auto circle = std::make_unique<KST_CircleShape>(source, 1.0f, 1.0f, 100.0f, 100.0f, 0.0f, 3);
        zone->AddShape(std::move(circle));
        // The owner is set to the zone's id, not its position, so the id has to be assigned before
        // this.
        if (KST_Shape* c = zone->ShapeAt(0)) {
            c->owner = zone->id;
        }
        // The bounds come from the shape just added and are ready before the arena receives the
        // zone.
        zone->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
        NameNewZone(*zone, source, "ZD");
        KST_BasicZOI* added = zone.get();
        arena->AddZone(std::move(zone));
        ColourNewZone(*arena, *added, tmpl, false);
        index = arena->ZoneCount() - 1;
        SelectInView(source, index);
        e->UpdateEventsZoneCount();
    }
    AddZoneAnalysis(*e, index);
    return index;
}

// Unlike the zone functions, this one fills gaps: a deleted fibre's number is used again and the
// list stays sorted by id. The result is the final position, which need not be the last, or -1
// when there is no arena or four fibres exist.
int AddFiber(MainFrameCore& core, int source, const KST_BasicZOI* tmpl)
{
    SourceEngine* e = core.Engine(source);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    if (arena == nullptr || arena->ZoneCount() >= kMaxFibers) {
        return -1;
    }
    int position = 0;
    {
        platform::ScopedLock lock(e->Lock());
        auto zone = std::make_unique<KST_BasicZOI>(source);
        zone->SetHandleMargin(arena->HandleMargin());
        zone->SetLineWidth(arena->LineWidth());
        // The lowest free id, at its place in the list sorted by id.
        const int count = arena->ZoneCount();
        // When the first fibre's id is not 0, or there is none, these defaults hold: id 0 at
        // position 0.
        int id = 0;
        position = 0;
        if (count > 0 && arena->ZoneAt(0)->id == 0) {
            position = count;
            id = arena->ZoneAt(count - 1)->id + 1;
            // Looks for the first gap between neighbours. Ids 0, 1, 3 give id 2 at position 2,
            // named "Fiber 3"; ids 0, 1, 2 have no gap, so the new fibre gets id 3 at position 3.
            for (int p = 1; p < count; ++p) {
                if (arena->ZoneAt(p)->id - arena->ZoneAt(p - 1)->id > 1) {
                    position = p;
                    id = arena->ZoneAt(p - 1)->id + 1;
                    break;
                }
            }
        }
        zone->id = id;
        zone->name = platform::FormatC("Fiber %d", id + 1);
        zone->shortName = platform::FormatC("F%d", id + 1);
        zone->labelName = platform::FormatC("Fiber %d", id + 1);
        KST_BasicZOI* added = zone.get();
        arena->AddZone(std::move(zone));
        ColourNewZone(*arena, *added, tmpl, true); // coloured as the last zone, then put in place
        arena->MoveZone(arena->ZoneCount() - 1, position);
        // Selects by the place after the move; the index from before it could name another fibre.
        SelectInView(source, position);
        e->UpdateEventsZoneCount();
    }
    // The photometry side is told the same final position, so its fibres stay in step with the
    // zone list. RemoveZoneFromModel undoes this with RemovePhotometryFibre.
    e->AddPhotometryFiber(position);
    return position;
}

// Gives a new fibre its default circle, saves the overlay, and leaves the fibre selected in the
// view and in the grid. AddFiber creates the fibre without a shape, so the toolbar command calls
// this right afterwards.
void AddFiberCircle(CArenaZonesPropWnd& wnd, int p)
{
    MainFrameCore& core = wnd.Core();
    const int source = wnd.SourceIndex();
    SourceEngine* e = core.Engine(source);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    KST_BasicZOI* fibre = arena != nullptr ? arena->ZoneAt(p) : nullptr;
    if (fibre == nullptr || p < 0 || p >= kMaxFibers) {
        return;
    }
    {
        platform::ScopedLock lock(e->Lock());
        const int w = e->GetFrameWidth(), h = e->GetFrameHeight(), top = e->GetFiberLayoutTop();
        // Centre of the layout. For a 640 by 480 frame with top 40, x is 290 + 60 = 350 and y is
        // 40 + 200 = 240.
        const int x = (w - 60) / 2 + 60;
        const int y = top + (h - 2 * top) / 2;
        // Even positions go left and odd ones right; 0 and 1 go above, 2 and 3 below. Around a
        // centre of (350, 240), fibre 0 lands at (296, 186) and fibre 3 at (404, 294).
        const int dx = p % 2 == 0 ? -54 : 54;
        const int dy = p < 2 ? -54 : 54;
        e->AddCircleToZone(p, static_cast<float>(x + dx), static_cast<float>(y + dy), 45.0f, 45.0f, 0.0f, 3);
        // The new circle changes the outline, and the bounds are computed after it has been
        // rebuilt.
        fibre->RebuildOutline();
        fibre->ComputeBounds(w, h);
    }
    SaveSceneOverlay(core);
    arena->ClearSelection();
    fibre->selected = true;
    if (CVideoView* view = CVideoView::ViewOf(source)) {
        view->SetZoneMode(true, p);
        view->DrawArenaLayer();
    }
    if (wnd.IsPhotometry()) {
        e->ResetPhotometry();
        e->RedrawZoneLayer();
    }
    wnd.RefillGrid();
    wnd.SelectItem(1, static_cast<uint32_t>(p), 0, CArenaZonesPropWnd::kZoneCategory);
}

// Adds a static zone, or a fibre in a photometry window, with messages on refusal, then brings the
// other sources of the group up to the same count. `index` is set only once the checks have passed
// and is -1 if the addition itself fails. Saving is left to the caller, which also holds automatic
// saves meanwhile.
bool AddStaticZoneChecked(CArenaZonesPropWnd& wnd, const KST_BasicZOI* tmpl, int& index)
{
    MainFrameCore& core = wnd.Core();
    const int source = wnd.SourceIndex();
    KST_Arena* arena = ArenaOf(core, source);
    if (arena == nullptr) {
        return false;
    }
    const bool photometry = wnd.IsPhotometry();
    if (arena->ZoneCount() > 0) {
        const int limit = photometry ? kMaxFibers : KST_Arena::kMaxZones;
        if (arena->ZoneCount() >= limit) {
            Warn(photometry ? platform::FormatC("C916 Can not add new fiber: number of fibers can not exceed %d.", limit)
                            : platform::FormatC("C916 Can not add new zone: number of zones of interest can not exceed %d.", limit));
            return false;
        }
        // One unfinished zone at a time: the last zone needs a shape before another can follow.
        if (arena->ZoneAt(arena->ZoneCount() - 1)->ShapeCount() == 0) {
            Warn(photometry ? "C917 Can not add new photometry fiber: the boundary of the last added fiber is not defined."
                            : "C917 Can not add new zone: the boundary of the last added zone is not defined.");
            return false;
        }
    }
    const std::vector<int> group = SceneGroupOf(source);
    // A source that lags behind and ends in a zone without a boundary would refuse the mirrored
    // addition. It is looked for before anything changes: with 3 zones here, a source holding 2
    // with the last one empty stops the command.
    for (int j : group) {
        const KST_Arena* a = ArenaOf(core, j);
        if (a != nullptr && a->ZoneCount() > 0 && a->ZoneCount() < arena->ZoneCount() &&
            a->ZoneAt(a->ZoneCount() - 1)->ShapeCount() == 0) {
            Warn("Can not add a new zone: the boundary of the last existing zone for the View is not defined.");
            return false;
        }
    }
    index = photometry ? AddFiber(core, source, tmpl) : AddStaticZone(core, source, tmpl);
    if (index < 0) {
        return false;
    }
    wnd.RefillGrid();
    wnd.SelectItem(1, static_cast<uint32_t>(index), 0, CArenaZonesPropWnd::kZoneCategory);
    if (CZoneSeqPropWnd* seq = CZoneSeqPropWnd::WindowOf(source)) {
        seq->RefillStepZoneChoices();
    }
    // The finished zone serves as the template, so the copies take its colours instead of picking
    // new ones.
    const KST_BasicZOI* added = arena->ZoneAt(index);
    for (int j : group) {
        // Only sources with fewer zones get one, which also ends the recursion. Say three sources
        // hold 2 zones and source 0 goes to 3: source 1's window adds its own, skips source 0 and
        // mirrors to source 2; back in source 0's loop, source 2 already has 3 and is skipped.
        if (ArenaOf(core, j) == nullptr || ZoneCountOf(core, j) >= arena->ZoneCount()) {
            continue;
        }
        int mirrored = -1;
        if (CArenaZonesPropWnd* other = CArenaZonesPropWnd::WindowOf(j)) {
            AddStaticZoneChecked(*other, added, mirrored);
        } else {
            // Without an open window there is no grid to refill and no check to run, so the zone
            // is added directly.
            AddStaticZone(core, j, added);
        }
    }
    return true;
}

// The dynamic counterpart of AddStaticZoneChecked, with the same mirroring and the same end to the
// recursion. It also needs something to track: modes below 2 are refused, mode 2 needs at least
// one LED, and modes from 3 up need at least one marker.
bool AddDynamicZoneChecked(CArenaZonesPropWnd& wnd, const KST_BasicZOI* tmpl, int& index)
{
    MainFrameCore& core = wnd.Core();
    const int source = wnd.SourceIndex();
    SourceEngine* e = core.Engine(source);
    KST_Arena* arena = ArenaOf(core, source);
    if (arena == nullptr) {
        return false;
    }
    if (arena->ZoneCount() > 0) {
        if (arena->ZoneCount() >= KST_Arena::kMaxZones) {
            Warn("C916 Can not add new zone: number of zones of interest can not exceed 100.");
            return false;
        }
        if (arena->ZoneAt(arena->ZoneCount() - 1)->ShapeCount() == 0) {
            Warn("C917 Can not add new zone: the boundary of the last existing zone is not defined.");
            return false;
        }
    }
    const int mode = core.Control().GetTrackingMode();
    if (mode < 2) {
        Warn("C926 Can not add dynamic zone in Whole Body tracking mode. Dynamic zone can be added only if LED or Marker "
             "tracking mode is selected.");
        return false;
    }
    // The engine needs no test of its own: ArenaOf found an arena through it above.
    if (mode == 2 && e->GetLEDCount() == 0) {
        Warn("C927 Can not add event since no LEDs selected.");
        return false;
    }
    if (mode >= 3 && e->GetMarkerCount() == 0) {
        Warn("C928 Can not add event since no markers selected.");
        return false;
    }
    index = AddDynamicZone(core, source, tmpl);
    if (index < 0) {
        return false;
    }
    wnd.RefillGrid();
    wnd.SelectItem(1, static_cast<uint32_t>(index), 0, CArenaZonesPropWnd::kZoneCategory);
    if (CZoneSeqPropWnd* seq = CZoneSeqPropWnd::WindowOf(source)) {
        seq->RefillStepZoneChoices();
    }
    const KST_BasicZOI* added = arena->ZoneAt(index);
    for (int j : SceneGroupOf(source)) {
        if (ArenaOf(core, j) == nullptr || ZoneCountOf(core, j) >= arena->ZoneCount()) {
            continue;
        }
        int mirrored = -1;
        if (CArenaZonesPropWnd* other = CArenaZonesPropWnd::WindowOf(j)) {
            AddDynamicZoneChecked(*other, added, mirrored);
        } else {
            AddDynamicZone(core, j, added);
        }
    }
    return true;
}

// Removes one zone from one source, or shows why not and returns false with nothing changed. Both
// uses are tested first, because events and sequence steps refer to zones by position and would be
// left pointing at another zone.
bool DeleteZone(MainFrameCore& core, int source, int z)
{
    SourceEngine* e = core.Engine(source);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    if (arena == nullptr || arena->ZoneAt(z) == nullptr) {
        return false;
    }
    if (e->IsZoneUsedByEvents(z)) {
        Warn("C921 Can't delete selected zone since it is used for generation of tracking event(s). Modify the event(s) "
             "first.");
        return false;
    }
    if (e->IsZoneInAnySequence(z)) {
        Warn("C922 Can't delete selected zone since it is used in sequence(s). Modify sequence(s) first.");
        return false;
    }
    RemoveZoneFromModel(core, source, z);
    AfterZoneRemoved(source);
    return true;
}

// Deletes the zone at position z in the source and then in the sources of its group that still
// have it. If the first source refuses, nothing is changed or saved anywhere.
void DeleteZoneInGroup(MainFrameCore& core, int source, int z)
{
    const std::vector<int> group = SceneGroupOf(source);
    {
        ScopedSaveSuppression suppressed;
        if (!DeleteZone(core, source, z)) {
            return;
        }
        if (group.empty()) {
            // Outside a group the overlay is written once, below.
        } else {
            ExperimentDb().GetAnalysisElements().RemoveZoneElem(z);
            RemoveZoneAnalysisEvent(*core.Engine(source), z);
            const int count = ZoneCountOf(core, source);
            for (int j : group) {
                // The count is taken after the first deletion. If it fell from 4 to 3, a source
                // with 4 zones loses its zone z, while one that already has 3 is left alone. The
                // analysis event goes only where DeleteZone succeeded.
                if (ZoneCountOf(core, j) > count && DeleteZone(core, j, z)) {
                    RemoveZoneAnalysisEvent(*core.Engine(j), z);
                }
            }
        }
    }
    if (!group.empty()) {
        // The overlay holds one scene for the group: it is written once every source agrees.
        const int reference = ZoneCountOf(core, 0);
        // A source that refused still has its zone, so the counts differ, for example 3, 3 and 4.
        // The function then returns without writing the overlay or starting the job.
        for (int j = 1; j < kst::SourceCount; ++j) {
            if (IsTrackingSourceAllowed(j) && ZoneCountOf(core, j) != reference) {
                return;
            }
        }
        SaveSceneOverlay(core);
        StartSceneOverlayJob(core, 6, z);
        return;
    }
    SaveSceneOverlay(core);
}

// Clears the arena's shapes and the zones that nothing uses; the arena itself goes only if no zone
// had to stay. Returns true when no arena is left, which includes a source that had none.
bool RemoveArena(MainFrameCore& core, int source)
{
    SourceEngine* e = core.Engine(source);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    if (arena == nullptr) {
        return true;
    }
    bool keptForEvents = false, keptForSequences = false;
    // The position advances only past a kept zone, since a deletion moves the next zone into place
    // z. With zones A, B, C and B in use: A goes, B is now at 0 and is kept, then C at 1 goes.
    for (int z = 0; z < arena->ZoneCount();) {
        if (e->IsZoneUsedByEvents(z) || e->IsZoneInAnySequence(z)) {
            (e->IsZoneUsedByEvents(z) ? keptForEvents : keptForSequences) = true;
            ++z;
            continue;
        }
        RemoveZoneFromModel(core, source, z);
    }
    {
        platform::ScopedLock lock(e->Lock());
        // The arena's own shapes go even when zones are kept, so the bounds are computed again for
        // the emptied arena.
        arena->RemoveAllShapes();
        arena->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
        e->ArenaChanged();
    }
    const bool kept = keptForEvents || keptForSequences;
    if (kept) {
        Warn(keptForEvents ? "Can't delete some zones, since they are used for generation of tracking event(s). Modify the "
                             "event(s) first."
                           : "Can't delete some zones, since they are used in sequence(s). Modify sequence(s) first.");
    } else {
        platform::ScopedLock lock(e->Lock());
        e->DeleteArena();
    }
    RefillWindow(source);
    if (CVideoView* view = CVideoView::ViewOf(source)) {
        view->SetArenaMode(false);
        view->SetZoneMode(false, -1);
        // Both shape selections are dropped along with the modes, since the shapes they named may
        // be gone.
        view->Edit().arenaShape = view->Edit().zoneShape = -1;
        view->DrawArenaLayer();
    }
    return !kept;
}

// Removes the fibres that no event uses and leaves the arena in place. The position advances only
// past a kept fibre, as in RemoveArena.
void DeleteAllFibers(MainFrameCore& core, int source)
{
    SourceEngine* e = core.Engine(source);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    if (arena == nullptr) {
        return;
    }
    bool kept = false;
    for (int z = 0; z < arena->ZoneCount();) {
        if (e->IsZoneUsedByEvents(z)) {
            kept = true;
            ++z;
            continue;
        }
        RemoveZoneFromModel(core, source, z);
    }
    if (kept) {
        Warn("Can't delete some fibers, since they are used for generation of photometry event(s). Modify the event(s) first.");
    }
    AfterZoneRemoved(source);
    e->RedrawZoneLayer();
}

// ---------------------------------------------------------------- the toolbar's object commands

ArenaZonesCommandState ArenaZonesObjectCommandState(CArenaZonesPropWnd& wnd, int id, ArenaZonesCommandState s)
{
    // The state passed in comes back unchanged for ids that are not handled here, so the caller
    // can chain this with its other commands.
    MainFrameCore& core = wnd.Core();
    SourceControl& control = core.Control();
    const KST_Arena* arena = ArenaOf(core, wnd.SourceIndex());
    const bool busy = control.IsArmed() || control.AreAllSourcesRecording();
    switch (id) {
    case scene_cmd::kAddArena: s.enabled = arena == nullptr && core.Engine(wnd.SourceIndex()) != nullptr && !busy; break;
    case scene_cmd::kAddStaticZone:
    case scene_cmd::kAddDynamicZone:
        // The smaller limit for fibres is not part of this test; AddStaticZoneChecked reports it
        // when the command runs.
        s.enabled = arena != nullptr && arena->ZoneCount() < KST_Arena::kMaxZones && !busy;
        break;
    case scene_cmd::kDelete: {
        const PropertyGridItem* selected = wnd.Grid().SelectedItem();
        // Delete is offered only on a category row, where field and shape are both 0;
        // DeleteSelected applies the same test.
        s.enabled = !busy && selected != nullptr && ShapeItemIdField(selected->GetID()) == 0 &&
                    ShapeItemIdShape(selected->GetID()) == 0;
        break;
    }
    default: break;
    }
    return s;
}

// True means that the id belongs to this function, not that the command succeeded: a refused
// addition also returns true, as its message has already been shown.
bool RunArenaZonesObjectCommand(CArenaZonesPropWnd& wnd, int id)
{
    MainFrameCore& core = wnd.Core();
    switch (id) {
    case scene_cmd::kAddArena: AddArenaCommand(wnd); return true;
    case scene_cmd::kAddStaticZone: {
        int index = -1;
        bool added = false;
        {
            // The scope ends before any writing below, so the previous save state is back by then.
            ScopedSaveSuppression suppressed;
            added = AddStaticZoneChecked(wnd, nullptr, index);
        }
        if (!added) {
            return true;
        }
        if (wnd.IsPhotometry()) {
            // AddFiberCircle saves the whole overlay itself, so a fibre skips the block writes and
            // the job that follow for a zone.
            AddFiberCircle(wnd, index);
            return true;
        }
        SaveNewZoneToOverlay(core, index, false);
        StartSceneOverlayJob(core, 2);
        return true;
    }
    case scene_cmd::kAddDynamicZone: {
        int index = -1;
        bool added = false;
        {
            ScopedSaveSuppression suppressed;
            added = AddDynamicZoneChecked(wnd, nullptr, index);
        }
        if (added) {
            SaveNewZoneToOverlay(core, index, true);
            StartSceneOverlayJob(core, 2);
        }
        return true;
    }
    case scene_cmd::kDelete: DeleteSelected(wnd, true); return true;
    default: return false;
    }
}

// Writes the new zone's blocks for each tracking source that has a zone at position z and passes
// over the others. The arena block is written as well, since the arena's zone list has changed.
void SaveNewZoneToOverlay(MainFrameCore& core, int z, bool dynamic)
{
    for (int j = 0; j < kst::SourceCount; ++j) {
        const KST_Arena* a = IsTrackingSource(j) ? ArenaOf(core, j) : nullptr;
        if (a == nullptr || a->ZoneAt(z) == nullptr) {
            continue;
        }
        WriteSceneBlock(core, scene_block::kArena, j);
        WriteSceneBlock(core, dynamic ? scene_block::kDynamicZone : scene_block::kStaticZone, j, z);
        if (dynamic) {
            // Circle 0 is the one AddDynamicZone gives every new dynamic zone; a new static zone
            // has no shape to write yet.
            WriteSceneBlock(core, scene_block::kCircle, j, z, 0);
        }
    }
}

void AddArenaCommand(CArenaZonesPropWnd& wnd)
{
    MainFrameCore& core = wnd.Core();
    const int source = wnd.SourceIndex();
    const auto create = [&core](int j) {
        SourceEngine* e = core.Engine(j);
        // A source that already has an arena keeps it untouched, so the command can fill in only
        // the sources that lack one.
        if (e == nullptr || e->LiveArena() != nullptr) {
            return;
        }
        {
            platform::ScopedLock lock(e->Lock());
            e->CreateArena();
            e->ArenaChanged();
        }
        if (CVideoView* view = CVideoView::ViewOf(j)) {
            view->SetArenaMode(true);
            view->SetZoneMode(false, -1);
            view->DrawArenaLayer();
        }
        if (CArenaZonesPropWnd* w = CArenaZonesPropWnd::WindowOf(j)) {
            w->RefillGrid();
            w->SelectItem(0, 0, 0, CArenaZonesPropWnd::kArenaCategory);
        }
    };
    {
        ScopedSaveSuppression suppressed;
        create(source);
        for (int j : SceneGroupOf(source)) {
            create(j);
        }
    }
    // All sources are looked at before the first block is written: if one allowed source still has
    // no arena, nothing is stored and no job starts.
    for (int j = 0; j < kst::SourceCount; ++j) {
        if (IsTrackingSourceAllowed(j) && ArenaOf(core, j) == nullptr) {
            return;
        }
    }
    for (int j = 0; j < kst::SourceCount; ++j) {
        if (IsTrackingSource(j) && ArenaOf(core, j) != nullptr) {
            WriteSceneBlock(core, scene_block::kArena, j);
        }
    }
    StartSceneOverlayJob(core, 0);
}

// Acts on the selected category row: a zone row deletes that zone in the whole group, while the
// other row deletes all fibres in a photometry window or the arenas of all sources elsewhere. Rows
// for shapes or other fields are ignored.
void DeleteSelected(CArenaZonesPropWnd& wnd, bool askFirst)
{
    MainFrameCore& core = wnd.Core();
    const int source = wnd.SourceIndex();
    SourceEngine* e = core.Engine(source);
    const PropertyGridItem* selected = wnd.Grid().SelectedItem();
    if (e == nullptr || selected == nullptr) {
        return;
    }
    const uint32_t id = selected->GetID();
    if (ShapeItemIdField(id) != 0 || ShapeItemIdShape(id) != 0) {
        return;
    }
    // Kind 1 marks a zone's row, and the owner part of the id is the zone's position.
    if (ShapeItemIdKind(id) == 1) {
        const auto z = static_cast<int>(ShapeItemIdOwner(id));
        if (e->LiveArena() == nullptr || e->LiveArena()->ZoneAt(z) == nullptr) {
            return;
        }
        // `askFirst` only brings the refusal forward, with wording that suits fibres. DeleteZone
        // makes both tests again, so a zone in use stays even when it is false.
        if (askFirst && e->IsZoneUsedByEvents(z)) {
            Warn(wnd.IsPhotometry() ? "C921 Can't delete selected fiber since it is used for generation of photometry "
                                      "event(s). Modify the event(s) first."
                                    : "C921 Can't delete selected zone since it is used for generation of tracking "
                                      "event(s). Modify the event(s) first.");
            return;
        }
        if (askFirst && e->IsZoneInAnySequence(z)) {
            Warn("C922 Can't delete selected zone since it is used in sequence(s). Modify sequence(s) first.");
            return;
        }
        DeleteZoneInGroup(core, source, z);
        return;
    }
    if (wnd.IsPhotometry()) {
        if (Prompts().ShowMessage("OK to delete all fibers?", PromptButtons::YesNo, PromptIcon::Question) !=
            PromptAnswer::Yes) {
            return;
        }
        {
            ScopedSaveSuppression suppressed;
            DeleteAllFibers(core, source);
        }
        SaveSceneOverlay(core);
        StartSceneOverlayJob(core, 0);
        return;
    }
    {
        ScopedSaveSuppression suppressed;
        RemoveArena(core, source);
        // Goes through every source with an arena, not just the group. RemoveArena's results are
        // not needed, because the loop after this scope looks at what is left.
        for (int j = 0; j < kst::SourceCount; ++j) {
            if (j != source && ArenaOf(core, j) != nullptr) {
                RemoveArena(core, j);
            }
        }
    }
    for (int j = 0; j < kst::SourceCount; ++j) {
        if (IsTrackingSourceAllowed(j) && ArenaOf(core, j) != nullptr) {
            return; // an arena stays: the overlay keeps the scene it has
        }
    }
    SaveSceneOverlay(core);
    StartSceneOverlayJob(core, 0);
}

// Unlike the toolbar's delete command, the key also removes shapes: a shape row deletes one shape
// and the heading above it all of them. On the arena's own category row it does nothing.
void OnSceneDeleteKey(CArenaZonesPropWnd& wnd)
{
    MainFrameCore& core = wnd.Core();
    const int source = wnd.SourceIndex();
    SourceEngine* e = core.Engine(source);
    const PropertyGridItem* selected = wnd.Grid().SelectedItem();
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    if (selected == nullptr || arena == nullptr) {
        return;
    }
    KST_ExperimentList& list = ExperimentDb();
    if (VideoConfig == kConfigFiles && (wnd.IsPhotometry() ? list.IsViewOrAnalyzeMode() : list.IsViewMode())) {
        return;
    }
    const uint32_t id = selected->GetID();
    // Shape numbers in row ids start at 1 and 0 is the heading, so row 3 deletes shape index 2.
    const auto n = static_cast<int>(ShapeItemIdShape(id));
    const uint32_t field = ShapeItemIdField(id);
    CVideoView* view = CVideoView::ViewOf(source);
    if (ShapeItemIdKind(id) == 1) {
        const auto z = static_cast<int>(ShapeItemIdOwner(id));
        KST_BasicZOI* zone = arena->ZoneAt(z);
        if (zone == nullptr) {
            return;
        }
        // Shapes are deleted through the view, so without an open view these rows do nothing.
        if (field == CArenaZonesPropWnd::kZoneShapes && view != nullptr) {
            if (n > 0) {
                view->DeleteZoneShape(z, n - 1);
            } else {
                view->DeleteAllZoneShapes(z);
            }
            wnd.RefillGrid();
        } else if (field == CArenaZonesPropWnd::kZoneCategory && n == 0) {
            DeleteZoneInGroup(core, source, z);
        }
        return;
    }
    if (field == CArenaZonesPropWnd::kArenaShapes && view != nullptr) {
        if (n > 0) {
            view->DeleteArenaShape(n - 1);
        } else {
            view->DeleteAllArenaShapes();
        }
        wnd.RefillGrid();
    }
}

} // namespace kst
