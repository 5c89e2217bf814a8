#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiments/AnalysisElements.h"
#include "experiments/ExperimentListAccess.h"
#include "experiments/ExperimentLiveSources.h"
#include "experiments/ExperimentModel.h"
#include "experiments/SessionDataFiles.h"
#include "platform/PostedMessages.h"
#include "platform/RecursiveLock.h"
#include "platform/Thread.h"

namespace kst {

// Kinds of overlay update jobs: what each session's data file of the current overlay receives after
// an edit of the live arena, zones or calibration.
enum class OverlayJobKind : int32_t {
    RewriteScenes = 0,
    AddArenaShape = 1,
    AddZone = 2,
    AddZoneShape = 3,
    DeleteArenaShape = 4,
    DeleteAllArenaShapes = 5,
    DeleteZone = 6,
    DeleteZoneShape = 7,
    DeleteAllZoneShapes = 8,
    RewriteCalibrations = 9,
    UpdateCalibrationHeaders = 10,
};

// Progress of an overlay job, posted to the job's window: wParam 0 after each session (lParam the
// sessions done so far), 1 at the end.
constexpr uint32_t kMsgOverlayJobProgress = platform::kWmUser + 18; // 0x412

// The experiment database in memory: every experiment of the recording folder with its
// descriptors, sessions and overlays, the current experiment, session and overlay, the mode, the
// busy flags, the overlay job and the analysis groups. It owns the files of the database: every
// write goes through it.
//
// Threads: the user-interface thread, and the overlay job thread while a job runs. The job works
// session by session under lock(); the session data operations take lock() too, then a source's
// engine lock (never the other way round). Counters and flags that the job thread writes are atomic.
class KST_ExperimentList final : public ExperimentListAccess {
public:
    static constexpr int kMaxSources = 9;

    // sources: the running sources (null: the program's engines).
    explicit KST_ExperimentList(ExperimentLiveSources* sources = nullptr);
    ~KST_ExperimentList() override;
    KST_ExperimentList(const KST_ExperimentList&) = delete;
    KST_ExperimentList& operator=(const KST_ExperimentList&) = delete;

    ExperimentLiveSources& Sources() { return *sources_; }
    void SetSources(ExperimentLiveSources* sources);
    platform::RecursiveLock& Lock() { return lock_; }

    // ---- root and selection
    // The root folder; '/' is added when missing.
    void SetRecordingFolder(const std::string& folder);
    std::string GetRecordingFolder() const override { return root_; }
    int GetCurExperimentIndex() const override { return curExperiment_; }
    void SetCurExperimentIndex(int i);
    int GetCurSessionIndex() const { return curSession_; }
    void SetCurSessionIndex(int i) { curSession_ = i; }
    int GetCurOverlayIndex() const override { return curOverlay_; }
    void SetCurrentOverlay(int i) override { curOverlay_ = i; }
    const KST_Experiment* CurrentExperiment() const override;
    KST_Experiment* CurrentExperiment();
    KST_Experiment* Experiment(int i);
    const std::vector<std::unique_ptr<KST_Experiment>>& Experiments() const { return experiments_; }
    int FindExperiment(const std::string& name) const;
    bool ExperimentExists(const std::string& name) const { return FindExperiment(name) >= 0; }
    void ClearExperiments();

    int GetMode() const override { return mode_; }
    void SetMode(int m) { mode_ = m; }
    bool IsViewMode() const { return mode_ == 0; }
    bool IsAnalyzeMode() const { return mode_ == 1; }
    bool IsViewOrAnalyzeMode() const { return mode_ == 0 || mode_ == 1; }
    int GetStartModeWithSessions() const { return startModeWithSessions_; }
    void SetStartModeWithSessions(int m) { startModeWithSessions_ = m; }
    bool HasSessions() const override;
    bool HasNoSessions() const;
    int GetCameraCount() const { return cameraCount_; }
    void SetCameraCount(int n);
    const std::array<int32_t, kMaxSources>& CameraSessions() const { return cameraSessions_; }
    bool IsSingleSourceExperiment(int i) const;

    void SetExperimentMarked(int i);
    void ClearExperimentMarked(int i);
    bool IsExperimentMarked(int i) const;
    void ClearAllMarked();

    // Busy flags.
    bool IsApplyingStartMode() const { return applyingStartMode_; }
    void SetApplyingStartMode(bool on) { applyingStartMode_ = on; }
    bool IsLoadingSettings() const override { return loadingSettings_; }
    void SetLoadingSettings(bool on) override { loadingSettings_ = on; }
    bool IsSettingsFlagB() const { return settingsFlagB_; }
    void SetSettingsFlagB(bool on) { settingsFlagB_ = on; }
    bool IsApplyingOverlay() const override { return applyingOverlay_; }
    void SetApplyingOverlay(bool on) { applyingOverlay_ = on; }
    bool IsApplyingOverlayFromDialog() const { return applyingOverlayFromDialog_; }
    void SetApplyingOverlayFromDialog(bool on) { applyingOverlayFromDialog_ = on; }
    bool IsMakingOverlayCurrent() const override { return makingOverlayCurrent_; }
    void SetMakingOverlayCurrent(bool on) { makingOverlayCurrent_ = on; }
    bool IsRefreshingViews() const { return refreshingViews_; }
    void SetRefreshingViews(bool on) { refreshingViews_ = on; }
    bool IsSwitchingTrackingMode() const { return switchingTrackingMode_; }
    void SetSwitchingTrackingMode(bool on) { switchingTrackingMode_ = on; }
    bool IsSaveSuppressed() const { return saveSuppressed_; }
    void SetSaveSuppressed(bool on) { saveSuppressed_ = on; }
    bool IsSavingHeld() const override { return switchingTrackingMode_ || refreshingViews_ || saveSuppressed_; }
    bool IsTakingForeignSettings() const { return takingForeignSettings_; }
    void SetTakingForeignSettings(bool on) { takingForeignSettings_ = on; }

    // ---- folders
    std::string ExperimentFolder(const KST_Experiment& e) const { return root_ + e.name + "/"; }
    // "Overlays/<id>/" of overlay index o of e; empty for an index out of range.
    std::string OverlayFolder(const KST_Experiment& e, int o) const;
    std::string CurrentExperimentFolder() const override;
    std::string CurrentOverlayFolder() const override;
    std::string CurrentOverlaySettingsPath() const override;
    std::string CurrentOverlayName() const override;

    // ---- scanning, loading, appending
    // Rebuilds the list from the experiment folders inside folder, then sorts it by id. The folder
    // becomes the root. A listing that needs the experiments and their session counts only
    // (checkSessionFiles false) asks the file system nothing about each session's data files, so
    // their included flags are not worked out.
    void ScanDatabase(const std::string& folder, bool checkSessionFiles = true);
    // Reads one experiment and appends it; false (nothing appended, a coded log entry) when its
    // experiment file or index is damaged. overlayFilePath may be empty.
    bool LoadExperiment(const std::string& experimentFolder, const std::string& name, const std::string& experimentFile,
                        const std::string& indexFile, const std::string& overlayFile);
    void SortById();
    // Reads the experiment of that name in root (no other folder of the database) and makes it
    // current with its first overlay; null (no experiment current) when root holds none of that name.
    KST_Experiment* OpenExperiment(const std::string& root, const std::string& name);
    void ScanRecordingNumbers(KST_Experiment& e);
    // The recording start: a copy of session joins the current experiment as the last session of
    // source (its id, when -1, is the next session number) and is stored with AppendSession. On
    // failure the copy is taken out again.
    bool RecordSession(int source, const KST_Trial& session) override;
    // Writes the session last added for source: its record at the end of the experiment file, its
    // index entry, both counters, then its data files in every overlay. A failed write leaves both
    // files as they were (and the counter unchanged): false with a coded log entry.
    bool AppendSession(int source);

    // ---- counts, durations, groups, time window
    void CountSessionsPerCamera();
    void CountSessionsPerCameraAndPhotometry();
    void SetTimeWindowFromFirstSession();
    void BuildGroups(int variableIndex);
    void ClearGroups() { groups_.clear(); }
    bool HasGroupResults() const { return !groups_.empty() && !groups_.front().results.empty(); }
    const std::vector<KST_Group>& Groups() const { return groups_; }
    TimeWindow& GetTimeWindow() { return timeWindow_; }

    // ---- the overlay's own files
    bool WriteAnalysisParameters(const std::string& path);
    bool ReadAnalysisParameters(const std::string& path);
    bool WriteExcludedSessions(const std::string& path, int experiment, int overlay);
    bool ReadExcludedSessions(const std::string& path);
    std::vector<int> GetSessionIds() const override;
    void ExcludeSessionFromAnalysis(int position) override;
    // This list's analysis elements (the database's are the program's).
    KST_AnalElemList& GetAnalysisElements() override { return elements_; }
    bool BackgroundSizeMustMatch() const override { return true; }
    // The analysis elements of the first source's arena and sequences.
    void RebuildAnalysisElements();

    // ---- session data files, against the live source the session was recorded from
    bool WriteSessionScene(const std::string& path, KST_Trial& s);
    bool ReadSessionScene(const std::string& path, KST_Trial& s);
    // Applies a parsed scene file to the live arena and zones of the session's source: shape by
    // shape until the first count that does not match (which sets the session's flag A).
    bool ApplySessionScene(const SceneFile& scene, KST_Trial& s) { return ApplyScene(scene, s.source, s); }
    void CheckSessionScene(const std::string& path, KST_Trial& s, bool withZones);
    bool WriteSessionCalibration(const std::string& path, KST_Trial& s);
    bool ReadSessionCalibration(const std::string& path, KST_Trial& s);
    // Replaces the source's arena with the fibres of a photometry head (engine lock held).
    bool ReadPhotometryZones(int source, const PhotometryHead& head);

    // ---- per-overlay session files
    // Session i's scene and calibration of the current overlay; nothing before version 4.1.2.
    void LoadSessionOverlayData(int i);
    // What the main frame reads once session i's video is open: for 4.1.1 the scene of the
    // experiment folder (that version keeps no calibration), from 4.1.2 on as LoadSessionOverlayData.
    void LoadOpenedSessionData(int i);
    bool LoadSessionPhotometryData(int i);
    void OpenSessionData(int i);
    void SaveSessionCalibration(int i);
    SceneCheck CheckSessionScenes(bool withZones) override;
    // Whether the open windows differ from the sources the current experiment uses: a used source
    // lacks its property window or its video view, or an unused one has either open.
    bool ViewsDifferFromCameras(const std::function<bool(int)>& propertyWindowOpen,
                                const std::function<bool(int)>& videoViewOpen) const;

    // ---- overlay update jobs
    int GetPendingJobKind() const { return pendingJobKind_; }
    void SetPendingJob(int kind, int index1 = -1, int index2 = -1);
    // Only for a current experiment of version 4.1.1 or at least 4.1.2.
    void BeginOverlayJob(platform::ReceiverId window);
    // BeginOverlayJob, then the pending job on a thread of its own ("overlay-job"). False when an
    // earlier job still runs or the thread cannot start.
    bool StartOverlayJob(platform::ReceiverId window);
    // Waits for the job thread to end.
    void JoinOverlayJob();
    // The job of pendingJobKind on the calling thread (the job thread's body).
    void RunOverlayJob();
    bool IsJobRunning() const { return jobRunning_.load(std::memory_order_acquire); }
    void ClearJobRunning() { jobRunning_.store(false, std::memory_order_release); }
    int GetJobDone() const { return jobDone_.load(std::memory_order_acquire); }
    int GetJobTotal() const { return jobTotal_.load(std::memory_order_acquire); }

    // ---- session naming
    bool CurrentSessionsHaveVariables() const override;
    int GetNextFileNumber() const override;
    void AdvanceFileNumber() override;

private:
    // The experiment in folder name of the root, when it is one.
    void LoadFolder(const std::string& name);
    bool checkSessionFiles_ = true;
    bool ValidSource(int source) const;
    // Where the sessions' scene files lie: the experiment folder for 4.1.1, the current overlay's
    // folder from 4.1.2 on; empty for older versions or without an overlay folder.
    std::string SessionSceneFolder(const KST_Experiment& e) const;
    void CountSessions(bool photometry);
    // A session's scene file read and parsed; a damaged one sets the session's flag A and is logged.
    enum class SceneRead { kRead, kMissing, kDamaged };
    SceneRead LoadSceneFile(const std::string& path, KST_Trial& s, SceneFile& out);
    // Writes one job's change into one session's file (lock held).
    void RunJobOnSession(OverlayJobKind kind, const std::string& folder, KST_Trial& s);
    bool ApplyScene(const SceneFile& scene, int source, KST_Trial& s);
    void FlagUnusableName(const KST_Experiment& e, KST_Trial& s, const std::string& name);

    ExperimentLiveSources* sources_;
    std::string root_;
    int curExperiment_ = -1;
    int curSession_ = -1;
    int curOverlay_ = -1;
    bool applyingStartMode_ = false;
    bool loadingSettings_ = false;
    bool settingsFlagB_ = false;
    bool applyingOverlay_ = false;
    bool applyingOverlayFromDialog_ = false;
    bool makingOverlayCurrent_ = false;
    bool refreshingViews_ = false;
    bool switchingTrackingMode_ = false;
    bool saveSuppressed_ = false;
    bool takingForeignSettings_ = false;
    int mode_ = 1;
    int startModeWithSessions_ = 1;
    int cameraCount_ = 1;
    std::array<int32_t, kMaxSources> cameraSessions_{1, 0, 0, 0, 0, 0, 0, 0, 0};

    std::vector<std::unique_ptr<KST_Experiment>> experiments_;
    std::vector<KST_Group> groups_;
    KST_AnalElemList elements_;
    TimeWindow timeWindow_;

    std::atomic<int> pendingJobKind_{0};
    std::atomic<int> pendingJobIndex1_{-1};
    std::atomic<int> pendingJobIndex2_{-1};
    std::atomic<uint64_t> jobWindow_{0};
    std::atomic<bool> jobRunning_{false};
    std::atomic<int> jobDone_{0};
    std::atomic<int> jobTotal_{0};
    platform::WorkerThread jobThread_;

    platform::RecursiveLock lock_;
};

// The database of the recording folder, and the second list filled while an overlay or a settings
// basis is picked from another folder.
KST_ExperimentList& ExperimentDb();
KST_ExperimentList& BrowseDb();

} // namespace kst
