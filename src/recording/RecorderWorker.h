#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/PostedMessages.h"
#include "platform/RecursiveLock.h"
#include "platform/Thread.h"
#include "recording/DiskSpace.h"
#include "recording/RecorderFrameRing.h"
#include "recording/SideFileWriter.h"

namespace kst {

// Status codes of the recorder's message WM_USER+1 (wParam; lParam is the source index).
enum RecorderStatus : int {
    kRecorderByteBudgetReached = -1, // the 4,000,000,000-byte budget of a FAT-like volume is used up
    kRecorderStopped = 0,            // recording stopped, files closed
    kRecorderStarted = 1,            // first frame written
    kRecorderDiskFull = 2,           // free space fell to the reserve, or the disk reported itself full
    kRecorderVolumeUnreadable = 3,
    kRecorderNoFileName = 4,
    kRecorderNoSpaceAtStart = 5,
    kRecorderWriteFailed = 6,        // a write to the video or side file failed: that source stops
};
constexpr uint32_t kRecorderStatusMessage = platform::kWmUser + 1;

// Binary side-file header descriptor, filled by the engine when a recording with output kind 5 or 6
// starts.
struct RecorderBinaryHeader {
    int32_t trackingCode = 0; // 0 none, 3 object contour, 1 LEDs, 2 colour markers
    int32_t objectCount = 0;
    uint8_t motionFlag = 0;
    std::array<uint8_t, 12> objectFlags{};
};

// One per source. Turns the frames of the engine's frame step into a recording: the video frame and
// its per-frame data go through the 80-slot ring to the writer thread ("recorder-N"), which encodes
// them into the AVI file (a frame drawn in 4-byte pixels is converted to the ring's UYVY there
// too); each frame's tracking values go, on the frame thread, into the side file.
//
// Threads: the per-frame calls and the control calls come from the frame thread or the UI thread
// under the engine's lock; the writer thread takes only the worker's lock. The frame thread never
// waits for the writer: a frame for which no slot is free is dropped from both files and counted.
// Destruction stops the writer thread (quit command, join) before anything it uses is freed.
//
// What a recording leaves when it ends badly: a write failure or a full disk stops that source
// (status 2 or 6) and the AVI file is still finished with its headers and indexes; the side file
// is written in whole lines/records at least twice a second, so a kill loses at most the last
// second of it and never leaves a cut line. The 80 frame slots exist only while a recording's
// files are open.
class RecorderWorker {
public:
    static constexpr uint64_t kReserveBytes = 10737418240ull; // 10 GiB
    static constexpr uint64_t kFatBudgetBytes = 4000000000ull;
    static constexpr int kMaxValues = 24;
    static constexpr int kFreeSpaceCountdown = 100;
    static constexpr double kSideFileFlushSeconds = 0.5;
    // The output kind of a recording whose data path another writer fills: no side file.
    static constexpr int kNoSideFileKind = -1;

    RecorderWorker(int sourceIndex, int width, int height);
    ~RecorderWorker();
    RecorderWorker(const RecorderWorker&) = delete;
    RecorderWorker& operator=(const RecorderWorker&) = delete;

    // ---- settings (engine lock held, no recording running)
    bool SetFrameSize(int width, int height);
    void SetNominalFrameRate(int fps, int periodMicroseconds);
    void SetRingFrameRate(float fps) { ring_.Params().frameRate = fps; }
    void SetDropFrameRate(int fps) { dropFrameRate_ = fps; }
    void SetFrameDivisor(int n) { frameDivisor_ = n; }
    int GetFrameDivisor() const { return frameDivisor_; }
    void SetBitRate(int64_t bps) { ring_.Params().bitRate = bps; }
    void SetOutputKind(int kind) { outputKind_ = kind; }
    int GetOutputKind() const { return outputKind_; }
    void SetRole(int role) { role_ = role; }
    int GetRole() const { return role_; }
    // Null-path semantics: an empty path clears that path and leaves its display name.
    void SetVideoFileNames(const std::string& aviPath, const std::string& aviName, const std::string& dataPath,
                           const std::string& dataName);
    void SetSecondFileNames(const std::string& aviPath, const std::string& aviName, const std::string& dataPath,
                            const std::string& dataName);
    void SetRecordingFolder(const std::string& folder) { folder_ = folder; }
    const std::string& GetRecordingFolder() const { return folder_; }
    void SetWriteAvi(bool on) { writeAvi_ = on; }
    void SetWriteSideFile(bool on) { writeSideFile_ = on; }
    bool GetWriteAvi() const { return writeAvi_; }
    bool GetWriteSideFile() const { return writeSideFile_; }
    RecorderBinaryHeader& BinaryHeader() { return binaryHeader_; }
    RecorderFrameRing& Ring() { return ring_; }

    // Where status messages go; the disk-space provider and clock (tests inject them; not owned).
    void SetStatusReceiver(platform::ReceiverId receiver) { statusReceiver_.store(receiver); }
    void SetDiskSpaceProvider(DiskSpaceProvider* provider) { disk_ = provider ? provider : &SystemDiskSpace(); }
    void SetClock(const platform::Clock* clock) { clock_ = clock ? clock : &platform::SystemClock(); }
    // Test hook: runs on the writer thread before each frame is written.
    void SetBeforeWriteHook(std::function<void()> hook) { beforeWrite_ = std::move(hook); }
    // Test hook: bytes added to the writer's count for the FAT budget check (no test writes 4 GB).
    void SetBytesWrittenOffsetForTest(uint64_t bytes) { testBytesOffset_ = bytes; }
    // The free space kept back on the recording volume (10 GiB unless a test or tool lowers it).
    void SetReserveBytes(uint64_t bytes) { reserveBytes_ = bytes; }
    uint64_t GetReserveBytes() const { return reserveBytes_; }

    // ---- recording control (engine lock held)
    // Raises files-open and opens the files: -1 no AVI path, 0 opened, 1 AVI failed (or its frame
    // slots could not be allocated), 2 side file failed, 3 no byte budget, 4 nothing to write,
    // 5 the volume cannot be read.
    int Start();
    int OpenFiles();
    void Arm();
    void Disarm();
    void Pause();
    void Resume();
    void ResetCounters();

    // ---- per frame (frame thread, engine lock held), in this order
    void SetFrameTime(double t, int frameNumber);
    void UpdateRecordingState();
    void HandleStop();
    // A stop for a recording whose files were opened for a start that no frame has reached yet
    // (a paused file, a camera without frames): its files are closed as a stop closes them, so
    // the stop completes instead of waiting for a frame that may never come.
    void StopBeforeFirstFrame();
    void PushWord(uint16_t w);
    void PushValue(float v);
    // True when this frame goes into the recording: write-this-frame is set and a ring slot is
    // free. A frame that should be written but finds no slot is counted as dropped and skipped
    // for both files. After true: fill CurrentFrameBuffer()/CurrentFrameData(), then
    // WriteSideRecord() and QueueFrame().
    bool PrepareFrame();
    uint8_t* CurrentFrameBuffer();
    uint8_t* CurrentFrameData();
    void WriteSideRecord();
    void WriteTextLine();
    void WriteTextLine10();
    void WriteBinaryDataRecord();
    void QueueFrame();
    void ClearValues() { valueCount_ = 0; }

    // ---- frames drawn in 4-byte pixels (frame thread, engine lock held)
    // The frame the engine draws a recorded frame into, in blue, green, red, unused bytes at the
    // ring's frame size; QueueFrame turns it into the slot's UYVY. The writer thread converts it
    // while the frame thread goes on in a spare frame (kSourceFramesInFlight at most wait for it);
    // with none to spare the frame thread converts at once. Either way the pixels stay from one
    // frame to the next as in a single buffer, and the first frame is all zeros. overwrite: the
    // caller is about to write every pixel, so those of the frame before need not be carried
    // over. Null when the memory cannot be had.
    uint8_t* SourceFrame(bool overwrite);
    // No recording draws into the 4-byte frames any more: they go (those the writer has still to
    // convert go once it has).
    void ReleaseSourceFrames();
    static constexpr int kSourceFramesInFlight = 3;

    // ---- flags and queries
    void SetFilesOpen(bool b) { filesOpen_.store(b); }
    bool AreFilesOpen() const { return filesOpen_.load(); }
    bool IsArmed() const { return armed_.load(); }
    bool IsRecording() const { return recording_.load(); }
    bool IsPaused() const { return paused_.load(); }
    bool IsStartPending() const { return armed_.load() && !recording_.load(); }
    bool IsWriteThisFrame() const { return writeThisFrame_; }
    void SetSynchronousStop(bool b) { synchronousStop_ = b; }
    void SetStopConfirmed(bool b) { stopConfirmed_ = b; }
    void SetWaitForResume(bool b) { waitForResume_ = b; }
    bool IsWaitingForResume() const { return waitForResume_; }
    void SetResumeConfirmed(bool b) { resumeConfirmed_ = b; }
    void SetPauseGatesWriting(bool b) { pauseGatesWriting_ = b; }
    void SetPauseLevel(bool level);
    bool GetPauseLevel() const { return pauseLevel_; }
    bool PauseRising() const { return pauseRising_; }
    bool PauseFalling() const { return pauseFalling_; }
    void SetRemoteLevel(bool level);
    bool GetRemoteLevel() const { return remoteLevel_; }
    bool RemoteRising() const { return remoteRising_; }
    bool RemoteFalling() const { return remoteFalling_; }
    void SetRemoteStartRequest(bool b) { remoteStartRequest_ = b; }
    void SetRemoteStopRequest(bool b) { remoteStopRequest_ = b; }
    void SetRemotePauseRequest(bool b) { remotePauseRequest_ = b; }
    bool GetRemoteStartRequest() const { return remoteStartRequest_; }
    bool GetRemoteStopRequest() const { return remoteStopRequest_; }
    bool GetRemotePauseRequest() const { return remotePauseRequest_; }

    const std::string& GetVideoFilePath() const { return aviPath_; }
    const std::string& GetDataFilePath() const { return dataPath_; }
    const std::string& GetVideoFileName() const { return aviName_; }
    const std::string& GetDataFileName() const { return dataName_; }
    double GetTimestamp() const { return currentTime_; }
    int GetMaxFrameRate() const { return 200; }
    int GetFramesWritten() const { return framesWritten_.load(); }
    int GetFramesSinceStart() const { return framesSinceStart_.load(); }
    int GetDroppedFrames() const { return droppedFrames_.load(); }
    int GetFramesPlusDrops() const { return framesPlusDrops_; }
    int GetPeakQueueDepth() const { return ring_.PeakDepth(); }
    int64_t GetBytesWritten() const { return ring_.GetBytesWritten(); }
    uint64_t GetRemainingBytes() const { return remainingBytes_.load(); }
    void UpdateRemainingBytes();
    double GetMeasuredFrameRate() const;
    double GetCameraFrameRate() const;
    double GetRecordedDuration() const;
    double EstimateRemainingSeconds();
    bool IsWriterOpen() const { return ring_.IsWriterOpen(); }
    // A stop is on its way to the writer or the writer is closing the video file.
    bool IsClosing();
    // Bytes held by the frame slots: 0 while no recording has its files open.
    size_t GetRingBytes() const { return ring_.AllocatedBytes(); }
    // Why the last recording stopped early (kRecorderDiskFull, kRecorderWriteFailed, ...), 0 when it
    // did not, and the text naming the file and the system's reason.
    int GetStopReason() const { return stopReason_.load(); }
    // Why the last Start or Arm could not open the files ("path: reason"), empty when they opened.
    const std::string& GetOpenFailureText() const { return openFailure_; }
    std::string GetStopReasonText() const;

private:
    enum class CommandKind { Frame, Stop, Quit };
    struct Command {
        CommandKind kind;
        int slot;
        int source = -1; // the 4-byte frame the writer converts into the slot first, if any
        bool quiet = false; // Stop: the caller posts the stop itself, once the side file is closed too
    };
    // A 4-byte frame; queued while the writer has still to convert it (under sourceMutex_).
    struct SourceFrameBuffer {
        std::unique_ptr<uint8_t[]> pixels;
        size_t bytes = 0;
        bool queued = false;
        bool released = false; // freed by the writer once converted
    };

    size_t SourceFrameBytes() const;
    // A frame to draw the next frame into, or -1 (kSourceFramesInFlight wait, or no memory).
    int TakeSpareSourceFrame(size_t bytes);
    void ConvertSourceFrame(int source, int slot); // writer thread
    void WriterThread(std::stop_token st);
    void Send(Command c);
    void Post(int status);
    void ResetMeters();
    void CheckFreeSpace();
    bool ComputeRemaining(uint64_t& remaining);
    // detail: "path: the system's reason".
    void StopAfterWriteError(int status, const std::string& detail);
    void CloseSideFile();
    void CloseStartedFiles(); // the side file now, the video by the writer thread; then status 0x401
    void WriteBinaryHeader();
    void AppendSideRecord(const void* data, size_t size);
    double Now() const;
    bool WaitUntilClosed();

    const int sourceIndex_;
    int outputKind_ = 0;
    int role_ = 0;

    bool pauseLevel_ = false, pauseRising_ = false, pauseFalling_ = false;
    bool remoteLevel_ = false, remoteRising_ = false, remoteFalling_ = false;
    bool remoteStartRequest_ = false, remoteStopRequest_ = false, remotePauseRequest_ = false;

    double currentTime_ = 0.0;
    double previousTime_ = 0.0;
    std::atomic<bool> filesOpen_{false};
    std::atomic<bool> armed_{false};
    bool synchronousStop_ = false;
    std::atomic<bool> paused_{false};
    std::atomic<bool> recording_{false};
    bool stopConfirmed_ = false;
    bool waitForResume_ = false;
    bool resumeConfirmed_ = false;
    bool pauseGatesWriting_ = false;

    std::atomic<int> framesSinceStart_{0};
    int frameDivisor_ = 0;
    int dropFrameRate_ = 30;
    std::atomic<int> framesWritten_{0};
    int nominalFrameRate_ = 30;
    int framePeriodUs_ = 33333;
    std::atomic<int> droppedFrames_{0};
    int framesPlusDrops_ = 0;

    double measuredRate_ = 0.0;
    int meterCount_ = 0;
    double meterFirst_ = 0.0, meterLast_ = 0.0;
    double cameraRate_ = 0.0;
    uint64_t clockStart_ = 0;
    bool restartClock_ = true;
    double lastElapsed_ = 0.0;
    double recordedWallTime_ = 0.0;
    double recordedAtPause_ = 0.0;
    double lastResumeTime_ = 0.0;
    int lastFrameNumber_ = 0;

    bool openedOnce_ = false;
    std::string aviPath_, dataPath_, secondAviPath_, secondDataPath_, folder_;
    std::string volumeFolder_; // the folder whose volume the writer thread checks
    std::string aviName_ = "filename", dataName_ = "filename", aviNameCopy_ = "filename", dataNameCopy_ = "filename";

    RecorderFrameRing ring_;
    int currentSlot_ = -1;
    bool writeThisFrame_ = false;
    SideFileWriter side_;
    bool sideBinary_ = false;
    RecorderBinaryHeader binaryHeader_;
    bool writeSideFile_ = false;
    bool writeAvi_ = true;
    int valueCount_ = 0;
    std::array<uint16_t, kMaxValues> words_{};
    std::array<float, kMaxValues> values_{};

    bool largeFiles_ = true;
    uint64_t budget_ = 0;
    int freeSpaceCountdown_ = kFreeSpaceCountdown;
    std::atomic<uint64_t> remainingBytes_{0};
    uint64_t testBytesOffset_ = 0;
    uint64_t reserveBytes_ = kReserveBytes;
    std::atomic<int> stopReason_{0};
    std::string stopReasonText_; // under lock_
    std::string openFailure_;

    platform::RecursiveLock lock_;
    std::atomic<platform::ReceiverId> statusReceiver_{0};
    DiskSpaceProvider* disk_;
    const platform::Clock* clock_;
    std::function<void()> beforeWrite_;

    std::mutex sourceMutex_;
    std::vector<std::unique_ptr<SourceFrameBuffer>> sourceFrames_;
    int currentSource_ = -1; // the frame the engine draws into now (frame thread)
    int carrySource_ = -1;   // the frame handed over last, whose pixels the current one takes first

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Command> queue_;
    bool closing_ = false; // a stop command is on its way to the writer (under queueMutex_)
    platform::WorkerThread writer_;
};

} // namespace kst
