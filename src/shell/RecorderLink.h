#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EngineInterfaces.h"
#include "recording/RecorderWorker.h"
#include "recording/UyvyConversion.h"

namespace kst {

// The engine's recorder over the recording subsystem's RecorderWorker. The two sides name the
// same state machine differently:
//   start flag        <-> synchronous stop (a recording started by the engine stops on stop-due)
//   started-from-file <-> armed            (start at this frame = counters cleared, then Arm)
//   stop-due          <-> stop confirmed
//   hold              <-> wait for resume
//   resume            <-> resume confirmed
// and a paused recording writes no frames (pause gates writing). The frame the engine draws into
// (RecordFrame) is the worker's 4-byte frame; QueueFrame has it converted into the ring slot.
class RecorderLink final : public EngineRecorder {
public:
    RecorderLink(int sourceIndex, int width, int height);

    RecorderWorker& Worker() { return worker_; }
    const RecorderWorker& Worker() const { return worker_; }
    // The file's rate: encoder rate, nominal rate and the rate the drop count assumes.
    void SetFileRate(double framesPerSecond);
    // Frames queued for writing since the last start (the worker's own counter restarts at a stop).
    int QueuedFrames() const { return queued_.load(); }

    bool IsStartFlag() const override { return startFlag_; }
    bool IsStartedFromFile() const override { return worker_.IsArmed(); }
    void ClearStartedFromFile() override { worker_.Disarm(); }
    bool IsRecording() const override { return worker_.IsRecording(); }
    bool IsPaused() const override { return worker_.IsPaused(); }
    bool IsHold() const override { return worker_.IsWaitingForResume(); }
    void SetHold(bool on) override { worker_.SetWaitForResume(on); }
    void SetResume(bool on) override { worker_.SetResumeConfirmed(on); }
    void SetStopDue() override { worker_.SetStopConfirmed(true); }
    bool IsRunFlag() const override { return runFlag_; }
    bool AreFilesOpen() const override { return worker_.AreFilesOpen(); }

    bool StartAtThisFrame() override;
    bool UpdateRecordingState() override;
    void HandleStop() override;
    void SetFrameTime(double time, uint32_t frameNumber) override;
    double FrameTime() const override { return worker_.GetTimestamp(); }
    // QueueFrame takes the worker's own lock; nothing else of the hand-off needs one.
    void LockFrame() override {}
    void UnlockFrame() override {}
    void QueueFrame() override;
    // Only while a recording is set up: otherwise there is nothing to hand the frame to. The
    // worker's 4-byte frame (RecorderWorker::SourceFrame): it exists only while recording is
    // started, made by the frame step's first recorded or queued frame and released by its first
    // frame after the start flag is cleared, so idle sources carry no copy.
    uint8_t* RecordFrame() override;
    uint8_t* RecordFrameToFill() override;
    void MarkWordsReady() override { wordsReady_ = true; }
    void WriteBinaryDataRecord() override { worker_.WriteBinaryDataRecord(); }

    void Start() override;
    void SetStartFlag() override;
    void ClearFrameCounters() override { worker_.ResetCounters(); }
    void Pause() override { worker_.Pause(); }
    void ResetFileNames() override;
    void ClearRunFlag() override { runFlag_ = false; }
    int OpenFilesResult() const override { return openResult_; }
    void SetFrameSize(int width, int height) override;
    void SetSourceKind(int kind) override { kind_ = kind; }
    void SetRole(int role) override { worker_.SetRole(role); }
    bool TakeDiscardedRemote(int command) override;
    bool IsSideFileOpen() const override;
    bool AllocateSettings(uint64_t bytes) override;
    uint8_t* SettingsBuffer() override;

    double MeasuredFrameRate() const override { return worker_.GetMeasuredFrameRate(); }
    double MeasuredFrameRate2() const override { return worker_.GetCameraFrameRate(); }
    int NominalFrameRate() const override { return nominalRate_; }
    int DroppedFrameCount() const override { return worker_.GetDroppedFrames(); }
    int QueueMax() const override { return worker_.GetPeakQueueDepth(); }
    int QueueMaxAtStop() const override { return queueMaxAtStop_; }
    std::string TempAviFileName() const override { return tempVideoName_; }
    std::string AviFileName() const override { return finalVideoName_; }
    std::string TempDataFileName() const override { return tempDataName_; }
    std::string DataFileName() const override { return finalDataName_; }
    std::string RecordingFolder() const override { return worker_.GetRecordingFolder(); }
    void SetRecordingFolder(const std::string& folder) override { worker_.SetRecordingFolder(folder); }
    void SetFileNames(const std::string& videoPath, const std::string& videoName, const std::string& dataPath,
                      const std::string& dataName) override;
    void SetSecondFileNames(const std::string& videoPath, const std::string& videoName, const std::string& dataPath,
                            const std::string& dataName) override;
    uint64_t RecordedCount() const override { return static_cast<uint64_t>(worker_.GetFramesWritten()); }
    uint64_t AviBytesWritten() const override;
    bool IsVideoWriterOpen() const override { return worker_.IsWriterOpen(); }
    bool IsBinarySideFileOpen() const override;
    double RecordedTime() const override { return worker_.GetRecordedDuration(); }
    void SetPaused(bool on) override;
    void ClearPendingRequests() override;
    void SetBitRate(int bitsPerSecond) override { worker_.SetBitRate(bitsPerSecond); }
    void SetRecordingFrameRate(int rate, int frameDivisor) override;
    void SetOutputs(bool avi, bool dataFile) override;
    void SetDataOutputKind(int kind) override { worker_.SetOutputKind(kind); }
    void SetDataChannels(int trackingCode, int objectCount, bool motion,
                         const std::array<bool, 12>& objectFlags) override;
    void SetStatusWindow(uint64_t window) override { worker_.SetStatusReceiver(window); }
    void Discard(int dataOutputKind) override;
    void StopNow() override;
    void Resume() override { worker_.Resume(); }
    uint64_t RemainingBytes() const override { return worker_.GetRemainingBytes(); }
    void UpdateRemainingBytes() override { worker_.UpdateRemainingBytes(); }
    double EstimateRemainingSeconds() override { return worker_.EstimateRemainingSeconds(); }
    std::string VideoFilePath() const override { return worker_.GetVideoFilePath(); }
    std::string DataFilePath() const override { return worker_.GetDataFilePath(); }
    bool WritesThisFrame() const override { return worker_.IsWriteThisFrame(); }
    void PushWord(uint16_t word) override { worker_.PushWord(word); }
    void PushValue(float value) override { worker_.PushValue(value); }
    void WriteTextLine(bool tenBits) override;
    bool SetFrameDataLayout(std::vector<uint8_t> description, size_t slotBytes) override;

    uint8_t* CurrentFrameData() override { return worker_.CurrentFrameData(); }
    size_t FrameDataSize() const override { return frameDataSize_; }
    // Back to idle after a recording: the start flag and synchronous stop cleared.
    void ClearStartFlag();

private:
    uint8_t* Frame(bool fill);

    RecorderWorker worker_;
    int width_ = 0, height_ = 0;
    bool startFlag_ = false;
    bool runFlag_ = false;
    bool wordsReady_ = false;
    int openResult_ = -1;
    int kind_ = -1;
    int nominalRate_ = 30;
    size_t frameDataSize_ = 0;
    int queueMaxAtStop_ = 0;
    bool wasRecording_ = false;
    std::string tempVideoName_ = "filename", finalVideoName_ = "filename";
    std::string tempDataName_ = "filename", finalDataName_ = "filename";
    std::atomic<int> queued_{0};
};

// Makes a RecorderLink for every source; the links tell their status to receiver (0: nobody).
class RecorderLinkFactory final : public EngineRecorderFactory {
public:
    explicit RecorderLinkFactory(platform::ReceiverId receiver = 0) : receiver_(receiver) {}
    std::unique_ptr<EngineRecorder> CreateRecorder(int index, int width, int height, SourceEngine& engine) override;

private:
    platform::ReceiverId receiver_;
};

// The link of an engine, null when its recorder is another kind.
RecorderLink* RecorderLinkOf(SourceEngine& engine);

} // namespace kst
