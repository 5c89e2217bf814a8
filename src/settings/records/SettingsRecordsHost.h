#pragma once
#include <array>
#include <string>
#include <vector>

namespace kst {

struct CameraSettingsStore;
class FireflyCamera;
struct FireflySettingsStore;
class CMrkConnect;
class KST_Arena;
class KST_Camera;
class SourceEngine;
class SourceEventSet;
class ThreeDCalibration;
class ThreeDReconstruction;
struct StartStopConditions;

namespace platform {
class RecursiveLock;
}

// What the record families read and change of the running sources (the engines of the source
// slots, the analysis element list, the photometry fibres). The main frame installs one that
// reaches the engines; tests use a stand-in that owns plain arenas and event sets.
class SettingsRecordsHost {
public:
    virtual ~SettingsRecordsHost() = default;

    virtual int GetActiveSourceCount() const = 0;
    // Null when the source has no engine or its engine has no arena / event set.
    virtual KST_Arena* GetArena(int source) = 0;
    virtual SourceEventSet* GetEventSet(int source) = 0;
    // The source's engine lock; null when the source has no engine.
    virtual platform::RecursiveLock* GetEngineLock(int source) = 0;
    virtual int GetFrameRate(int source) const = 0;
    virtual int GetFrameWidth(int source) const = 0;
    virtual int GetFrameHeight(int source) const = 0;
    virtual bool IsTrackingSource(int source) const = 0;
    virtual bool IsPhotometryCameraSource(int source) const = 0;
    virtual void AddPhotometryFiber(int source, int zonePosition) = 0;
    // The analysis element list of the experiment (zone elements by zone position).
    virtual bool HasAnalysisZoneElem(int zonePosition) const = 0;
    virtual void AddAnalysisZoneElem(int zonePosition) = 0;
    virtual bool HasAnalysisSeqElem(int sequencePosition) const = 0;
    virtual void AddAnalysisSeqElem(int sequencePosition) = 0;
    // Whether sequences read from a binary overlay join the analysis element list: with cameras,
    // or with files while the experiment list is in a mode other than 0.
    virtual bool OverlaySequencesJoinAnalysis() const = 0;
    // The window lengths (seconds) Tau0..Tau2 of fibre i of a photometry source; its fibres are the
    // zones of its arena.
    virtual double GetFiberTau(int source, int fibre, int k) const = 0;
    virtual void SetFiberTau(int source, int fibre, int k, double seconds) = 0;
    // Whether the program can drive digital output lines (library loaded, device present).
    virtual bool AreDigitalOutputsAvailable() const = 0;
    // Pixels to the source's units: its mean calibration scale when it uses its calibration, else 1.
    virtual double GetCalibrationScale(int source) const = 0;
    // Camera and 3D records: the slot's camera objects and stored camera settings, and the 3D
    // calibration manager and triangulation object; each null when absent. IsCameraOfModel tells
    // whether the source's camera is of the model of a camera record (1007, 1040, 1048, 1094,
    // 1079, 1081).
    virtual KST_Camera* GetCamera(int source) = 0;
    virtual FireflyCamera* GetFireflyCamera(int source) = 0;
    virtual CameraSettingsStore* GetCameraSettingsStore(int source) = 0;
    virtual FireflySettingsStore* GetFireflySettingsStore(int source) = 0;
    virtual bool IsCameraOfModel(int source, int record) const = 0;
    virtual ThreeDCalibration* Get3DCalibration() = 0;
    virtual ThreeDReconstruction* Get3DReconstruction() = 0;
    // LED and colour-marker records (1016, 1018): the global tracking mode of the sources (0 none,
    // 1 body, 2 LEDs, 3 and 4 colour markers), and the 3D triangulation's mapping of a tracked
    // point of a source's camera, which does nothing while the program has no triangulation.
    virtual int GetGlobalTrackingMode() const = 0;
    virtual void Set3DPointMapping(int source, int point, bool active) = 0;
    // The connection list of the 3D triangulation object (older 3D connection records 1046, 1051);
    // null when that object does not exist.
    virtual CMrkConnect* Get3DConnectionList() = 0;
    // Common, file, recording and experiment records (1000, 1004, 1060, 1080, 1085, 5000, 5001).
    // The process-wide file play speed (index 0..5).
    virtual int GetFilePlaySpeed() const = 0;
    virtual void SetFilePlaySpeed(int index) = 0;
    // The camera interface's highest frame rate; 0 or less when it gives none.
    virtual int GetCameraMaxFrameRate() const = 0;
    virtual void StopFilePlayback(int source) = 0;
    // Recreates the source's arena empty and hands it to the source's video view when one is open.
    virtual void CreateEmptyArena(int source) = 0;
    virtual std::string GetDataRootPath() const = 0;
    virtual StartStopConditions& GetStartStopConditions() = 0;
    // A recording's settings apply to a source whatever source recorded them: file sources while
    // the experiment list views sessions as recorded.
    virtual bool IgnoresRecordingSourceIndex() const = 0;
    // The external data sender: its system (-1 none, 0 TDT) and the TDT computer's NetBIOS name.
    virtual bool HasExternalDataSender() const = 0;
    virtual int GetExternalSystem() const = 0;
    virtual void SetExternalSystem(int system) = 0;
    virtual std::string GetTdtNetBiosName() const = 0;
    virtual void SetTdtNetBiosName(const std::string& name) = 0;
    // A settings file named another TDT computer. The sender is not reconnected: data go to the new
    // computer only once the user has confirmed it.
    virtual void TdtDestinationChanged(const std::string& previous, const std::string& name) = 0;
    // A settings file named the TDT computer the sender already has: a closed link may open again.
    virtual void TdtDestinationKept(const std::string& name) = 0;
    // The selected experiment's session ids, ascending; ExcludeSessionFromAnalysis takes a position
    // in that list.
    virtual bool HasSelectedExperiment() const = 0;
    virtual std::vector<int> GetSessionIds() const = 0;
    virtual void ExcludeSessionFromAnalysis(int position) = 0;
    // The analysis element list: per element four flags, two numbers and, for zone and sequence
    // elements, the zone or sequence index and two further flags.
    virtual int GetAnalysisElementCount() const = 0;
    virtual void SetAnalysisElementBasics(int element, bool fourthFlag, int first, int second) = 0;
    virtual void SetAnalysisElementFlags(int element, const std::array<bool, 3>& flags) = 0;
    virtual void SetAnalysisElementTarget(int element, int index, const std::array<bool, 2>& furtherFlags) = 0;
    // The source's engine (tracker, calibration, display and recording settings); null when the
    // source has none.
    virtual SourceEngine* GetEngine(int source) = 0;
};

} // namespace kst
