#pragma once

namespace kst {

class CArenaZonesPropWnd;
class KST_BasicZOI;
class MainFrameCore;

// Zones, dynamic zones and fibres added to and deleted from a source's arena. The checked forms
// show their refusals and mirror the change to every other source of the group that lags behind;
// `tmpl` (the zone being mirrored, else null) gives the new zone its colours. Every model change
// is made under the source's engine lock; windows and views follow after it is released.
bool AddStaticZoneChecked(CArenaZonesPropWnd& wnd, const KST_BasicZOI* tmpl, int& index);
bool AddDynamicZoneChecked(CArenaZonesPropWnd& wnd, const KST_BasicZOI* tmpl, int& index);
// Index of the new zone (fibre: its position), -1 when the arena is missing or full.
int AddStaticZone(MainFrameCore& core, int source, const KST_BasicZOI* tmpl);
int AddDynamicZone(MainFrameCore& core, int source, const KST_BasicZOI* tmpl);
// A fibre takes the lowest free id and its place in the list sorted by id.
int AddFiber(MainFrameCore& core, int source, const KST_BasicZOI* tmpl);
// The new fibre's circle in the 2 x 2 layout about the frame's centre.
void AddFiberCircle(CArenaZonesPropWnd& wnd, int position);
// Refused (false, with its message) while an event or a zone sequence uses the zone.
bool DeleteZone(MainFrameCore& core, int source, int zone);
// The zone deleted here and in every group source that still has it; the overlay is saved once
// the group agrees again.
void DeleteZoneInGroup(MainFrameCore& core, int source, int zone);
// Every zone no event or sequence uses and every arena shape; the arena itself only when no zone
// was kept (false then).
bool RemoveArena(MainFrameCore& core, int source);
void DeleteAllFibers(MainFrameCore& core, int source);

// The commands behind the toolbar.
void AddArenaCommand(CArenaZonesPropWnd& wnd);
void SaveNewZoneToOverlay(MainFrameCore& core, int zone, bool dynamic);
// Delete of the selected category: a zone or fibre, the arena, or all fibres. The toolbar's
// command asks about zones in use first; the Delete key leaves that to the deletion itself.
void DeleteSelected(CArenaZonesPropWnd& wnd, bool askFirst);
// The Delete key released in the grid.
void OnSceneDeleteKey(CArenaZonesPropWnd& wnd);

} // namespace kst
