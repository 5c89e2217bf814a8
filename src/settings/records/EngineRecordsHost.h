#pragma once
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <span>
#include <tuple>
#include <vector>

#include "settings/SettingsEnvironment.h"
#include "settings/records/CameraRecords.h"
#include "settings/SettingsFileOrder.h"
#include "settings/records/SettingsRecordsHost.h"
#include "settings/records/VisualizationRecords.h"

namespace kst {

class CMetr3D;
class DigitalOutputs;
class ExperimentListAccess;
class GlobalEvents;

// What the settings records read and change that no subsystem of the program owns yet: the
// photometry source and its fibres, the photometry visualisation values and the group view
// options. The host owns one; the photometry and 3D code take these over when they exist. (The
// experiment selection, its sessions and analysis elements and the data root are the experiment
// list's.)
struct RecordsHostState {
    // The photometry camera source (-1 none), its fibres (zone positions) and their windows.
    int photometrySource = -1;
    std::vector<int> fibres;
    std::map<std::tuple<int, int, int>, double> fiberTaus;
    // Photometry visualisation values and the group track view options.
    struct Photometry {
        bool heatMaps = true;
        bool autoY = true;
        float minY = -0.01f;
        float maxY = 0.01f;
    };
    std::array<Photometry, 9> photometry{};
    bool groupNameBottom = false;
    bool groupWhiteBackground = false;
    // The stored camera records of each slot, for the records of a model its camera is not of.
    std::array<CameraSettingsStore, 9> cameraStores{};
    std::array<FireflySettingsStore, 9> fireflyStores{};
    // The external data sender (system -1 none, 0 TDT) and the TDT computer's name.
    bool externalSender = false;
    int externalSystem = -1;
    std::string tdtName = "NoName";
    // A TDT computer a settings file named, waiting for the user's confirmation before the sender
    // reconnects to it (empty: none).
    std::string tdtNameToConfirm;
    // A settings file named the TDT computer already chosen (the link is opened again when closed).
    bool tdtNameKept = false;

    // Empties the items a settings load recreates (the fibres).
    void ClearLoadedItems();
};

// The camera record of source i's camera as the settings files carry it: for a `KST_Camera` the
// first model the camera layer reports of Stingray 1007, GuppyPro 1094, Pike 1040 and Pike high
// resolution 1048; for a strobe-driven camera 1079 (FireFly colour) or 1081 (monochrome); 0 for
// none (file sources).
int CameraModelRecordOfSource(int source);

// The records host of the running program: the sources are the process-wide source slots
// (SourceSlots, SourceCount) and their engines; the events are those of each engine's event set,
// registered with the program's GlobalEvents. Runs on the user-interface thread like every
// settings operation.
class EngineRecordsHost : public SettingsRecordsHost {
public:
    explicit EngineRecordsHost(GlobalEvents& global);

    // The experiment list the records read and change (the program's unless another is set).
    void SetExperiments(ExperimentListAccess& experiments) { experiments_ = &experiments; }
    ExperimentListAccess& Experiments() { return *experiments_; }

    RecordsHostState& State() { return state_; }
    const RecordsHostState& State() const { return state_; }
    GlobalEvents& Global() { return global_; }

    // Gives every active source's engine an event set registered with the global events (the
    // engines create none themselves). Called before a load and whenever sources were created.
    void AttachEventSets();
    // Takes the engines' event sets out of the global events again (before the slots go).
    void DetachEventSets();
    // Creates an empty arena for the source's engine (the arenas come from the engine services);
    // false when the source has no engine or no arena could be made.
    bool CreateArena(int source);

    int GetActiveSourceCount() const override;
    KST_Arena* GetArena(int source) override;
    SourceEventSet* GetEventSet(int source) override;
    platform::RecursiveLock* GetEngineLock(int source) override;
    int GetFrameRate(int source) const override;
    int GetFrameWidth(int source) const override;
    int GetFrameHeight(int source) const override;
    bool IsTrackingSource(int source) const override;
    bool IsPhotometryCameraSource(int source) const override;
    void AddPhotometryFiber(int source, int zonePosition) override;
    bool HasAnalysisZoneElem(int zonePosition) const override;
    void AddAnalysisZoneElem(int zonePosition) override;
    bool HasAnalysisSeqElem(int sequencePosition) const override;
    void AddAnalysisSeqElem(int sequencePosition) override;
    bool OverlaySequencesJoinAnalysis() const override;
    double GetFiberTau(int source, int fibre, int k) const override;
    void SetFiberTau(int source, int fibre, int k, double seconds) override;
    bool AreDigitalOutputsAvailable() const override;
    double GetCalibrationScale(int source) const override;
    // The live cameras of the camera sources (`KST_Camera` or a strobe-driven FireFly); the model
    // query answers by the camera record of the source's camera.
    KST_Camera* GetCamera(int source) override;
    FireflyCamera* GetFireflyCamera(int source) override;
    CameraSettingsStore* GetCameraSettingsStore(int source) override;
    FireflySettingsStore* GetFireflySettingsStore(int source) override;
    bool IsCameraOfModel(int source, int record) const override;
    // The process-wide 3D calibration manager and triangulation object (not owned; null until the
    // main frame installs them).
    void Set3DObjects(ThreeDCalibration* calibration, CMetr3D* triangulation);
    ThreeDCalibration* Get3DCalibration() override { return calibration3D_; }
    ThreeDReconstruction* Get3DReconstruction() override;
    // The first active source's tracking mode (every source runs the one the all-sources control set).
    int GetGlobalTrackingMode() const override;
    void Set3DPointMapping(int source, int point, bool active) override;
    CMrkConnect* Get3DConnectionList() override;
    int GetFilePlaySpeed() const override;
    void SetFilePlaySpeed(int index) override;
    // The camera layer's highest rate (0 without cameras: nothing is lowered).
    int GetCameraMaxFrameRate() const override;
    void StopFilePlayback(int source) override;
    void CreateEmptyArena(int source) override { CreateArena(source); }
    std::string GetDataRootPath() const override;
    StartStopConditions& GetStartStopConditions() override;
    bool IgnoresRecordingSourceIndex() const override;
    bool HasExternalDataSender() const override { return state_.externalSender; }
    int GetExternalSystem() const override { return state_.externalSystem; }
    void SetExternalSystem(int system) override { state_.externalSystem = system; }
    std::string GetTdtNetBiosName() const override { return state_.tdtName; }
    void SetTdtNetBiosName(const std::string& name) override { state_.tdtName = name; }
    // Kept for the user's confirmation: the sender reconnects only after it.
    void TdtDestinationChanged(const std::string& previous, const std::string& name) override;
    void TdtDestinationKept(const std::string& name) override;
    bool HasSelectedExperiment() const override;
    std::vector<int> GetSessionIds() const override;
    void ExcludeSessionFromAnalysis(int position) override;
    int GetAnalysisElementCount() const override;
    void SetAnalysisElementBasics(int element, bool fourthFlag, int first, int second) override;
    void SetAnalysisElementFlags(int element, const std::array<bool, 3>& flags) override;
    void SetAnalysisElementTarget(int element, int index, const std::array<bool, 2>& furtherFlags) override;
    SourceEngine* GetEngine(int source) override;

private:
    const SourceEngine* EngineAt(int source) const;

    GlobalEvents& global_;
    ExperimentListAccess* experiments_;
    RecordsHostState state_;
    // The records' view of each source's strobe-driven camera, made when asked for.
    std::array<std::optional<StrobeFireflyCamera>, 9> strobeViews_;
    ThreeDCalibration* calibration3D_ = nullptr;
    CMetr3D* triangulation3D_ = nullptr;
};

// The visualisation records' access to the engines: each source's visualisation record and body
// colours through its engine, the photometry values and group options through the host's state.
class EngineVisualizationAccess : public VisualizationAccess {
public:
    explicit EngineVisualizationAccess(EngineRecordsHost& host) : host_(host) {}

    int GetActiveSourceCount() const override;
    bool Get(int source, VisualizationSettings& out) const override;
    void Set(int source, const VisualizationSettings& v) override;
    float GetContourTransparency() const override;
    float GetTrackTransparency() const override;
    void SetTransparencies(float contour, float track) override;
    bool GetGroupNameBottom() const override;
    bool GetGroupWhiteBackground() const override;
    void SetGroupViewOptions(bool nameBottom, bool whiteBackground) override;
    bool LoadBackground(int source, int width, int height, std::span<const uint8_t> pixels) override;
    void SetBackgroundPresent(int source, bool present) override;

private:
    EngineRecordsHost& host_;
};

// What the readers and checks read of the running configuration, from the source slots.
class EngineSettingsEnvironment : public SettingsEnvironment {
public:
    explicit EngineSettingsEnvironment(const EngineRecordsHost& host) : host_(host) {}

    int GetActiveSourceCount() const override;
    int GetFrameWidth(int source) const override;
    int GetFrameHeight(int source) const override;
    int GetFrameRate(int source) const override;
    bool GetMotionMeasure(int source) const override;
    bool IsLEDActive(int source, int led) const override;
    bool IsMarkerActive(int source, int marker) const override;
    // The first source's tracking mode (every source runs the same one).
    int GetTrackingMode() const override;
    int GetMonochromeCameraCount() const override;
    int GetVideoConfiguration() const override;
    bool IsApplyingOverlay() const override { return applyingOverlay; }

    bool applyingOverlay = false;

private:
    const EngineRecordsHost& host_;
};

// The whole-file order's questions, answered from the engines and the host.
class EngineSettingsLayout : public SettingsLayoutQuery {
public:
    explicit EngineSettingsLayout(EngineRecordsHost& host) : host_(host) {}

    int GetActiveSourceCount() const override;
    // Camera blocks belong to the camera records; a video-file source has none.
    int GetCameraRecord(int source) const override;
    bool IsTrackingSource(int source) const override;
    bool IsPhotometrySource(int source) const override;
    int GetLEDConnectionCount(int source) const override;
    int GetMarkerConnectionCount(int source) const override;
    bool HasArena(int source) const override;
    int GetZoneCount(int source) const override;
    int GetShapeCount(int source, int zone) const override;
    int GetShapeRecord(int source, int zone, int shape) const override;
    int GetZoneRecord(int source, int zone) const override;
    int GetFibreCount(int source) const override;
    int GetZoneSequenceCount(int source) const override;
    int GetSequenceStepCount(int source, int sequence) const override;
    int GetEventCount(int source) const override;
    int GetSourceCombinationCount(int source) const override;
    int GetGlobalCombinationCount() const override;
    int GetInputEventCount() const override;
    int Get3DConnectionCount() const override;
    bool HasExternalDataSender() const override { return host_.HasExternalDataSender(); }

private:
    EngineRecordsHost& host_;
};

} // namespace kst
