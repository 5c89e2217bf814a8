#pragma once
#include <cstdint>
#include <string>

namespace kst {

class GlobalEvents;
class MainFrameCore;

// What the event windows tell each other and the main frame: the tracking-events windows, the
// combination windows, the input-events window and the statistics view find each other here
// (each only while it is open), and write the overlay's settings through the core.
namespace EventWindows {

// Registers the panes of the event windows and their share of the frame's messages; the main
// window calls it once before its panes are created.
void Register(MainFrameCore& core);

// The box of the events' rules (line in use, names) is shown by the program's prompts.
void InstallWarningSink(GlobalEvents& global);
// The line rule with its warning collected rather than shown (callers hold an engine lock and
// show the text once it is released).
bool IsOutputLineTaken(GlobalEvents& global, int line, int index, int type, int source, std::string& warning);

// The file configuration while the experiment shows its sessions as recorded.
bool ViewingSessionsAsRecorded(MainFrameCore& core);
// Edits may change the events of a source now (no DVR armed, no recording, a current experiment,
// no timed start waiting, not viewing sessions as recorded).
bool MayEditEvents(MainFrameCore& core, int source);
// The same for the program-wide lists (input events, global combinations): no source may record.
bool MayEditInputEvents(MainFrameCore& core);

// One block of the current overlay (nothing while saving is suppressed), the whole overlay file.
void WriteBlock(MainFrameCore& core, uint16_t id, int a, int b);
void SaveWholeOverlay(MainFrameCore& core);

// Tracking event e of a source was added, edited, is about to be deleted; its row of the
// statistics view is to be cleared; the names or the lists of operands changed.
void EventAdded(int source, int e);
void EventChanged(int source, int e);
void EventDeleting(int source, int e);
void ResetStatisticsRow(int kind, int source, int index);
void OperandNamesChanged(int source);
void OperandListsChanged(int source);
// A combination of a list (kind 1 global, 3 per source; source -1 for the global list).
void CombinationAdded(int kind, int source, int i);
void CombinationChanged(int kind, int source, int i);
void CombinationDeleting(int kind, int source, int i);

// The scene windows changed zones or sequences of a source, or its calibration changed: the
// tracking-events window and the statistics view follow. A zone or sequence renamed, the lists
// of zones or sequences changed (added, deleted: indexes moved), a zone's shapes edited (the
// events that follow it start again).
void ZoneRenamed(int source, int zone);
void ZoneListChanged(int source);
void ZoneShapesChanged(int source, int zone);
void SequenceRenamed(int source, int sequence);
void SequenceListChanged(int source);
// After the engine reset the source's event outputs for a new calibration: the speed rows in the
// new units, the source's statistics rows cleared, the units of the headings and type texts.
void CalibrationChanged(int source);

} // namespace EventWindows
} // namespace kst
