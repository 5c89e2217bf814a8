/*
 * Sets a source up from plain arguments: its tracking mode, a zone in its arena, an event on that
 * zone. A zone must exist before an event can name it, because AddInZoneEvent checks the index
 * against the arena's present zone count. Both return the new item's index, or -1 on failure.
 * Edits to one source run under its engine lock, while the calls that lock every source are made
 * before that lock is taken.
 */
#include <memory>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/ZonesArena.h"
#include "equipment/DigitalOutputs.h"
#include "events/GlobalEvents.h"
#include "events/SourceEventSet.h"
#include "shell/EventLink.h"
#include "shell/MainFrameCore.h"
#include "zones/Arena.h"
#include "zones/ZoneDescription.h"

namespace kst {

void MainFrameCore::UseObjectContourTracker(int source)
{
    SourceEngine* e = Engine(source);
    if (e == nullptr) {
        return;
    }
    // One hold covers both calls, so no frame processed under this lock meets the new mode without
    // its restart.
    platform::ScopedLock g(e->Lock());
    e->SetTrackingMode(kTrackBody);
    e->RestartBodyDefaults();
}

int MainFrameCore::AddStaticZone(int source, const std::string& name, const std::string& description,
                                   std::string& error)
{
    SourceEngine* e = Engine(source);
    KST_Arena* arena = e != nullptr ? ArenaOf(*e) : nullptr;
    if (arena == nullptr) {
        error = "source " + std::to_string(source + 1) + " has no arena";
        return -1;
    }
    platform::ScopedLock g(e->Lock());
    auto zone = std::make_unique<KST_BasicZOI>(source);
    ZoneDescription d;
    // The zone is still owned here: a description that fails to parse discards it and leaves the
    // arena as it was.
    if (!ParseZoneDescription(description, *zone, d, error)) {
        return -1;
    }
    zone->name = name;
    // The default names a zone of this place gets when a settings file brings it.
    zone->id = arena->ZoneCount();
    // With two zones already on source 0, id is 2 and the names become "ZS1.3" and "Zone 3".
    zone->shortName = "ZS" + std::to_string(source + 1) + "." + std::to_string(zone->id + 1);
    zone->labelName = "Zone " + std::to_string(zone->id + 1);
    zone->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
    // Ownership moves into the arena below, so this pointer is kept for the colour step and used
    // only once the add succeeds.
    KST_BasicZOI* added = zone.get();
    if (!arena->AddZone(std::move(zone))) {
        error = "the arena holds no more zones";
        return -1;
    }
    arena->PickZoneColor(*added, false);
    arena->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
    if (SourceEventSet* set = e->EventSet()) {
        set->UpdateEventsZoneCount(arena->ZoneCount());
    }
    return arena->ZoneCount() - 1;
}

int MainFrameCore::AddGlobalCombination()
{
    // The list edit takes every source's engine lock itself, in slot order.
    return global_->AddGlobalEventComb();
}

int MainFrameCore::AddInZoneEvent(int source, const std::string& name, int zone, const std::string& lineName,
                                    int signalType, int timeThresholdFrames)
{
    SourceEngine* e = Engine(source);
    SourceEventSet* set = e != nullptr ? e->EventSet() : nullptr;
    KST_Arena* arena = e != nullptr ? ArenaOf(*e) : nullptr;
    if (set == nullptr || arena == nullptr || zone < 0 || zone >= arena->ZoneCount()) {
        return -1;
    }
    // -1 stands for no output line, which an empty name leaves in place. An unknown name returns
    // before the event is added, so no partly filled event remains.
    int line = -1;
    if (!lineName.empty()) {
        for (int l = 0; l < DigitalOutputs::kOutputLineCount; ++l) {
            if (DigitalOutputs::GetLineName(l) == lineName) {
                line = l;
            }
        }
        if (line < 0) {
            return -1;
        }
    }
    // Adding an event takes every source's engine lock in slot order itself: holding this source's
    // lock first would take them out of order.
    const int i = set->AddTrackingEvent();
    platform::ScopedLock g(e->Lock());
    KST_TrackEvent* ev = set->GetEvent(i);
    if (ev == nullptr) {
        return -1;
    }
    // Ids count from 1, so the event at index 0 gets id 1.
    set->SetEventId(i, i + 1);
    ev->SetName(name);
    ev->target = kTargetZone;
    ev->condition = kConditionInZone;
    ev->index = zone;
    // Zero or a negative threshold becomes one frame.
    ev->timeThreshold = std::max(timeThresholdFrames, 1);
    ev->signalType = signalType;
    set->UpdateEventsZoneCount(arena->ZoneCount());
    if (line >= 0) {
        set->AssignEventOutputLine(i, line, 0);
    }
    return i;
}

} // namespace kst
