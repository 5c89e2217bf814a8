#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>

class QLineEdit;

namespace kst {

class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;
class SourceEngine;

// Item and category ids of the Global Config window.
namespace global_item {
enum Id : uint32_t {
    kFile = 750, kFrameRate = 751, kFrameResolution = 752, kRecFolder = 753, kFileFrameRate = 754,
    kFileFrameResolution = 755, kRecordingRate = 758,
    kCompression = 760, kMpegQuality = 763,
    kLayers = 764, kScenes = 765, kTrajectory = 766, kObjects = 767,
    kExperiment = 768, kSpeedInterval = 769, kAnimals = 770,
    kEvents = 771, kComputeWhenArmed = 772, kInterruptOnLoss = 773, kInterruptDelay = 774,
    kEquipmentCategory = 775, kEquipment = 776, kNetBiosName = 777,
    kCoordinates = 778, kSendWhenArmed = 779,
};
// The camera frame rates of the Frame Rate list; entry k carries the value k + 1.
inline constexpr int kCameraRates[16] = {10, 15, 20, 30, 40, 50, 60, 70, 80, 100, 120, 140, 160, 180, 200, 10000};
// The recording rates of the Recording Rate list; entry k carries the value k + 1.
inline constexpr int kRecordingRates[6] = {30, 15, 10, 5, 2, 1};
inline constexpr int kNetBiosNameLength = 15;
} // namespace global_item

// The Global Config window: one property grid with the settings that hold for the whole program
// (camera frame rate, recording rate and quality, layer transparencies, speed window, animals, the
// global event options, coordinates while armed and the TDT link) and the recording folder.
// Items that do not apply to the video configuration, the tracking mode, the current experiment or
// the equipment are hidden; while recording or with the settings locked they are disabled.
// Every change is written into each engine under its own lock, one engine at a time, and the
// changed block of the current overlay is rewritten. User-interface thread only.
class CPropWndGlobal : public QWidget {
public:
    explicit CPropWndGlobal(MainFrameCore& core, QWidget* parent = nullptr);
    ~CPropWndGlobal() override;

    // Builds the items and, when source slot 0 exists, fills them and lays them out for the
    // current tracking mode; the building flag is set meanwhile.
    void Build();
    void BuildItems();
    void UpdateAllItems();
    void UpdateForTrackingMode(int mode);
    void EnableAllItems();
    void DisableAllItems();
    // Arming, recording and their ends: every item closed while a source records or the settings are
    // locked, open otherwise (what the sessions of the experiment fix stays closed).
    void ApplyItemStates();
    void ClearSelection();
    // The Frame Rate entry of the rate (none for a rate without one), applied to every source.
    void SelectFrameRate(int rate);
    void ApplyCameraFrameRate();
    void ChooseRecordingFolder();

    PropertyGridItem* FindItem(uint32_t id) const;
    PropertyGrid& Grid() const { return *grid_; }
    bool IsBuilding() const { return building_; }

    // A grid change, whoever made it.
    void OnItemValueChanged(PropertyGridItem* item);
    // The in-place edit of the NetBIOS Name changed its text: more than 15 characters beep and are cut.
    void OnNetBiosNameEdited(QLineEdit* edit);

private:
    void AddFileItems();
    void AddCompressionItems();
    void AddLayerItems();
    void AddExperimentItems();
    void AddEventItems();
    void AddCoordinateItems();
    void AddEquipmentItems();

    void RefreshFileItems();
    void RefreshCompressionItems();
    void RefreshExperimentItems();
    void RefreshLayerItems();
    void RefreshEventItems();
    void RefreshCoordinateItems();
    void RefreshEquipmentItems();

    void OnLayerChanged(uint32_t id, float v);
    void OnEquipmentChanged(int choice);
    void OnRecFolderButton();

    // f on every existing slot's engine, under that engine's lock alone.
    void ForEachEngine(const std::function<void(int, SourceEngine&)>& f);
    void StoreBlock(uint16_t block, int32_t a = -1);
    void StoreForActiveSources(uint16_t block);
    void Show(uint32_t id, bool shown);
    void Enable(uint32_t id, bool on);
    void SetText(uint32_t id, const QString& text);
    void SetEnumValue(uint32_t id, int value);
    void SetSliderValue(uint32_t id, float v);
    void SetCheckValue(uint32_t id, bool on);
    bool Checked(uint32_t id) const;
    void Redraw();

    MainFrameCore& core_;
    PropertyGrid* grid_ = nullptr;
    bool building_ = false;
    bool built_ = false;
    // Above zero while the window sets rows itself: their notifications are not user edits.
    int filling_ = 0;
};

// The Global Config window while its pane exists; null otherwise.
CPropWndGlobal* GlobalPropertyWindow();

} // namespace kst
