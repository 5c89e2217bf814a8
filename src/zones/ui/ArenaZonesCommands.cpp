// The arena and zones toolbar: drawing tools and clip operations of the video view, and the
// commands that add and delete the arena, zones and fibres.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "zones/ui/ArenaZonesCommands.h"

#include "experiments/ExperimentList.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "views/CVideoView.h"
#include "zones/Arena.h"
#include "zones/ui/CArenaZonesPropWnd.h"

namespace kst {

namespace {

// The pane makes its buttons in this order, and ArenaZonesCommandStateOf finds the texts by id.
// The drawing tools and clip operations are checkable because they show a current choice.
const std::vector<ArenaZonesCommand> kCommands = {
    {scene_cmd::kAddArena, "Add arena", "Add arena", false},
    {scene_cmd::kAddStaticZone, "Add static zone to current arena", "Add static zone", false},
    {scene_cmd::kAddDynamicZone, "Add dynamic zone to current arena", "Add dynamic zone", false},
    {scene_cmd::kDelete, "Delete arena or zone", "Delete", false},
    {scene_cmd::kCircle, "Draw Circle", "Circle", true},
    {scene_cmd::kEllipse, "Draw Ellipse", "Ellipse", true},
    {scene_cmd::kRectangle, "Draw Rectangle", "Rectangle", true},
    {scene_cmd::kPolygon, "Draw Polygon", "Polygon", true},
    {scene_cmd::kUnion, "Union shapes", "Union", true},
    {scene_cmd::kIntersect, "Intersect shapes", "Intersect", true},
    {scene_cmd::kSubtract, "Subtract shapes", "Subtract", true},
    {scene_cmd::kXor, "XOR shapes", "XOR", true},
};

// Gives the tool number kept in the view's edit state. 0 means the id is no drawing tool, and it
// is also the value passed to SetTool to put a tool down. The numbers do not follow the toolbar:
// rectangle is 2 and ellipse 3.
int ToolOf(int id)
{
    switch (id) {
    case scene_cmd::kCircle: return 1;
    case scene_cmd::kEllipse: return 3;
    case scene_cmd::kRectangle: return 2;
    case scene_cmd::kPolygon: return 4;
    default: return 0;
    }
}

// Subtract is operation 0, so an id that is no clip operation must give -1, and callers test for
// >= 0 rather than for non-zero.
int ClipOf(int id)
{
    switch (id) {
    case scene_cmd::kUnion: return 3;
    case scene_cmd::kIntersect: return 1;
    case scene_cmd::kSubtract: return 0;
    case scene_cmd::kXor: return 2;
    default: return -1;
    }
}

// The object the video view edits: the arena in arena-edit mode, the selected zone in zone-edit
// mode; null otherwise.
KST_BasicZOI* EditedObject(CVideoView& view, KST_Arena* arena)
{
    if (arena == nullptr) {
        return nullptr;
    }
    // Arena mode is tested first and wins if both flags are set.
    if (view.Edit().arenaMode) {
        return arena;
    }
    if (view.Edit().zoneMode) {
        return arena->ZoneAt(view.Edit().zoneIndex);
    }
    return nullptr;
}

} // namespace

const std::vector<ArenaZonesCommand>& ArenaZonesCommands() { return kCommands; }

// Shared by every button: no change of the scene while an overlay job rewrites the sessions, without
// a current experiment, while a timed start is pending, while another source records, or while
// recorded sessions are only viewed.
bool SceneEditLocked(CArenaZonesPropWnd& wnd, bool fibreCommand)
{
    MainFrameCore& core = wnd.Core();
    KST_ExperimentList& list = ExperimentDb();
    const FrameConditions c = core.Conditions();
    // These conditions lock the buttons in every video configuration; the view and analyze modes
    // matter only for kConfigFiles below.
    if (list.IsJobRunning() || list.GetCurExperimentIndex() < 0 || c.delayArmed || c.Waiting() ||
        !core.Control().IsNoOtherSourceRecording(wnd.SourceIndex())) {
        return true;
    }
    if (VideoConfig == kConfigFiles) {
        // Fibre commands on the photometry source are stricter: they also need an engine and are
        // locked in analyze mode as well as in view mode.
        if (fibreCommand && wnd.IsPhotometry()) {
            return core.Engine(wnd.SourceIndex()) == nullptr || list.IsViewOrAnalyzeMode();
        }
        return list.IsViewMode();
    }
    return false;
}

// Fills in the texts first, then applies the photometry rules and the lock, and last the rules of
// the command's own group. Each early return leaves the remaining fields at their defaults, so a
// button is disabled unless a later step enables it.
ArenaZonesCommandState ArenaZonesCommandStateOf(CArenaZonesPropWnd& wnd, int id)
{
    ArenaZonesCommandState s;
    for (const ArenaZonesCommand& c : kCommands) {
        if (c.id == id) {
            s.tip = c.tip;
            s.button = c.button;
        }
    }
    const int source = wnd.SourceIndex();
    const bool photometry = wnd.IsPhotometry();
    SourceEngine* e = wnd.Core().Engine(source);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    CVideoView* view = CVideoView::ViewOf(source);
    const bool fibreCommand = id == scene_cmd::kAddStaticZone || id == scene_cmd::kDelete;
    // The photometry source shows only the add and delete commands, renamed for fibres below.
    if (photometry && !fibreCommand) {
        s.visible = false;
        return s;
    }
    if (photometry && id == scene_cmd::kAddStaticZone) {
        s.tip = s.button = "Add Fiber";
    } else if (photometry && id == scene_cmd::kDelete) {
        s.tip = s.button = "Delete Fiber";
    }
    // The texts are already set here, so a locked button stays visible with its right name,
    // disabled and unchecked.
    if (SceneEditLocked(wnd, fibreCommand)) {
        return s;
    }
    if (const int tool = ToolOf(id); tool != 0) {
        if (view == nullptr) {
            s.visible = id != scene_cmd::kCircle;
            return s;
        }
        s.enabled = arena != nullptr && (view->Edit().arenaMode || view->Edit().zoneMode);
        s.checked = view->Edit().tool == tool;
        return s;
    }
    if (const int clip = ClipOf(id); clip >= 0) {
        KST_BasicZOI* object = view != nullptr ? EditedObject(*view, arena) : nullptr;
        const bool hasShapes = object != nullptr && object->ShapeCount() > 0;
        const int op = view != nullptr ? view->Edit().clipOperation : 3;
        // Union can be chosen before there is a shape, while the other operations need one to
        // combine with. With op = 1 and no shapes, Union shows as checked and Intersect does not;
        // once a shape exists, Intersect shows as checked.
        if (clip == 3) {
            s.enabled = view != nullptr && arena != nullptr && (view->Edit().arenaMode || view->Edit().zoneMode);
            s.checked = op == 3 || !hasShapes; // a first shape is always a union
        } else {
            s.enabled = hasShapes;
            s.checked = hasShapes && op == clip;
        }
        return s;
    }
    return ArenaZonesObjectCommandState(wnd, id, s);
}

// Tries the id as a drawing tool, then as a clip operation, and passes everything else to
// RunArenaZonesObjectCommand. The first two groups return true even when nothing changes, for
// example without a video view, because the id was recognised.
bool RunArenaZonesCommand(CArenaZonesPropWnd& wnd, int id)
{
    const int source = wnd.SourceIndex();
    SourceEngine* e = wnd.Core().Engine(source);
    KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    CVideoView* view = CVideoView::ViewOf(source);
    if (const int tool = ToolOf(id); tool != 0) {
        if (view == nullptr) {
            return true;
        }
        ViewEditState& edit = view->Edit();
        // Pressing the button of the active tool puts it down. This comes before the shape limit,
        // so dropping a tool brings up no message in a full arena or zone.
        if ((edit.arenaMode || edit.zoneMode) && edit.tool == tool) {
            view->SetTool(0);
        } else if (edit.arenaMode) {
            // The limit is checked when a tool is picked: one shape below kMaxShapes still allows
            // it, kMaxShapes does not. The number in the message is fixed text and does not follow
            // the constant.
            if (arena != nullptr && arena->ShapeCount() >= KST_BasicZOI::kMaxShapes) {
                view->SetTool(0);
                Prompts().ShowMessage("C918 The number of shapes in arena can not exceed 100.", PromptButtons::Ok,
                                      PromptIcon::Warning);
            } else {
                view->SetTool(tool);
            }
        } else if (edit.zoneMode) {
            // The zone's own shapes are counted here, not the arena's. An index without a zone
            // skips the limit.
            const KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(edit.zoneIndex) : nullptr;
            if (zone != nullptr && zone->ShapeCount() >= KST_BasicZOI::kMaxShapes) {
                view->SetTool(0);
                Prompts().ShowMessage(tool == 1 ? "C919 The number of shapes in zone can not exceed 100."
                                                : "C919 The number of shapes zone can not exceed 100.",
                                      PromptButtons::Ok, PromptIcon::Warning);
            } else {
                view->SetTool(tool);
            }
        }
        return true;
    }
    if (const int clip = ClipOf(id); clip >= 0) {
        if (view != nullptr) {
            // Only stores the choice in the view's edit state; no existing shape is changed here.
            // ArenaZonesCommandStateOf reads it back to check the matching button.
            view->Edit().clipOperation = clip;
        }
        return true;
    }
    return RunArenaZonesObjectCommand(wnd, id);
}

} // namespace kst
