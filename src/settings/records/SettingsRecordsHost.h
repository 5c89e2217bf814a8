#pragma once

namespace kst {

class CMrkConnect;
class KST_Arena;
class SourceEngine;
class SourceEventSet;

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
    // The connection list of the 3D triangulation object (older 3D connection records 1046, 1051);
    // null when that object does not exist.
    virtual CMrkConnect* Get3DConnectionList() = 0;
    // The source's engine (tracker, calibration, display and recording settings); null when the
    // source has none.
    virtual SourceEngine* GetEngine(int source) = 0;
};

} // namespace kst
