#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

#include "events/ui/EventListPane.h"

namespace kst {

class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;
class SourceEngine;
class KST_TrackEvent;

// The tracking-events property window of one source: every tracking event is one category of the
// grid, its rows chosen by the event's target and the all-sources tracking mode. Edits change the
// event under the source's engine lock (the next frame evaluates them), are carried to the same
// event of the other ordinary tracking sources, and rewrite the event's block of the overlay.
class CTrackEventsPropWnd final : public EventListWindow {
public:
    static constexpr int kCmdAddEvent = 32916;
    static constexpr int kCmdDeleteEvent = 32917;

    CTrackEventsPropWnd(MainFrameCore& core, int source, QWidget* parent = nullptr);
    ~CTrackEventsPropWnd() override;

    // The open window of a source, null when none.
    static CTrackEventsPropWnd* Of(int source);

    int Source() const { return source_; }
    PropertyGrid& Grid() const { return *grid_; }
    // Item code of event e, null when it is not in the grid.
    PropertyGridItem* Item(int e, int code) const;
    int SelectedEvent() const { return selected_; }

    void RefillGrid() override;
    // Expands and selects event i's category, collapsing the others.
    void SelectEvent(int i);
    // Target choices, object rows and target rows again for the all-sources tracking mode.
    void UpdateForTrackingMode();
    // Every row of event i from its record (values, choices, shown rows, marks).
    void UpdateEventRows(int i);
    // The zone and sequence lists of every event again, after zones or sequences were added,
    // renamed or deleted in the scene windows.
    void RefillChoiceLists();
    // The speed rows in the source's calibration units, after its calibration changed (the
    // thresholds stay in pixels per second; their value in units follows).
    void UpdateSpeedUnits();
    // Every event that follows zone z (a zone event on it, a sequence event whose sequence visits
    // it) starts again after the zone's shapes changed: its line at rest, its counters cleared.
    void RefreshEventsOfZone(int z);
    void EnableItems(bool enable);

    bool CanAdd() const override;
    bool CanDelete() const override;
    void OnAdd() override;
    void OnDelete() override;
    bool DeleteKeyAllowed() const override;

private:
    SourceEngine* Engine() const;
    bool IsPhotometry() const;
    void AddEventRows(int i);
    void AddPhotometryEventRows(int i);
    void AddOutputRows(PropertyGridItem* category, int i);
    // The speed row of event i by the calibration; the caption changes only with the units.
    void ShowSpeedValue(int i, bool unitsChanged);
    void OnValueChanged(PropertyGridItem* item);
    void OnSelectionChanged();
    // Applies one edit under the engine lock; a refusal's text comes back (shown after the lock).
    std::string ApplyEdit(int e, int code, PropertyGridItem* item, bool& carry, bool& ownBlock);
    void ApplyTarget(int e, int data);
    void FollowInPhotometryGraph(int e, int code);
    void CarryOver(int e, int code);
    void WriteBlocksIfAgreed(int e, int code);
    void WriteOwnBlock(int e);
    void AddEvent();

    MainFrameCore& core_;
    int source_;
    PropertyGrid* grid_ = nullptr;
    int selected_ = -1;
    int updating_ = 0;
};

// The pane of a source's tracking-events window (ids 909, 910, 940-945), toolbar 238 with Add
// Event and Delete Event.
class CTrackEventsPropPane final : public EventListPane {
public:
    static constexpr uint32_t kToolbarResource = 238;

    CTrackEventsPropPane(MainFrameCore& core, int paneId);
    CTrackEventsPropWnd* Window() const { return static_cast<CTrackEventsPropWnd*>(ListWindow()); }
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
};

} // namespace kst
