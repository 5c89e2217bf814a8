#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace kst {

class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;
class SourceEngine;

// Item codes of the tracker window. An item's id packs its category (group), the LED, marker or
// connection it belongs to (index) and one of these codes.
namespace tracker_item {
enum Group : uint32_t {
    kNoMode = 1, kContour = 2, kLedProps = 3, kLedColors = 4, kLedConnections = 5, kMarkerProps = 6,
    kMarkerColors = 7, kMoreMarkerColors = 8, kMarkerConnections = 9, kVisual = 10,
};
enum Code : uint32_t {
    // object contour
    kBackgroundImage = 801, kObjectVsBackground = 802, kUseBackground = 803, kThreshold = 804,
    kContourTreatment = 805, kCloseContour = 806, kDetailFilter = 807, kMinObjectSize = 808, kMotionMeasure = 810,
    // LEDs
    kPureColors = 851, kLedMinSize = 852, kLedMaxSize = 853, kLedFilter = 855, kLedThreshold = 856, kLed = 857,
    kLedVisual = 858, kLedTrack = 859, kLedCG = 860, kLedContour = 861, kLedFill = 862,
    kLedConnButtons = 863, kLedConnName = 864, kLedConnColor = 865, kLedConnFirst = 866, kLedConnSecond = 867,
    // markers
    kDefaultColors = 901, kMarkerFilter = 905, kMarker = 906, kMarkerVisual = 907, kMarkerTrack = 908,
    kMarkerCG = 909, kMarkerContour = 910, kMarkerFill = 911, kMarkerThreshold = 912, kAdjustHsv = 914,
    kMarkerHue = 915, kMarkerSat = 916, kMarkerVal = 917, kMarkerHTol = 918, kMarkerSTol = 919, kMarkerVTol = 920,
    kMarkerIntersects = 921, kMarkerSize = 922, kMarkerMinSize = 923, kMarkerMaxSize = 924,
    kMarkerConnButtons = 925, kMarkerConnName = 926, kMarkerConnColor = 927, kMarkerConnFirst = 928,
    kMarkerConnSecond = 929,
    // visualisation
    kTrack = 1001, kConnectPointsColor = 1002, kConnectPoints = 1003, kShowPoints = 1004, kTrackPortion = 1005,
    kPointsToShow = 1006, kZoneColor = 1007, kShowConnections = 1010, kTrackingWindow = 1011, kCGColor = 1012,
    kCG = 1013, kAvCG = 1014, kAvCGLed = 1015, kAvCGMarker = 1016, kCGShape = 1017, kCGSize = 1018,
    kContourColor = 1020, kContourPlain = 1021, kFillColor = 1022, kFillPlain = 1023, kFillAll = 1024,
};
constexpr int kLeds = 3;
constexpr int kMarkers = 12;
// The category of marker i's items.
constexpr uint32_t MarkerGroup(int i) { return i < 5 ? kMarkerColors : kMoreMarkerColors; }
} // namespace tracker_item

// The tracker property window of one source: one property grid holding the categories of every
// tracking mode (object contour, LEDs, colour markers, visualisation), of which only those of the
// current mode are shown. Every edit is written into the source's engine under its lock, so the
// frame after it is tracked with the new value, and the changed block of the current overlay's
// settings file is rewritten. The window never holds two engine locks at once, and never shows a
// dialog while it holds one. User-interface thread only.
class CPropWndTracker : public QWidget {
public:
    CPropWndTracker(MainFrameCore& core, int source, QWidget* parent = nullptr);
    ~CPropWndTracker() override;

    // Builds every category once (camera sources held meanwhile), then lays the grid out for the
    // current tracking mode.
    void Build();
    bool IsBuilt() const { return built_; }
    int Source() const { return source_; }

    void UpdateForTrackingMode(int mode);
    // Reloads every item from the engine, then locks or unlocks them as the recording, settings
    // lock and experiment state require.
    void UpdateItemStates();
    void LockItems();
    void UnlockItems();
    void LockObjectSelection();
    void UnlockObjectSelection();
    void LockTrackerSettings();
    // Locks the rows when the source starts recording or the sources are armed, and unlocks them
    // (the fill-all-contours flag back from its saved copy) once that is over.
    void FollowRecordingState();
    // The rows of every connection of the engine's LED and marker lists, made again (after the
    // lists were loaded or replaced).
    void AddConnectionItems();
    void RemoveConnectionItems();
    void UpdateMarkerIntersectionItems();
    void Redraw();

    PropertyGrid& Grid() const { return *grid_; }
    PropertyGridItem* Item(uint32_t group, uint32_t code, int index = 0) const;
    int SelectedLedConnection() const { return selectedLedConnection_; }
    int SelectedMarkerConnection() const { return selectedMarkerConnection_; }

    // A grid change, whoever made it.
    void OnItemValueChanged(PropertyGridItem* item);
    void OnSelectionChanged(PropertyGridItem* item);

private:
    // building
    void AddTrackerCategories();
    void AddObjectContourCategory();
    void AddLedCategories();
    void AddMarkerCategories();
    void AddMarkerItems(int i, PropertyGridItem* category);
    void AddLedConnectionCategory();
    void AddMarkerConnectionCategory();
    void AddVisualizationCategory();
    // The rows of connection k of the LED (marker false) or marker list.
    void AddConnectionRows(bool marker, int k);
    // The category's rows made again from the engine's list (after a removal or a load).
    void RebuildConnectionRows(bool marker);
    void AddConnection(bool marker);
    void RemoveSelectedConnection(bool marker);
    void OnConnectionItemChanged(bool marker, PropertyGridItem* item);
    void UpdateConnectionItems(bool marker);

    // layouts
    void ShowNoModeLayout();
    void ShowObjectContourLayout();
    void ShowLedLayout();
    void ShowMarkerLayout(bool extended);
    void ShowVisualizationLayout(int mode);

    // handlers by group
    void OnObjectContourItemChanged(PropertyGridItem* item);
    void OnLedPropertyItemChanged(PropertyGridItem* item);
    void OnLedColorItemChanged(PropertyGridItem* item);
    void OnLedConnectionItemChanged(PropertyGridItem* item);
    void OnMarkerPropertyItemChanged(PropertyGridItem* item);
    void OnMarkerItemChanged(PropertyGridItem* item);
    void OnMarkerConnectionItemChanged(PropertyGridItem* item);
    void OnVisualizationItemChanged(PropertyGridItem* item);

    void OnLedTargetItemChanged(PropertyGridItem* item, int i);
    void OnMarkerTargetItemChanged(PropertyGridItem* item, int i);
    // The tracked flag of LED / marker i copied to the other sources that may lose it; false when
    // some source kept it (named in the message then).
    void CopyTrackedFlagToOtherSources(bool marker, int i, bool flag);
    void RewriteIfAllTrackingSourcesAgree(bool marker, int i, uint16_t block);
    void ShowBackgroundImage();
    bool PickTargetColorFromVideo(PropertyGridItem* item);
    bool ChooseColor(PropertyGridItem* item, const std::function<void(SourceEngine&, uint8_t, uint8_t, uint8_t)>& set);

    // refresh
    void UpdateObjectContourItems();
    void UpdateContourTreatmentItems();
    void UpdateLedItems();
    void UpdateMarkerItems();
    void UpdateMarkerItem(int i);
    void UpdateMarkerHsvItems(int i);
    void UpdateMarkerSendButtons();
    void UpdateAllMarkerSendButtons();
    void UpdateLedConnectionItems();
    void UpdateMarkerConnectionItems();
    void UpdateVisualizationItems();
    void UpdateSendButtons();
    bool SendButtonsShown() const;

    // helpers
    SourceEngine* Engine() const;
    void TintRows(PropertyGridItem* category);
    void WithLock(const std::function<void(SourceEngine&)>& f);
    void RewriteBlock(uint16_t block, int source, int32_t item = -1);
    // The whole overlay file once every tracking source holds as many connections as the first.
    void SaveIfConnectionCountsAgree(bool marker);
    void Show(uint32_t group, uint32_t code, bool shown, int index = 0);
    void Enable(uint32_t group, uint32_t code, bool on, int index = 0);
    void SetCheck(uint32_t group, uint32_t code, bool on, int index = 0);
    void SetSlider(uint32_t group, uint32_t code, float v, int index = 0);
    void SetSwatch(uint32_t group, uint32_t code, uint8_t r, uint8_t g, uint8_t b, int index = 0);
    void SetEnumItem(uint32_t group, uint32_t code, int value, int index = 0);
    bool VideoViewOpen(int source) const;

    MainFrameCore& core_;
    int source_;
    PropertyGrid* grid_ = nullptr;
    bool built_ = false;
    int selectedMarkerConnection_ = -1;
    int selectedLedConnection_ = -1;
    // Above zero while the window sets rows itself: their notifications are not user edits.
    int filling_ = 0;
    // The rows were locked by FollowRecordingState and wait for the recording to end.
    bool lockedForRecording_ = false;
};

// The tracker window of a source while its pane exists; null otherwise.
CPropWndTracker* TrackerPropertyWindow(int source);
bool IsTrackerWndOpen(int source);
// Every open tracker window follows its source's recording state.
void FollowRecordingStates();

} // namespace kst
