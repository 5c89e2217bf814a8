#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace kst {

// What the all-sources control asks of and orders to one source (the slot's engine and its
// recorder). The engine implements it; the calls that must run under the engine's lock say so and
// the control takes that lock through LockEngine/UnlockEngine.
class RecordingSourceView {
public:
    virtual ~RecordingSourceView() = default;

    virtual bool HasSource() const = 0; // the slot holds a source (kind is not none)
    virtual int Kind() const = 0;       // -1 none, 0 video file, 1 camera
    virtual bool IsRecording() const = 0; // the recorder writes frames
    virtual bool IsStarted() const = 0;   // the recorder's files are open
    virtual bool IsPaused() const = 0;
    virtual bool IsArmed() const = 0;
    virtual bool IsTrackingReady() const = 0;
    virtual bool IsTrackingSource() const = 0;
    virtual bool IsFileSource() const = 0;
    virtual bool IsRetrackMode() const = 0;
    virtual bool IsRemoteStarted() const = 0;

    virtual double GetRemainingBytes() const = 0;
    virtual void UpdateRemainingBytes() = 0;
    virtual double GetRecordedDuration() const = 0;
    virtual double EstimateRemainingSeconds() = 0;
    virtual double GetBytesWritten() const = 0;
    virtual std::string GetAviPath() const = 0;
    virtual std::string GetAviName() const = 0;
    virtual std::string GetDvtPath() const = 0;
    virtual std::string GetDvtName() const = 0;
    virtual std::string GetRecordFolder() const = 0;

    virtual void LockEngine() = 0;
    virtual void UnlockEngine() = 0;
    virtual void OpenRecorder() = 0;
    virtual void StartRecorder(uint64_t stamp) = 0;
    virtual void StopRecorder(uint64_t stamp) = 0; // engine lock held
    virtual void DiscardRecording() = 0;
    virtual void PauseRecorder(uint64_t stamp) = 0;
    virtual void ResumeRecorder(uint64_t stamp) = 0;
    virtual void SetArmed(bool armed) = 0;
    virtual void RequestRecordingStart() = 0;
    // Sets the tracking mode and restarts the tracker it selects (engine lock held).
    virtual void ApplyTrackingMode(int mode) = 0;
    // Clears the tracking state and the drawing image after a mode change.
    virtual void RefreshAfterModeChange(bool viewOpen) = 0;
};

// The source table and the rest of the program as the control sees them (the main frame).
class SourceControlEnvironment {
public:
    virtual ~SourceControlEnvironment() = default;
    virtual int VideoConfig() const = 0;       // 0 none, 1 cameras, 2 video files
    virtual int ActiveSourceCount() const = 0; // bounds every loop over slots
    virtual bool CameraInUse(int slot) const = 0;
    virtual bool FileInUse(int slot) const = 0;
    virtual int UsedCameraCount() const = 0;
    virtual int UsedFileCount() const = 0;
    // The slot's source, or null when the slot does not exist (or has no engine).
    virtual RecordingSourceView* Source(int slot) = 0;
    virtual bool IsRemoteSetup() const = 0;
    virtual bool AnyVideoFileOpen() const = 0;
    virtual int CurrentExperimentIndex() const = 0; // -1 none
    virtual bool IsExperimentViewMode() const = 0;
    virtual bool RendererExists() const = 0;
    virtual bool IsVideoViewOpen(int slot) const = 0;
    // The camera slot's entry in the sync-output table (under that table's own lock).
    virtual void SetSyncOutputRecording(int slot, bool recording) = 0;
    virtual void RestartPhotometryPlot() = 0;
    // Counter value for the common start, stop, pause and resume stamps.
    virtual uint64_t Now() const = 0;
};

// The one object through which the main frame and the windows ask about all sources at once and
// give orders to all of them; it also keeps the state that belongs to no single source. All calls
// run on the user-interface thread; the flags are atomic because frame threads read them.
class SourceControl {
public:
    static constexpr int kMaxSlots = 9;

    explicit SourceControl(SourceControlEnvironment& env) : env_(env) { Init(); }
    void Init();

    // Queries over sources.
    bool IsAnySourceRecording() const;
    bool AreAllSourcesRecording() const;
    bool AreAllCamerasRecording() const;
    bool IsSourceRecording(int i) const;
    bool IsNoOtherSourceRecording(int i) const;
    bool AreAllCamerasStarted() const;
    bool IsAnyCameraStarted() const;
    bool AreAllSourcesPaused() const;
    bool IsAnySourcePaused() const;
    bool IsRecordingInSetup() const;
    bool IsNoSourceArmed() const;
    bool AreAllSourcesTrackingReady() const;

    // Values for the status bar and the log.
    double GetFreeSpace(int i) const;
    void RefreshFreeSpace();
    double GetRecordingFreeSpace() const;
    double GetRecordedTime() const;
    double GetRemainingTimeEstimate();
    double GetTotalBytesWritten() const;
    std::string GetAviPath(int i) const;
    std::string GetAviName(int i) const;
    std::string GetDvtPath(int i) const;
    std::string GetDvtName(int i) const;
    std::string GetRecordFolder(int i) const;

    // Orders to all sources.
    void OpenAllRecorders();
    void StartAllRecorders();
    void RequestStartAll();
    void StopAllRecorders();
    void DiscardAll();
    void PauseAll();
    void ResumeAll();
    void SetArmedAll(bool armed);
    void ApplyTrackingMode(int mode);

    // Whether the settings of source i may not be edited now.
    bool AreSettingsLocked(int i) const;

    // Flags.
    void SetArmed(bool b) { armed_.store(b); }
    bool IsArmed() const { return armed_.load(); }
    void SetTrackingReady(bool b) { trackingReady_.store(b); }
    bool IsTrackingReady() const { return trackingReady_.load(); }
    void SetClockLost(bool b) { clockLost_.store(b); }
    bool IsClockLost() const { return clockLost_.load(); }
    void SetVideoSignalLost(bool b) { videoLost_.store(b); }
    bool IsVideoSignalLost() const { return videoLost_.load(); }
    int GetClockLossCount() const { return clockLossCount_; }
    void SetClockLossCount(int n) { clockLossCount_ = n; }
    int GetVideoLossCount() const { return videoLossCount_; }
    void SetVideoLossCount(int n) { videoLossCount_ = n; }
    int GetTrackingMode() const { return trackingMode_.load(); }
    bool IsLedMode() const { return GetTrackingMode() == 2; }
    bool IsMarkerMode() const { return GetTrackingMode() == 3 || GetTrackingMode() == 4; }

    uint64_t StartStamp() const { return startStamp_; }
    uint64_t StopStamp() const { return stopStamp_; }
    uint64_t PauseStamp() const { return pauseStamp_; }
    uint64_t ResumeStamp() const { return resumeStamp_; }

private:
    // The used sources of the current configuration (slot i of 0..active-1), or null.
    RecordingSourceView* Used(int i) const;
    RecordingSourceView* WithSource(int i) const;
    int SlotCount() const;

    SourceControlEnvironment& env_;
    uint64_t startStamp_ = 0, stopStamp_ = 0, pauseStamp_ = 0, resumeStamp_ = 0;
    std::atomic<int> trackingMode_{0};
    std::atomic<bool> armed_{false};
    std::atomic<bool> trackingReady_{true};
    std::atomic<bool> clockLost_{false};
    std::atomic<bool> videoLost_{false};
    int clockLossCount_ = 0;
    int videoLossCount_ = 0;
};

} // namespace kst
