#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/AlignedBuffer.h"
#include "engine/DrawTools.h"
#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/OneRat.h"
#include "foundation/CalibrDirectView.h"
#include "platform/PostedMessages.h"
#include "platform/RecursiveLock.h"

namespace kst {

// Source kinds, roles, tracking modes and data-output kinds.
constexpr int kSourceNone = -1;
constexpr int kSourceFile = 0;
constexpr int kSourceCamera = 1;
constexpr int kRoleTracking = 1;
constexpr int kRoleAuxiliary = 2;
enum TrackingMode : int { kTrackNone = 0, kTrackBody = 1, kTrackLEDs = 2, kTrackMarkers = 3, kTrackMarkersExt = 4 };
enum PlaybackState : int { kPlaying = 0, kStopped = 1, kPaused = 2, kRecordingPlayback = 3 };

// Box sizes of the overlay text buffers for one frame width.
struct OverlayBoxes {
    int timeCodeWidth = 0, timeCodeHeight = 0, timeCodeStrip = 0;
    int fileNameWidth = 0, fileNameHeight = 0, fileNameStrip = 0, fileNameText = 480;
    int photoWidth = 0, photoHeight = 0, photoStripBlocks = 0;
};
// hardwareKind 6 and 7 keep the small boxes up to 376 pixels instead of 320.
OverlayBoxes OverlayBoxesFor(int width, int hardwareKind);

// Process-wide wrappers over the digital output lines (no lock).
bool AreDigitalOutputsAvailable();
void SetAllOutputsIdle();
int GetDigitalOutputsStatus();

// The per-source engine: frame geometry and buffers, trackers, tracked objects, events, the
// recorder hand-over and the frame step. The lock guards every member; accessors take no lock:
// a caller outside the frame step takes it through the source slot first.
class SourceEngine {
public:
    SourceEngine();
    ~SourceEngine();
    SourceEngine(const SourceEngine&) = delete;
    SourceEngine& operator=(const SourceEngine&) = delete;

    platform::RecursiveLock& Lock() { return lock_; }

    // Lifecycle and geometry.
    void Init(int sourceIndex, int width, int height);
    void ResetState(int sourceIndex, int width, int height);
    void Resize(int width, int height, bool keepZones);
    void SetFrameGeometry(bool reallocate);
    void SetCameraFrameGeometry(bool reallocate);
    void ApplyFrameSize(int width, int height);
    void CreateOverlayBuffers();
    void CreateArena();
    void CreateSideDataRecord();
    void CreateReducedSideDataRecord();
    void CloseVideoFile(bool forgetPath);
    void CloseDataFile();
    void Teardown();
    bool IsInitialized() const { return initialized_; }
    bool IsTornDown() const { return tornDown_.load(); }

    void ResetTracking(bool display);
    void ClearDrawingImage(bool display);
    void ClearTrackLayer(bool display);
    void ClearWorkingImage(bool display);

    // Frame step and tracker dispatch.
    void FrameStep(uint32_t frame, bool display);
    void TrackNone();
    void TrackBody();
    void TrackLEDs();
    void TrackMarkers();
    void CaptureBackground();
    bool IsTrackedObjectLost() const;
    bool IsTrackedObjectFound() const;
    void CheckRecordingStart(double time, uint32_t frame);
    void PollRemoteCommands();
    void MeasureFrameNoise();
    bool ReadDataFileHeader(const std::string& path);
    void CopyFrameToRecorder();
    int ResetRecorderFileNames();
    // The byte count comes as two 32-bit halves; sizes beyond kMaxSettingsBytes are refused.
    static constexpr uint64_t kMaxSettingsBytes = 64ull << 20;
    bool SetRecorderSettingsSize(uint32_t low, uint32_t high);
    uint8_t* GetRecorderSettingsBuffer();
    void StoreEventStates();

    // Event-output resets and event ending.
    void ResetEventOutput(int index);
    void ResetCombinationOutput(int index);
    void ResetAllEventOutputs();
    void ResetGlobalOutputs();
    void EndAllEvents();
    void EndEventOnLoss(EngineEventItem& event);
    void ExpireEvent(EngineEventItem& event, uint64_t wParam, int historyIndex);

    // Tracker restarts, recording hand-over and small operations.
    void GetTrackingWindowRect(int& left, int& top, int& right, int& bottom) const;
    void RestartLEDDefaults();
    void RestartMarkerDefaults();
    void RestartBodyDefaults();
    void ApplyTrackingWindow();
    void ResetAvCG();
    void ClearAvCGTrack();
    void ClearLEDTracks();
    void ClearMarkerTracks();
    void ClearBodyTrack();
    void StartRecordingAt(uint32_t low, uint32_t high);
    void StartRecordingNow();
    void PauseRecording();
    void PauseRecordingAt(uint64_t count);
    bool IsRecorderRunning() const;
    bool IsRecordingPaused() const;
    bool IsRecordingActive() const;
    bool IsLEDMode() const { return trackingMode == kTrackLEDs; }
    bool IsMarkerMode() const { return trackingMode == kTrackMarkers || trackingMode == kTrackMarkersExt; }
    bool IsDirectCameraKind() const;
    bool IsStrobeCameraKind() const;
    bool HasValidVideoFile() const;
    bool IsFileSource() const { return fileSource; }
    bool IsSideFileOpen() const;
    bool IsLEDUsedByDynamicZone(int index) const;
    bool IsMarkerUsedByDynamicZone(int index) const;
    bool IsLEDUsedByEvent(int index) const;
    bool IsMarkerUsedByEvent(int index) const;
    bool MarkerRangesOverlap(int a, int b) const;
    void UpdateLEDColorVectors();
    void UpdateMarkerColorTable(int marker);
    int GetSyncPulseInterval() const { return syncInterval; }
    int GetSyncPulseIntervalAlt() const { return syncInterval2; }
    void SetNominalFrameRate(int rate);
    void SetKind(int kind);
    void SetRole(int role);

    // Neighbours of this source.
    void SetFileReader(std::unique_ptr<EngineFileReader> reader);
    EngineFileReader* FileReader() { return reader_.get(); }
    EngineRecorder* Recorder() { return recorder_.get(); }
    EngineArena* Arena() { return arena_.get(); }
    EngineTracker* Tracker(int kind);
    EngineSideData* SideData() { return sideData_.get(); }
    std::vector<std::unique_ptr<EngineEventItem>>& Events() { return events_; }
    std::vector<std::unique_ptr<EngineEventItem>>& Combinations() { return combinations_; }

    // Frame geometry and buffers.
    KST_Frame* FullFrame() { return fullFrame_.get(); }
    KST_Frame* HalfFrame() { return halfFrame_.get(); }
    uint8_t* WorkingFrame() { return workingFrame_.Data(); }
    uint8_t* FrameCopy() { return frameCopy_.Data(); }
    uint8_t* Buffer16() { return buffer16_.Data(); }
    uint8_t* DecodeBuffer() { return decodeBuffer_.Data(); }
    const OverlayBoxes& Boxes() const { return boxes_; }
    KST_OneRat* Objects() { return objects_.get(); }
    KST_DrawTools& Tools() { return tools_; }
    float NoiseResult() const { return noiseResult_; }

    // Run flags and settings (public: the engine's accessors and the playback step use them).
    bool geometryChanged = false;
    bool armed = false;
    bool recordingStartRequested = false;
    int frameRate = 30;
    int trackingMode = kTrackNone;
    int sourceKind = kSourceNone;
    bool frameCopied = false, freeze = false, freezeCapture = false, zoom = false, swap = false;
    platform::ReceiverId mainWindow = 0;
    int compressionQuality = 4;
    int sourceIndex = 0;
    int thresholdLarge = 0, thresholdSmall = 0;
    int lastWidth = 0, lastHeight = 0;
    uint32_t recordedFrameNumber = 0;
    uint32_t runningFrameNumber = 0;
    uint32_t shownFrameNumber = 0;
    int sendingCoordinates = 1; // 0 off, 1 on, 3 only while not armed or while recording
    bool timeCodeVisible = false, fileNameVisible = false, photoOverlayVisible = false;
    int timeCodeCorner = 0, timeCodeFormat = 0, fileNameCorner = 0;
    std::array<uint8_t, 4> timeCodeColor{1, 255, 1, 255}, fileNameColor{1, 255, 1, 255};
    std::array<uint8_t, 4> photoOverlayColor{255, 1, 1, 255};
    bool syncOn = true, syncOn2 = true;
    int syncInterval = 9;
    bool syncAltOn = false, syncAltOn2 = false;
    int syncInterval2 = 10;
    int lastShownEvent = -1;
    bool outputAvi = true, outputDvt = false;
    bool bodyMotionMeasure = false;
    bool bodyBackgroundOption = false;
    bool ledAutoColors = true;
    double speedWindow = 0.0;
    KST_CalibrDirectView calibration; // the live pixel-to-length calibration

    // File playback block.
    int role = kRoleTracking;
    std::string videoFilePath;
    uint32_t playbackFrame = 0;
    int64_t currentFileFrame = 0; // -1 processes the frame again
    uint32_t frameCount = 0;
    int fileFrameRate = 0;
    bool fileSource = false;
    int fileListIndex = -1;
    bool sequentialRead = false;
    int playbackState = kStopped;
    bool stepping = false;
    bool startOfFile = true;
    std::array<bool, 3> playbackStartFlags{true, true, true};
    std::array<std::array<uint8_t, 256>, 51> gainTable{};
    std::array<std::array<uint8_t, 256>, 51> contrastTable{};

    // Run block.
    bool viewVisible = false;
    bool retrack = false;
    bool reprocess = false;
    bool displayRequest = false;
    bool redrawRequest2 = false;
    bool backgroundRequested = false;
    int hardwareKind = 0;
    int dataOutputKind = 1; // 0 side file, 1 to 4 coordinate words, 5 and 6 float values
    double retrackTimeOffset = 0.0;
    uint32_t retrackFrameOffset = 0;
    bool objectLost = true;
    int lostFrames = 0;
    bool endFlag = false;
    bool eventFlag = true;
    uint64_t startCount = 0, pauseCount = 0;
    int64_t globalFrame = 0;
    uint32_t dataFileFlags = 0;
    std::vector<uint32_t> dataFileEntries;
    long dataFileFirstRecord = 0;

    // For the side data: the position stored per object, in visiting order, of the last frame.
    struct StoredObject {
        float x = 0.0f, y = 0.0f;
    };

private:
    void CreateFramesAndObjects(int sourceIndex, int width, int height);
    void BuildTables();
    void ApplyGeometryCommon(bool reallocate, bool camera);
    void HandToObjectsTrackingWindow(bool camera);
    void RunTrackerStage(int kind);
    void FillSideData(int kind);
    void DecimateHalf(bool colour3);
    void ReportObjectLoss();
    double FramePeriod() const;
    void EndEvent(EngineEventItem& event, bool resetCompute);
    void ResetLine(EngineEventItem& item);
    void PostToMain(uint32_t msg, uint64_t wParam, int64_t lParam) const;
    bool IsCombinationSource() const;

    platform::RecursiveLock lock_; // first member: taken before anything else of the engine
    bool initialized_ = false;
    std::atomic<bool> tornDown_{true};

    std::unique_ptr<EngineRecorder> recorder_;
    AlignedBuffer frameCopy_;
    AlignedBuffer workingFrame_;
    AlignedBuffer buffer16_;
    AlignedBuffer spare32_;
    AlignedBuffer decodeBuffer_;
    AlignedBuffer cameraRaw4_, cameraRaw3_;
    std::unique_ptr<KST_OneRat> objects_;
    KST_DrawTools tools_;
    std::unique_ptr<EngineTracker> bodyTracker_, ledTracker_, markerTracker_;
    std::unique_ptr<EngineArena> arena_;
    std::unique_ptr<KST_Frame> fullFrame_, halfFrame_;
    OverlayBoxes boxes_;
    std::vector<AlignedBuffer> overlayBuffers_;
    std::unique_ptr<EngineSideData> sideData_;
    std::vector<float> motionSum_, motionSquares_;
    int motionFrames_ = 0;
    float noiseResult_ = 0.0f;
    std::vector<std::unique_ptr<EngineEventItem>> events_;
    std::vector<std::unique_ptr<EngineEventItem>> combinations_;
    std::unique_ptr<EngineFileReader> reader_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> dataFile_{nullptr, &std::fclose};
};

} // namespace kst
