#pragma once
#include <array>
#include <functional>
#include <memory>

#include "recording/SourceControl.h"

namespace kst {

class ExperimentListAccess;
class SourceEngine;

// One source slot's engine and recorder as the all-sources recording control sees them. Calls
// that the control makes with the engine lock held take it again (the lock is recursive).
class EngineSourceView final : public RecordingSourceView {
public:
    // armedChanged: told, under the engine lock, each time the source is armed or disarmed.
    explicit EngineSourceView(int slot, std::function<void(int slot, bool armed)> armedChanged = {})
        : slot_(slot), armedChanged_(std::move(armedChanged))
    {
    }

    bool HasSource() const override;
    int Kind() const override;
    bool IsRecording() const override;
    bool IsStarted() const override;
    bool IsPaused() const override;
    bool IsArmed() const override;
    bool IsTrackingReady() const override;
    bool IsTrackingSource() const override;
    bool IsFileSource() const override;
    bool IsRetrackMode() const override;
    // The acquisition system started this source's recording and has not stopped it.
    bool IsRemoteStarted() const override;

    double GetRemainingBytes() const override;
    void UpdateRemainingBytes() override;
    double GetRecordedDuration() const override;
    double EstimateRemainingSeconds() override;
    double GetBytesWritten() const override;
    std::string GetAviPath() const override;
    std::string GetAviName() const override;
    std::string GetDvtPath() const override;
    std::string GetDvtName() const override;
    std::string GetRecordFolder() const override;

    void LockEngine() override;
    void UnlockEngine() override;
    // Opens the recorder's files (the names must be set).
    void OpenRecorder() override;
    // Sets the start flag and opens the files; a file source starts at the next frame it plays.
    void StartRecorder(uint64_t stamp) override;
    // Stops at once: the recording ends, the side file closes and the writer closes the video.
    void StopRecorder(uint64_t stamp) override;
    void DiscardRecording() override;
    // Opens the files of a new recording without starting it (the names must be set).
    void ReopenRecorder();
    // Starts the recording whose files ReopenRecorder opened, on the given stamp, at the next frame.
    void StartOpenedRecorder(uint64_t stamp);
    void PauseRecorder(uint64_t stamp) override;
    void ResumeRecorder(uint64_t stamp) override;
    void SetArmed(bool armed) override;
    void RequestRecordingStart() override;
    void ApplyTrackingMode(int mode) override;
    void RefreshAfterModeChange(bool viewOpen) override;

private:
    SourceEngine* Engine() const;
    static void BeginAtNextFrame(SourceEngine& e);
    static void RaiseBoardRequest();
    int slot_;
    std::function<void(int, bool)> armedChanged_;
};

// The process-wide source table as the recording control sees it: file or camera configuration,
// the DVR's set-up; the current experiment and its mode from the experiment list; the renderer and
// the video views as the main frame answers for them.
class EngineSourceEnvironment final : public SourceControlEnvironment {
public:
    struct Display {
        std::function<bool()> rendererExists;        // null: no renderer
        std::function<bool(int)> videoViewOpen;      // null: no view is open
        std::function<bool()> remoteSetup;           // null: the standalone set-up
        std::function<void()> restartPhotometryPlot; // null: no photometry graph to restart
        // A source was armed or disarmed (called under its engine lock); null: nobody listens.
        std::function<void(int, bool)> armedChanged;
    };
    // experiments: the program's experiment list unless another is given.
    explicit EngineSourceEnvironment(const ExperimentListAccess* experiments = nullptr, Display display = {});

    int VideoConfig() const override;
    int ActiveSourceCount() const override;
    bool CameraInUse(int slot) const override;
    bool FileInUse(int slot) const override;
    int UsedCameraCount() const override;
    int UsedFileCount() const override;
    RecordingSourceView* Source(int slot) override;
    EngineSourceView* View(int slot);
    bool IsRemoteSetup() const override { return display_.remoteSetup && display_.remoteSetup(); }
    bool AnyVideoFileOpen() const override;
    int CurrentExperimentIndex() const override;
    // Sessions of the current experiment are viewed as recorded.
    bool IsExperimentViewMode() const override;
    bool RendererExists() const override { return display_.rendererExists && display_.rendererExists(); }
    bool IsVideoViewOpen(int slot) const override { return display_.videoViewOpen && display_.videoViewOpen(slot); }
    // The source's entry of the sync-output table: recording with pulse value 0, or idle with 9.
    void SetSyncOutputRecording(int slot, bool recording) override;
    void RestartPhotometryPlot() override
    {
        if (display_.restartPhotometryPlot) display_.restartPhotometryPlot();
    }
    uint64_t Now() const override;

private:
    const ExperimentListAccess& experiments_;
    Display display_;
    std::array<std::unique_ptr<EngineSourceView>, SourceControl::kMaxSlots> views_;
};

} // namespace kst
