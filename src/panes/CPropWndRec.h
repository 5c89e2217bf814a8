#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QContextMenuEvent;

namespace kst {

class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;
class SourceEngine;

// Item ids of the source window (the program's own numbers; categories are rows with ids too).
namespace rec_item {
enum : uint32_t {
    kCameraCategory = 520, kShutter = 521, kGain = 522, kBrightness = 524, kAutoWhiteBalance = 525,
    kBalanceBlue = 526, kBalanceRed = 527, kGamma = 528, kSharpness = 529, kSaturation = 530, kHue = 531,
    kStrobeCategory = 532, kStrobeShutter = 533, kStrobeGain = 534, kStrobeAutoBrightness = 535,
    kStrobeBrightness = 536, kStrobeBalanceRed = 537, kStrobeBalanceBlue = 538,
    kFileCategory = 580, kFileName = 581, kFileBrightness = 583, kFileContrast = 584,
    kDvrCategory = 600, kOutput = 601, kAviFile = 602, kDvtFile = 603, kFileNameGroup = 604,
    kFileNameInVideo = 605, kFileNameLocation = 606, kTimecodeGroup = 607, kTimecodeInVideo = 608,
    kTimecodeLocation = 609, kTimecodeFormat = 610, kFrameNumber = 611, kResultsInImage = 612,
    kSyncCategory = 650, kFramesBetweenPulses = 652,
    kCalibrationCategory = 700, kUseCalibration = 701, kUnits = 702, kType = 703, kBarColor = 704,
    kGlobalFactor = 705, kOneBarReference = 706, kOneBarVideo = 707, kOneBarActual = 708,
    kHorizFactor = 709, kHorizReference = 710, kHorizVideo = 711, kHorizActual = 712,
    kVertFactor = 713, kVertReference = 714, kVertVideo = 715, kVertActual = 716,
};
} // namespace rec_item

// Opening a video file for a new session of the current experiment in source i: refused (with
// its message) without an experiment, outside "Add New Sessions" and for a photometry source of
// an older experiment; otherwise the open dialog, then the file checked against the experiment
// (frame size and rate once it has sessions, else the background image) and closed again when it
// does not fit. Refused: nothing was opened and no dialog ended with a file.
enum class ExperimentFileOpening { Refused, Opened, Closed };
ExperimentFileOpening OpenExperimentVideoFile(MainFrameCore& core, int source);

// The source property window of one video source: one property grid with the source's camera,
// its video file, what the recorder writes and burns into the video, the spatial calibration and
// the sync output. Every edit goes into the source's engine (or camera) under the engine lock, is
// copied to the other tracking sources where the setting is shared, and rewrites its block of the
// current overlay's settings file. The window never holds two engine locks at once and never shows
// a box or a dialog while it holds one. User-interface thread only.
class CPropWndRec : public QWidget {
public:
    CPropWndRec(MainFrameCore& core, int source, QWidget* parent = nullptr);
    ~CPropWndRec() override;

    int Source() const { return source_; }
    PropertyGrid& Grid() const { return *grid_; }
    // The row with that id (categories included); null when the window built none.
    PropertyGridItem* FindItem(uint32_t id) const;

    // Builds the categories of the source's kind (camera of its model, file, DVR, calibration and
    // sync output for a tracking source), then refreshes them.
    void BuildCategories();
    // The categories built are those of the source as it is now.
    bool CategoriesFitSource() const;
    // Everything refreshed from the source, then locked or unlocked as recording and the settings
    // lock require.
    void UpdateItemStates();
    void UpdateForTrackingMode(int mode);
    void DisableAllItems();
    void EnableAllItems();
    void UpdateCameraItems();
    void UpdateShutterRange();
    // The camera items of a strobe-driven (FireFly) camera from the camera, and its shutter item's
    // range and value alone (the frame rate may have changed what the camera allows).
    void UpdateStrobeCameraItems();
    void UpdateStrobeShutterRange();
    void UpdateFileItems();
    void UpdateDvrItems();
    void UpdateSyncItems();
    void UpdateCalibrationItems();
    void ShowFileItems(bool show);
    void DisableCloseButton();
    void ClearSelection();
    void Redraw();

    // A grid change, whoever made it (the grid's one notification).
    void OnItemValueChanged(PropertyGridItem* item);

    // "Copy Settings to All Sources" (33143) and whether it is offered now.
    void OnCopySettingsToAllSources();
    bool CanCopySettingsToAllSources() const;
    // The context menu appears only with more than one source active.
    bool OffersContextMenu() const;

    // The file of a file source (buttons 1 and 2 of "File Name").
    void OpenVideoFile();
    void CloseVideoFile();

    // Calibration bar adjustment with the mouse on the source's video view (the "Adjust" swatch
    // of 707, 711 or 715): which bar, 0 none, 1 the one bar, 2 horizontal, 3 vertical.
    int AdjustedBar() const { return adjustedBar_; }
    // Starts the adjustment of the bar of that "Video (pixel)" item; false when not allowed now.
    bool StartBarAdjustment(uint32_t item);
    // The view's mouse, in frame pixels: press, move, left release; a right release ends it.
    void OnBarMouseDown(int x, int y);
    void OnBarMouseMove(int x, int y);
    void OnBarMouseUp();
    void EndBarAdjustment();

    // The factor texts of the calibration in the source's units, as a units change writes them.
    void ShowFactorsInCm();
    void ShowFactorsInInches();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // building
    void AddCameraItems();
    void AddStrobeCameraItems();
    void AddFileItems();
    void AddDvrItems();
    void AddCalibrationItems();
    void AddSyncOutputItems();
    void ShowCameraItems(bool show);
    void ShowStrobeCameraItems(bool show);

    // handlers
    void OnCameraItemChanged(PropertyGridItem* item);
    void OnStrobeCameraItemChanged(PropertyGridItem* item);
    void OnFileItemChanged(PropertyGridItem* item);
    void OnDvrItemChanged(PropertyGridItem* item);
    void OnSyncIntervalChanged(PropertyGridItem* item);
    void OnUseCalibrationChanged();
    void OnCalibrationUnitsChanged();
    void OnCalibrationTypeChanged(bool store);
    void OnBarColorChanged();
    void OnReferenceLengthChanged(PropertyGridItem* item);
    // A DVR overlay value copied to the other tracking sources; the block rewritten for all once
    // they agree.
    void ShareDvrValue(uint32_t id, const std::function<bool(SourceEngine&)>& get,
                       const std::function<void(SourceEngine&, bool)>& set);
    void ShareDvrFormat();
    void ChooseOverlayColor(uint32_t id);

    // calibration texts
    void ShowFactors(bool cm, const char* cmFormat);
    void ShowBarFactor(int bar);
    void ShowCalibrationType(int type);
    void StoreCalibrationBlock(uint16_t block);
    void RefreshDependentViews();
    bool DragStep(int x, int y);
    // The bars being adjusted drawn over the arena of the source's video view (none: cleared).
    void DrawBarsOnView();

    // helpers
    SourceEngine* Engine() const;
    bool HasCamera() const;
    bool HasStrobeCamera() const;
    // The camera rows of the source's kind of camera, for locking and unlocking.
    std::vector<uint32_t> CameraRowIds() const;
    void WithLock(const std::function<void(SourceEngine&)>& f) const;
    void RewriteBlock(uint16_t block, int source);
    void Show(uint32_t id, bool shown);
    void Enable(uint32_t id, bool on);
    void SetCheck(uint32_t id, bool on);
    void SetSlider(uint32_t id, float v);
    void SetRange(uint32_t id, int32_t lo, int32_t hi, int32_t value);
    // The camera category's caption: the source's name and the camera's serial number.
    void ShowCameraCaption(uint32_t category);
    void SetEnum(uint32_t id, int value);
    void SetText(uint32_t id, const QString& text);
    void SetSwatch(uint32_t id, uint8_t r, uint8_t g, uint8_t b);

    MainFrameCore& core_;
    int source_;
    PropertyGrid* grid_ = nullptr;
    bool cameraBuilt_ = false;
    bool strobeBuilt_ = false;
    bool calibrationBuilt_ = false;
    // Above zero while the window sets rows itself: their notifications are not user edits.
    int filling_ = 0;
    // The bar adjustment: the bar, the drag of end 1, end 2 or the whole bar, the last point and
    // the swatch colour the item had before.
    int adjustedBar_ = 0;
    uint32_t adjustedItem_ = 0;
    bool dragEnd1_ = false, dragEnd2_ = false, dragBar_ = false;
    int lastX_ = 0, lastY_ = 0;
    uint8_t savedSwatch_[3] = {220, 233, 255};
};

// The source window of a source while its pane exists; null otherwise.
CPropWndRec* SourcePropertyWindow(int source);
bool IsRecWndOpen(int source);
// Every open source window refreshed from its source (sources opened, closed or switched).
void RefreshSourceWindows();

// Whether point (px, py) lies within 4 pixels of the segment from a to b (a segment of no length:
// within 4 pixels of its end).
bool IsPointNearSegment(float px, float py, float ax, float ay, float bx, float by);

} // namespace kst
