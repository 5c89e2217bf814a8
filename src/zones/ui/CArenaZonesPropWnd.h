#pragma once
#include <QWidget>

#include <cstdint>
#include <string>

#include "zones/ZoneSizeText.h"

namespace kst {

class CKSTCustomEnumItem;
class KST_Arena;
class KST_BasicZOI;
class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;
class SourceEngine;

// The arena and zones property window of one source: the arena's own items and shapes and one
// category per zone (static and dynamic zones on a tracking source, fibres on the photometry
// source). Every row carries a packed shape item id: kind 0 the arena, kind 1 a zone whose owner
// is its position in the arena's zone list; shape number n > 0 names shape n-1 of the owner.
// Grid edits change the model, mirror to the linked arenas of the other tracking sources and
// rewrite the changed block of the current overlay. User-interface thread only.
class CArenaZonesPropWnd final : public QWidget {
public:
    // Field codes of the item ids.
    enum ArenaField : uint32_t { kArenaCategory = 0, kArenaName = 1, kArenaOutline = 2, kArenaFill = 3, kArenaGroup = 5,
                                 kArenaShapes = 6, kArenaZoneCount = 7 };
    enum ZoneField : uint32_t { kZoneCategory = 0, kZoneName = 1, kZoneOutline = 2, kZoneFill = 3, kZoneHidden = 4,
                                kZoneGroup = 5, kZoneThreshold = 6, kZoneShapes = 7, kZoneRadius = 8, kZoneObjects = 9,
                                kFiberTimes = 10, kFiberAveraging = 11, kFiberMinimization = 12, kFiberDenoising = 13 };
    static uint32_t ItemId(uint32_t kind, uint32_t owner, uint32_t shape, uint32_t field);

    CArenaZonesPropWnd(MainFrameCore& core, int source, QWidget* parent);
    ~CArenaZonesPropWnd() override;
    // The window of source i, or null while it is not open.
    static CArenaZonesPropWnd* WindowOf(int source);

    int SourceIndex() const { return source_; }
    MainFrameCore& Core() const { return core_; }
    PropertyGrid& Grid() { return *grid_; }
    PropertyGridItem* FindItem(uint32_t kind, uint32_t owner, uint32_t shape, uint32_t field) const;
    // Selects and expands the row with that id (a new zone's category).
    void SelectItem(uint32_t kind, uint32_t owner, uint32_t shape, uint32_t field);

    // Empties and rebuilds the whole grid, keeping the expanded rows and the selection.
    void RefillGrid();
    // The editable items editable (true) or read-only; Outline and Time Threshold keep their state.
    void EnableItems(bool enable);
    // Drops the grid's selection unless the video view edits the arena or a zone.
    void ClearGridSelection();
    bool IsArenaItemSelected() const;

    // The video view drew, changed or deleted shapes: the grid shows them, the view's current
    // shape selected.
    void OnShapesChanged();
    // Size texts, object lists and single-change updates.
    void UpdateDynamicZoneObjectItems();
    void RefillObjectLists();
    void RefreshSizeTexts();
    void RefreshFiberTimeItems(bool enable);

    // The grid's notifications: 2 selection changed, 3 value changed, 4 in-place edit changed.
    void OnGridNotify(int code, PropertyGridItem* item);

    // Whether the source is the photometry source (its zones are fibres).
    bool IsPhotometry() const;
    LengthUnits Units() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SourceEngine* Engine() const;
    KST_Arena* Arena() const;
    void FillArenaItems(PropertyGridItem& category, KST_Arena& arena);
    void AddStaticZoneCategory(int zone, PropertyGridItem& parent);
    void AddDynamicZoneCategory(int zone, PropertyGridItem& parent);
    void AddFiberCategory(int zone, PropertyGridItem& parent);
    void AddShapeItems(PropertyGridItem& shapes, const KST_BasicZOI& owner, uint32_t kind, uint32_t ownerIndex,
                       const std::string& ofText);
    void FillObjectList(CKSTCustomEnumItem& list, KST_BasicZOI& zone);
    void SetRadiusItem(PropertyGridItem& item, const KST_BasicZOI& zone);
    bool FiberTimesDisabled() const;

    // Editing (the value-changed handler by item kind).
    void OnSelectionChanged(PropertyGridItem* item);
    void OnArenaValueChanged(PropertyGridItem* item, uint32_t field);
    void OnZoneValueChanged(PropertyGridItem* item, int zone, uint32_t field);
    bool EditColour(PropertyGridItem* item, KST_BasicZOI& zone, bool outline);
    void OnZoneNameChanged(PropertyGridItem* item, int zone);
    void OnThresholdChanged(PropertyGridItem* item, int zone);
    void OnRadiusChanged(PropertyGridItem* item, int zone);
    void OnObjectChanged(PropertyGridItem* item, int zone);
    // Whether the zone may follow LED (marker) index; passing resets the zone's events.
    bool CanBind(int zone, int index, bool led) const;
    void OnFiberTimeChanged(PropertyGridItem* item, int zone, uint32_t field);
    void RepaintTrackViews() const;
    void RedrawView() const;

    MainFrameCore& core_;
    const int source_;
    PropertyGrid* grid_ = nullptr;
    bool refilling_ = false;
};

} // namespace kst
