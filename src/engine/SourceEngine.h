#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/AlignedBuffer.h"
#include "engine/DrawTools.h"
#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/OneRat.h"
#include "engine/settings/EnginePhotometry.h"
#include "foundation/CalibrDirectView.h"
#include "platform/PostedMessages.h"
#include "platform/RecursiveLock.h"
#include "events/SourceEventSet.h"
#include "zones/Arena.h"

namespace kst {

class CMrkConnect;
class PhotometryTrackReader;
class PhotometryTrackWriter;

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

// Process-wide wrappers over the digital output lines and the I/O board (no lock).
bool AreDigitalOutputsAvailable();
void SetAllOutputsIdle();
int GetDigitalOutputsStatus();
int GetDigitalOutputDevice();
void CreateDigitalLineTask(int slot);
void SetDigitalLineLevel(bool byPolarity, int line);
void SetDigitalOutputInUse(int line, bool inUse);
bool IsIOBoardOpen();
bool IsIOBoardRatePositive();
class FrameFileSlots;
// The two slots of legacy frame files, reset by source 0's engine and closed with a source's file.
FrameFileSlots& LegacyFrameFiles();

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
    std::vector<int> SideDataEventHeaders(bool reduced) const;

    // Event-output resets and event ending.
    void ResetEventOutput(int index);
    void ResetCombinationOutput(int index);
    void ResetAllEventOutputs();
    void ResetGlobalOutputs();
    void ResetInputEvent(int index);
    void EndAllEvents();
    void EndEventOnLoss(KST_TrackEvent& event);
    // An event whose object stayed lost past the loss time-out: an occurrence ends with the time it
    // had; a condition still under its threshold is dropped and the main window told (0x407).
    void ExpireEvent(KST_TrackEvent& event, uint64_t wParam);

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
    // The zones subsystem's arena of the source; null without one.
    KST_Arena* LiveArena() const { return arena_ ? arena_->Zones() : nullptr; }
    EngineTracker* Tracker(int kind);
    EngineSideData* SideData() { return sideData_.get(); }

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
    // The noise meter's value. The meter is display work that only the status bar shows: it runs
    // once the value has been asked for (by the window's first status update), so a program
    // without a window (kst-run) leaves it out and reads none of its frames.
    float GetFrameNoise() const
    {
        noiseWanted_.store(true, std::memory_order_relaxed);
        return noiseResult_;
    }
    bool FrameNoiseWanted() const { return noiseWanted_.load(std::memory_order_relaxed); }
    // The noise meter starts a new measurement (a new file is not the old one's scene).
    void ResetFrameNoise();
    // Frames the engine has processed (camera) and file frames it has read; the main frame compares
    // them once a second to see that frames arrive.
    uint64_t GetFrameCounter() const { return frameCounter.load(std::memory_order_relaxed); }
    uint64_t GetFileFrameCounter() const { return fileFrameCounter.load(std::memory_order_relaxed); }
    // Tracking results drawn into the recorded frames ("Results in Image"): the marker stage then
    // hands the frame to the recorder after drawing; off, the recorder gets each frame as read.
    bool GetResultsInImage() const { return tools_.copyFrameToRecorder; }
    bool IsResultsInImage() const { return tools_.copyFrameToRecorder; }
    void SetResultsInImage(bool on) { tools_.copyFrameToRecorder = on; }
    bool IsWordOutputKind() const;
    bool IsFloatOutputKind() const;
    // The tracker reports its object found (the body, an LED in use, a marker in use).
    bool IsObjectDetected() const;
    // Source 0 only (else 0): the objects whose coordinates go to the acquisition system.
    int CountSentObjects() const;
    // Source 0 only: the coordinate words per frame for the acquisition system's word queue.
    void UpdateCoordinateWordCount() const;
    static inline std::atomic<int> coordinateWordCount{0};
    int GetFiberLayoutTop() const;
    // Photometry forwarding (nothing without a photometry function).
    void AddPhotometryFiber(int fibre);
    void ApplyArenaToPhotometry();
    void ReattachPhotometry();
    // The time stamp of frame n's record in the loaded photometry data file (ReadPhotometryFrame),
    // its fibre values handed to the photometry function; 0.0 without a record.
    double ReadPhotometryRecord(uint32_t n);
    void SetCameraRunning(bool on);
    bool IsCameraRecordingActive() const;
    void SetRecorderWindow(platform::ReceiverId window);
    void SetRenderer(EngineRenderer* renderer)
    {
        renderer_ = renderer;
        tools_.renderer = Renderer();
    }
    // The renderer of the source's view: its own when set, else the global renderer window.
    EngineRenderer* Renderer() const;
    // Counted on the frame thread, read by the main frame without the lock.
    std::atomic<uint64_t> frameCounter{0}, fileFrameCounter{0};
    bool syncPending = false;

    // Run flags and settings (public: the engine's accessors and the playback step use them).
    bool geometryChanged = false;
    bool armed = false;
    bool recordingStartRequested = false;
    int frameRate = 30;
    int trackingMode = kTrackNone;
    std::atomic<int> publishedTrackingMode_{kTrackNone};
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
    // Time of the frame in hand, seconds from the file's start (not shifted by a recording's start):
    // what the events measure their durations with.
    double frameTime = 0.0;
    int sendingCoordinates = 1; // 0 off, 1 on, 3 only while not armed or while recording
    int equipmentMode = 0;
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
    // The file's rate as it states it (30000/1001 is 29.97..., which fileFrameRate truncates): frame
    // times and the playback's pace come from it.
    double fileExactFrameRate = 0.0;
    double FilePlayRate() const { return fileExactFrameRate > 0.0 ? fileExactFrameRate : fileFrameRate; }
    // The 16-byte time-stamp block of the main header of a file this program recorded (zero for
    // files of other programs).
    std::array<uint8_t, 16> fileFirstTimeStamp{};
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
    bool stoppedAfterDuration = false; // the last recording ended by the stop condition's duration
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
    void StopAfterSetDuration();
    double FramePeriod() const;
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
    mutable std::atomic<bool> noiseWanted_{false};
    std::unique_ptr<EngineFileReader> reader_;
    EngineRenderer* renderer_ = nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> dataFile_{nullptr, &std::fclose};
    // ---- Settings vocabulary: tracker, calibration, display and recording settings (settings/) ----
public:
    int GetTrackingMode() const { return trackingMode; }
    void SetTrackingMode(int mode);
    // The tracking mode for threads that do not take the engine lock (the synchronisation thread's
    // 3D step): set with the mode, under the lock.
    int GetPublishedTrackingMode() const { return publishedTrackingMode_.load(); }
    bool GetUseAutoLedColors() const { return ledAutoColors; }
    void SetLEDAutoColors(bool on) { ledAutoColors = on; }
    bool GetLEDDetailFilter() const { return tracker.ledDetailFilter; }
    void SetLEDDetailFilter(bool on) { tracker.ledDetailFilter = on; }
    bool GetMultipleAnimals() const { return tracker.multipleAnimals; }
    void SetMultipleAnimals(bool on) { tracker.multipleAnimals = on; }
    void SetMarkerMultipleAnimals(bool on) { tracker.markerMultipleAnimals = on; }
    bool GetMarkerAutoColors() const { return tracker.markerAutoColors; }
    void SetMarkerAutoColors(bool on) { tracker.markerAutoColors = on; }
    int GetMarkerDetailFilter() const { return tracker.markerDetailFilter; }
    void SetMarkerDetailFilter(int level) { tracker.markerDetailFilter = level; }
    int GetLEDCount() const;
    int GetMarkerCount() const;
    bool GetJitterDetection() const;
    void SetJitterDetection(bool on);

    int GetContourTreatment() const { return tracker.contourTreatment; }
    void SetContourTreatment(int t) { tracker.contourTreatment = t; }
    int GetBodyDetailFilter() const { return tracker.bodyDetailFilter; }
    void SetBodyDetailFilter(int level);
    int GetBodyCloseContourLevel() const { return tracker.bodyCloseContourLevel; }
    void SetBodyCloseContourLevel(int level);
    int GetObjectBackgroundType() const { return tracker.objectBackgroundType; }
    void SetObjectBackgroundType(int t) { tracker.objectBackgroundType = t; }
    bool GetUseBackground() const { return tracker.useBackground; }
    void SetUseBackground(bool on) { tracker.useBackground = on; }
    void SetBackgroundImagePresent(bool on) { tracker.backgroundImagePresent = on; }
    bool GetMotionMeasure() const { return bodyMotionMeasure; }
    // The body tracker's silhouette change of the last tracked frame (1..1023, 0 not measured).
    int GetBodyMotionValue() const;
    void SetMotionMeasure(bool on) { bodyMotionMeasure = on; }
    int GetBodyThreshold() const;
    void SetBodyThreshold(int value);
    int GetBodyMinArea() const;
    void SetBodyMinArea(int area);
    int GetBodyMaxArea() const;
    void SetBodyMaxArea(int area);
    void GetBodyTrackColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetBodyTrackColor(uint8_t r, uint8_t g, uint8_t b);
    void GetBodyCGColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetBodyCGColor(uint8_t r, uint8_t g, uint8_t b);
    void GetBodyContourColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetBodyContourColor(uint8_t r, uint8_t g, uint8_t b);
    void GetBodyFillColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetBodyFillColor(uint8_t r, uint8_t g, uint8_t b);
    void GetNoseColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetNoseColor(uint8_t r, uint8_t g, uint8_t b);
    void GetTailColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetTailColor(uint8_t r, uint8_t g, uint8_t b);
    bool GetSendBodyCGToMMF() const { return tracker.sendBodyCG; }
    void SetSendBodyCGToMMF(bool on) { tracker.sendBodyCG = on; }
    bool GetSendMotionMeasureToMMF() const { return tracker.sendMotion; }
    void SetSendMotionMeasureToMMF(bool on) { tracker.sendMotion = on; }

    bool IsLEDActive(int i) const;
    void SetLEDActive(int i, bool on);
    int GetLEDThreshold(int i) const;
    void SetLEDThreshold(int i, uint8_t value);
    void SetAllLEDThresholds(uint8_t value);
    void GetLEDTargetColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetLEDTargetColor(int i, uint8_t r, uint8_t g, uint8_t b);
    void GetLEDTrackColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetLEDTrackColor(int i, uint8_t r, uint8_t g, uint8_t b);
    void GetLEDCGColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetLEDCGColor(int i, uint8_t r, uint8_t g, uint8_t b);
    void GetLEDContourColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetLEDContourColor(int i, uint8_t r, uint8_t g, uint8_t b);
    void GetLEDFillColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetLEDFillColor(int i, uint8_t r, uint8_t g, uint8_t b);
    int GetLEDMinArea() const;
    void SetLEDMinArea(int area);
    int GetLEDMaxArea() const;
    void SetLEDMaxArea(int area);
    bool GetSendLEDCGToMMF(int i) const;
    void SetSendLEDCGToMMF(int i, bool on);

    bool IsMarkerActive(int i) const;
    void SetMarkerActive(int i, bool on);
    void GetMarkerTargetColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetMarkerTargetColor(int i, uint8_t r, uint8_t g, uint8_t b);
    int GetMarkerThreshold(int i) const;
    void SetMarkerThreshold(int i, uint8_t value);
    uint16_t GetMarkerHue(int i) const;
    void SetMarkerHue(int i, uint16_t hue);
    uint8_t GetMarkerHTolerance(int i) const;
    void SetMarkerHTolerance(int i, uint8_t t);
    uint8_t GetMarkerSaturation(int i) const;
    void SetMarkerSaturation(int i, uint8_t s);
    uint8_t GetMarkerSTolerance(int i) const;
    void SetMarkerSTolerance(int i, uint8_t t);
    uint8_t GetMarkerValue(int i) const;
    void SetMarkerValue(int i, uint8_t v);
    uint8_t GetMarkerVTolerance(int i) const;
    void SetMarkerVTolerance(int i, uint8_t t);
    int GetMarkerSensitivity(int i) const;
    void SetMarkerSensitivity(int i, uint8_t value);
    int GetMarkerMinSize(int i) const;
    void SetMarkerMinSize(int i, int size);
    void SetAllMarkersMinSize(int size);
    int GetMarkerMaxSize(int i) const;
    void SetMarkerMaxSize(int i, int size);
    void SetAllMarkersMaxSize(int size);
    int GetFirstMarkerMinSize() const { return GetMarkerMinSize(0); }
    int GetFirstMarkerMaxSize() const { return GetMarkerMaxSize(0); }
    void GetMarkerTrackColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetMarkerTrackColor(int i, uint8_t r, uint8_t g, uint8_t b);
    void GetMarkerCGColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetMarkerCGColor(int i, uint8_t r, uint8_t g, uint8_t b);
    void GetMarkerContourColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetMarkerContourColor(int i, uint8_t r, uint8_t g, uint8_t b);
    void GetMarkerFillColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetMarkerFillColor(int i, uint8_t r, uint8_t g, uint8_t b);
    bool GetSendMarkerCGToMMF(int i) const;
    void SetSendMarkerCGToMMF(int i, bool on);

    bool GetShowAvCG() const;
    void SetShowAvCG(bool on);
    void GetAvCGColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetAvCGColor(uint8_t r, uint8_t g, uint8_t b);
    bool IsAvCGLEDSelected(int i) const;
    void SetAvCGLEDSelected(int i, bool on);
    bool IsAvCGMarkerSelected(int i) const;
    void SetAvCGMarkerSelected(int i, bool on);

    int GetFrameRate() const { return frameRate; }
    void SetFrameRate(int rate);
    double GetSpeedWindow() const { return speedWindow; }
    void SetSpeedWindow(double seconds);
    // Default colours by index for the property windows; other indexes leave the outputs alone.
    static void GetDefaultLEDColor(int index, uint8_t& r, uint8_t& g, uint8_t& b);
    static void GetDefaultMarkerColor(int index, uint8_t& r, uint8_t& g, uint8_t& b);
    void RestartBodyTracking();
    void RestartLEDTracking();
    void RestartMarkerTracking();
    // The LEDs / colour markers in use (their active flags); the trackers take the same count at
    // every restart, which the LED and marker settings readers ask for.
    int CountActiveLeds() const;
    int CountActiveMarkers() const;
    // The window a restart hands the objects: the arena's box inside the frame, else the frame.
    void GetRestartWindow(int& left, int& top, int& right, int& bottom) const;
    void TrackAgainAfterRestart();
    int firstFrameCounter = 0;

    // Calibration of the live record; the saved copy is filled and restored by the main frame.
    bool GetUseCalibration() const { return calibration.flag != 0; }
    void SetUseCalibration(bool on) { calibration.flag = on ? 1 : 0; }
    int GetCalibUnits() const { return calibration.units; }
    void SetCalibUnits(int units);
    int GetCalibType() const { return calibration.type; }
    void SetCalibType(int type) { calibration.type = type; }
    void GetCalibBarsColor(uint8_t bgr[3]) const;
    void SetCalibBarsColor(uint8_t r, uint8_t g, uint8_t b);
    double GetCalibNumUnits() const { return calibration.oneBarReference; }
    void SetCalibNumUnits(double units);
    double GetCalibNumHorizUnits() const { return calibration.horizontalReference; }
    void SetCalibNumHorizUnits(double units);
    double GetCalibNumVertUnits() const { return calibration.verticalReference; }
    void SetCalibNumVertUnits(double units);
    // Bar placements that would measure zero pixels are refused (false); the bar and the factors
    // stay as they were.
    void GetCalibBarEnds(int& x1, int& y1, int& x2, int& y2) const;
    bool SetCalibBarEnds(int x1, int y1, int x2, int y2);
    void GetCalibHorizBarEnds(int& x1, int& y1, int& x2, int& y2) const;
    bool SetCalibHorizBarEnds(int x1, int y1, int x2, int y2);
    void GetCalibVertBarEnds(int& x1, int& y1, int& x2, int& y2) const;
    bool SetCalibVertBarEnds(int x1, int y1, int x2, int y2);
    bool SetCalibBarEnd1(int x, int y);
    bool SetCalibBarEnd2(int x, int y);
    bool SetCalibHorizBarEnd1(int x, int y);
    bool SetCalibHorizBarEnd2(int x, int y);
    bool SetCalibVertBarEnd1(int x, int y);
    bool SetCalibVertBarEnd2(int x, int y);
    void GetCalibHorizBarEnd1(int& x, int& y) const;
    void GetCalibHorizBarEnd2(int& x, int& y) const;
    void GetCalibVertBarEnd1(int& x, int& y) const;
    int GetCalibBarLength() const { return calibration.OneBarLength(); }
    int GetCalibHorizBarWidth() const { return calibration.HorizontalBarWidth(); }
    int GetCalibVertBarHeight() const { return calibration.VerticalBarHeight(); }
    double GetHorizScale() const { return calibration.horizontalFactor; }
    double GetVertScale() const { return calibration.verticalFactor; }
    double GetMeanScale() const { return (calibration.verticalFactor + calibration.horizontalFactor) * 0.5; }
    void SetCalibrationValid(bool on) { calibration.initialised = on; }
    void ResetCalibration();
    void SaveCalibration();
    void RestoreCalibration();
    KST_CalibrDirectView savedCalibration;

    // Visualisation record of this source (process-wide, by source index).
    bool GetShowTrackingWindow() const;
    void SetShowTrackingWindow(bool on);
    void GetTrackingWindowColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetTrackingWindowColor(uint8_t r, uint8_t g, uint8_t b);
    bool GetConnectTrackPoints() const;
    void SetConnectTrackPoints(bool on);
    bool GetShowTrackPoints() const;
    void SetShowTrackPoints(bool on);
    bool IsTrackShown() const { return GetConnectTrackPoints() || GetShowTrackPoints(); }
    bool GetShowWholeTrack() const;
    void SetShowWholeTrack(bool on);
    int GetTrackPointsToShow() const;
    void SetTrackPointsToShow(int n);
    int GetEffectiveTrackPoints() const;
    bool GetColorTrackByZone() const;
    void SetColorTrackByZone(bool on);
    bool GetShowCG() const;
    void SetShowCG(bool on);
    int GetCGShape() const;
    void SetCGShape(int shape);
    int GetCGSize() const;
    void SetCGSize(int size);
    bool GetShowContour() const;
    void SetShowContour(bool on);
    bool GetFillContour() const;
    void SetFillContour(bool on);
    bool GetFillAllContours() const;
    void SetFillAllContours(bool on);
    bool GetFillAllContoursSaved() const;
    void SetFillAllContoursSaved(bool on);
    void GetFillAllColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetFillAllColor(uint8_t r, uint8_t g, uint8_t b);
    bool GetShowNose() const;
    void SetShowNose(bool on);
    bool GetShowTail() const;
    void SetShowTail(bool on);
    int GetNoseTailPointSize() const;
    void SetNoseTailPointSize(int size);

    // Text overlays; locations 1..4 and formats 1..2 are stored as value - 1.
    bool IsTimecodeVisible() const { return timeCodeVisible; }
    void SetTimecodeVisible(bool on) { timeCodeVisible = on; }
    int GetTimecodeLocation() const { return timeCodeCorner + 1; }
    void SetTimecodeLocation(int location) { timeCodeCorner = location - 1; }
    int GetTimecodeFormat() const { return timeCodeFormat + 1; }
    void SetTimecodeFormat(int format) { timeCodeFormat = format - 1; }
    void GetTimecodeColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetTimecodeColor(uint8_t r, uint8_t g, uint8_t b);
    bool IsFrameNumberVisible() const { return frameNumberVisible; }
    void SetFrameNumberVisible(bool on) { frameNumberVisible = on; }
    bool IsFileNameVisible() const { return fileNameVisible; }
    void SetFileNameVisible(bool on) { fileNameVisible = on; }
    int GetFileNameLocation() const { return fileNameCorner + 1; }
    void SetFileNameLocation(int location) { fileNameCorner = location - 1; }
    void GetFileNameColor(uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetFileNameColor(uint8_t r, uint8_t g, uint8_t b);
    void ResetOverlays();

    // Outputs.
    int GetSendingCoords() const { return sendingCoordinates; }
    void SetSendingCoords(int mode) { sendingCoordinates = mode; }
    // 0: the acquisition system drives the timing; 3: this program controls the external equipment.
    int GetEquipmentMode() const { return equipmentMode; }
    void SetEquipmentMode(int mode) { equipmentMode = mode; }
    bool GetOutputSyncPulse() const { return syncOn; }
    void SetOutputSyncPulse(bool on);
    void SetSyncPulseInterval(int frames);
    bool GetOutputRecordLevel() const { return outputRecordLevel; }
    void SetOutputRecordLevel(bool on);
    void SetSyncPulseInterval2(int frames) { syncInterval2 = frames; }
    void SetSyncDefaults2();
    void SetDefaultOutputs();
    // This source's entry of the sync-output table (each source writes only its own).
    struct SyncOutputEntry {
        bool pulse = true, recordLevel = true;
        int interval = 9, intervalCopy = 9;
    };
    SyncOutputEntry syncEntry;
    bool outputRecordLevel = true;
    bool frameNumberVisible = false;
    std::string frameNumberLabel; // a camera source with word outputs shows its frame number only with a label

    // Recording options handed to the recorder when a recording is set up.
    bool IsOutputAvi() const { return outputAvi; }
    void SetOutputAvi(bool on);
    bool IsOutputDvt() const { return outputDvt; }
    void SetOutputDvt(bool on);
    void SetMpegQuality(int quality);
    void SetRecorderFrameRate(int rate);
    void SetDefaultCompression();
    // The recorder's second rate value; the bit rate of the encoder stays the one of the quality.
    void SetDefaultBitRate() { recorderRate2 = 8000000; }
    int GetSourceRole() const { return role; }
    void SetSourceRole(int r) { SetRole(r); }
    void SetDataOutputKind(int kind);
    // Data channels the recorder writes for the tracking mode.
    struct DataChannels {
        int objectKind = 0; // 0 none, 1 LEDs, 2 markers, 3 body
        std::array<bool, 12> channel{};
        int count = 0;
        bool motion = false;
    };
    void SetupDataChannels();
    DataChannels channels;
    int recorderBitRate = 2000000;
    int recorderRate2 = 8000000;
    int recorderFrameRate = 30;
    int frameDivisor = 0;

    // Read-outs of the recorder (empty values without one).
    float GetMeasuredFrameRate() const;
    float GetMeasuredFrameRate2() const;
    int GetRecorderNominalRate() const;
    int GetDroppedFrameCount() const;
    int GetRecorderQueueMax() const;        // shown as "MQU: %d"
    int GetRecorderQueueMaxAtStop() const;  // logged with the dropped frames of a stop
    std::string GetTempAviFileName() const;
    std::string GetAviFileName() const;
    std::string GetTempDataFileName() const;
    std::string GetDataFileName() const;
    std::string GetRecordingFolder() const;
    void SetRecordingFolder(const std::string& folder); // "//Rec Folder"
    void SetRecordingFileNames(const std::string& videoPath, const std::string& videoName,
                               const std::string& dataPath, const std::string& dataName);
    void SetRecordingFileNames2(const std::string& videoPath, const std::string& videoName,
                                const std::string& dataPath, const std::string& dataName);
    uint64_t GetRecordedCount() const;
    uint64_t GetAviBytesWritten() const;
    bool IsVideoWriterOpen() const;
    void SetRecorderPaused(bool on);
    bool AreRecordingFilesOpen() const;
    // Seconds recorded and paused; 0.0 while the recorder is not recording.
    double GetRecordingTime() const;
    double GetRecordingPausedTime() const;

    // Recording requests. The DVR request is drawn on the video: its text colour and font.
    struct DvrRequest {
        int kind = 0;
        double time = 0.0;
        std::array<int, 6> values{};
        bool pending = false;
        std::array<uint8_t, 4> textColor{1, 1, 255, 255}; // blue, green, red, alpha
        int fontFace = 2;                                  // Hershey font face
        double fontHorizontalScale = 2.0, fontVerticalScale = 3.0, fontShear = 0.0;
        int fontThickness = 2, fontLineType = 8;
    };
    DvrRequest dvrRequest;
    void SetDvrRequestKind(int kind) { dvrRequest.kind = kind; }
    void SetDvrRequestTime(double time) { dvrRequest.time = time; }
    void SetDvrRequestPending(bool on) { dvrRequest.pending = on; }
    void ResetDvrRequest();
    void RequestRecordingStart();
    void ResumeRecording();
    void ResumeRecordingAt(uint64_t count);
    bool DiscardRecording();
    // Start and resume markers of the all-sources recording control, and this source's own.
    static inline std::atomic<bool> sharedStartFlag{false};
    static inline std::atomic<bool> sharedResumeMarker{false};
    bool startMarker = false;
    uint64_t resumeCount = 0;

    // Colour pick from the video by the tracker window.
    void SetColorPickActive(bool on)
    {
        colorPickActive = on;
        colorPickSticky = colorPickSticky || on;
    }
    void SetColorPickFlag(bool on) { colorPickFlag = on; }
    void SetColorPickPosition(int x, int y)
    {
        colorPickX = x;
        colorPickY = y;
    }
    bool colorPickActive = false, colorPickSticky = false, colorPickFlag = false;
    int colorPickX = -1, colorPickY = -1;

    int GetFrameWidth() const { return fullFrame_ ? fullFrame_->width : 0; }
    int GetFrameHeight() const { return fullFrame_ ? fullFrame_->height : 0; }
    static constexpr int GetFiberLayoutMargin() { return 60; }

    // Arena copies, frame-size change and the background image.
    void SaveArena();
    void RestoreArena();
    KST_Arena* SavedArena() { return savedArena_.get(); }
    void RescaleArena(int newWidth, int newHeight, int oldWidth, int oldHeight);
    void SetArenaHandleSize(int frameWidth);
    void SetZoneTransparency(float t);
    // Shapes appended to the arena or to zone `zone` (skipped when it does not exist): centre,
    // half sizes, angle in radians and the clipping operation (0 difference .. 3 union). A freehand
    // shape starts without points. The caller holds the engine lock.
    void AddCircleToArena(float x, float y, float halfWidth, float halfHeight, float angle, int operation);
    void AddEllipseToArena(float x, float y, float halfWidth, float halfHeight, float angle, int operation);
    void AddRectangleToArena(float x, float y, float halfWidth, float halfHeight, float angle, int operation);
    void AddFreehandToArena(float angle, int operation);
    void AddCircleToZone(int zone, float x, float y, float halfWidth, float halfHeight, float angle, int operation);
    void AddEllipseToZone(int zone, float x, float y, float halfWidth, float halfHeight, float angle, int operation);
    void AddRectangleToZone(int zone, float x, float y, float halfWidth, float halfHeight, float angle,
                            int operation);
    void AddFreehandToZone(int zone, float angle, int operation);
    void ExtendArenaShapeBounds(int shape, int x, int y);
    void ExtendZoneShapeBounds(int zone, int shape, int x, int y);
    // Every shape of the arena and of its zones removed; the arena and the zones stay.
    void ClearAllShapes();
    // The tracking window (the arena's box inside the frame) becomes the search region of the
    // LEDs, the markers and the body.
    void ApplyArenaBoundsToTrackers();
    // After any change of the arena's shapes or zones: outlines and bounds, the arena mask the
    // trackers use, the zone layer and the trackers' search regions.
    void ArenaChanged();
    // A background image is held by the object-contour tracker (captured or loaded).
    bool HasBackgroundImage() const;
    // The half-resolution background made again from the full one.
    void PrepareBackgroundBuffers();
    int GetCaptureWidth() const { return captureWidth; }
    int GetCaptureHeight() const { return captureHeight; }
    void SetCaptureWidth(int w) { captureWidth = w; }
    void SetCaptureHeight(int h) { captureHeight = h; }
    // Background image file: width and height (int32 little-endian), then width x height x 4 bytes.
    // A file of another size, or one shorter than a full image, leaves the background as it was.
    bool LoadBackgroundFromSettingsFile(const std::string& path);
    // An experiment format value below 1 skips the size check of the header (older files).
    bool LoadBackgroundImage(const std::string& path, int experimentFormat);
    bool SaveBackgroundImage(const std::string& path);
    static void MakeHalfBackground(uint8_t* half, int halfWidth, int halfHeight, const uint8_t* full,
                                   int fullRowBytes);
    int GetBackgroundWidth() const;
    // Working images made again for a new frame size; a present background is resampled into them.
    void ResizeWorkingImages(int newWidth, int newHeight);
    int GetBackgroundHeight() const;
    int captureWidth = 0, captureHeight = 0;
    // The background image as a recording's settings record carries it: frame width, height, 4
    // bytes per pixel and the pixel block. A record of another size, or with fewer pixel bytes than
    // the image needs, clears the background-present flag and is refused.
    struct BackgroundRecord {
        int32_t width = 0, height = 0, bytesPerPixel = 4;
        std::vector<uint8_t> pixels;
    };
    bool LoadBackgroundFromRecord(int width, int height, std::span<const uint8_t> pixels);
    // False, leaving the record as it was, when there is no full background of the frame's size.
    bool StoreBackgroundInRecord(BackgroundRecord& record);

    // Tracking events and zone sequences, held in the source's event set (events subsystem).
    // Index accessors check their index: out of range reads give the empty value, writes nothing.
    void CreateEventSet(DigitalOutputs& outputs);
    SourceEventSet* EventSet() { return eventSet_.get(); }
    int GetEventCount() const;
    KST_TrackEvent* GetEvent(int i) const;
    int GetEventId(int i) const;
    void SetEventId(int i, int id);
    std::string GetEventName(int i) const;
    void SetEventName(int i, const std::string& name);
    std::string GetEventShortName(int i) const;
    void SetEventShortName(int i, const std::string& name);
    int GetEventTarget(int i) const;
    void SetEventTarget(int i, int target);
    int GetEventZone(int i) const;
    void SetEventZone(int i, int zone);
    int GetEventOutputLine(int i) const;
    void AssignEventOutputLine(int i, int line, int kind);
    int GetZoneSeqCount() const;
    KST_ZoneSeq* GetZoneSeq(int i) const;
    int GetZoneSeqId(int i) const;
    void SetZoneSeqId(int i, int id);
    std::string GetZoneSeqName(int i) const;
    void SetZoneSeqName(int i, const std::string& name);
    std::string GetZoneSeqShortName(int i) const;
    void SetZoneSeqShortName(int i, const std::string& name);
    void SetZoneSeqText3(int i, const std::string& text);
    void SetZoneSeqOutlineColor(int i, uint8_t r, uint8_t g, uint8_t b);
    void SetZoneSeqFillColor(int i, uint8_t r, uint8_t g, uint8_t b);
    int GetZoneSeqStepCount(int i) const;
    int GetZoneSeqStepZone(int i, int j) const;
    void SetZoneSeqStepZone(int i, int j, int zone);
    bool IsZoneUsedByEvents(int zone) const;
    bool IsZoneInAnySequence(int zone) const;
    bool IsSequenceUsedByEvents(int sequence) const;
    void ShiftEventZoneIndexes(int removedZone);
    int FindZoneAnalysisEvent(int zone) const;
    int FindAnalysisEventForSequence(int sequence) const;

    // Per-field accessors of tracking event i (keys: settings/SettingsKeys.h, event suffixes).
    void GetEventColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void SetEventColor(int i, uint8_t r, uint8_t g, uint8_t b);
    bool GetEventAnimation(int i) const;
    void SetEventAnimation(int i, bool on);
    double GetEventThreshold(int i) const;
    void SetEventThreshold(int i, double value);
    double GetEventThresholdInUnits(int i) const;
    void SetEventThresholdInUnits(int i, double value);
    double GetEventPhotometryThreshold(int i) const;
    void SetEventPhotometryThreshold(int i, double value);
    double GetEventAngleTolerance(int i) const;
    void SetEventAngleTolerance(int i, double radians);
    int GetEventTimeThreshold(int i) const;
    void SetEventTimeThreshold(int i, int frames);
    int GetEventCondition(int i) const;
    void SetEventCondition(int i, int condition);
    bool GetEventUseAvCG(int i) const;
    void SetEventUseAvCG(int i, bool on);
    int GetEventActiveLED(int i) const;
    void SetEventActiveLED(int i, int led);
    int GetEventActiveMarker(int i) const;
    void SetEventActiveMarker(int i, int marker);
    int GetEventVectorLED1(int i) const;
    void SetEventVectorLED1(int i, int led);
    int GetEventVectorLED2(int i) const;
    void SetEventVectorLED2(int i, int led);
    int GetEventVectorMarker1(int i) const;
    void SetEventVectorMarker1(int i, int marker);
    int GetEventVectorMarker2(int i) const;
    void SetEventVectorMarker2(int i, int marker);
    int GetEventLEDConnection1(int i) const;
    void SetEventLEDConnection1(int i, int connection);
    int GetEventLEDConnection2(int i) const;
    void SetEventLEDConnection2(int i, int connection);
    int GetEventMarkerConnection1(int i) const;
    void SetEventMarkerConnection1(int i, int connection);
    int GetEventMarkerConnection2(int i) const;
    void SetEventMarkerConnection2(int i, int connection);
    int GetEventHeadingType(int i) const;
    void SetEventHeadingType(int i, int type);
    int GetEventHeadingZone(int i) const;
    void SetEventHeadingZone(int i, int zone);
    float GetEventHeadingCorrection(int i) const;
    void SetEventHeadingCorrection(int i, float degrees);
    int GetEventHeadingLeftLED(int i) const;
    void SetEventHeadingLeftLED(int i, int led);
    int GetEventHeadingRightLED(int i) const;
    void SetEventHeadingRightLED(int i, int led);
    int GetEventHeadingNoseLED(int i) const;
    void SetEventHeadingNoseLED(int i, int led);
    int GetEventHeadingNeckLED(int i) const;
    void SetEventHeadingNeckLED(int i, int led);
    int GetEventHeadingTypeMrk(int i) const;
    void SetEventHeadingTypeMrk(int i, int type);
    int GetEventHeadingZoneMrk(int i) const;
    void SetEventHeadingZoneMrk(int i, int zone);
    float GetEventHeadingCorrectionMrk(int i) const;
    void SetEventHeadingCorrectionMrk(int i, float degrees);
    int GetEventHeadingLeftMrk(int i) const;
    void SetEventHeadingLeftMrk(int i, int marker);
    int GetEventHeadingRightMrk(int i) const;
    void SetEventHeadingRightMrk(int i, int marker);
    int GetEventHeadingNoseMrk(int i) const;
    void SetEventHeadingNoseMrk(int i, int marker);
    int GetEventHeadingNeckMrk(int i) const;
    void SetEventHeadingNeckMrk(int i, int marker);
    int GetEventSignalType(int i) const;
    void SetEventSignalType(int i, int type);
    double GetEventPulseDuration(int i) const;
    void SetEventPulseDuration(int i, double seconds);
    // Set while the experiment mode shows or analyses recorded sessions, clear while new sessions
    // are added; the tracker window keeps the tracker settings of such a file source as recorded.
    void SetSessionDataMode(bool on) { sessionDataMode = on; }
    bool GetSessionDataMode() const { return sessionDataMode; }
    bool sessionDataMode = false;
    void SetEventStatisticsShown(bool on) { eventStatisticsShown = on; }
    bool IsEventStatisticsShown() const { return eventStatisticsShown; }
    bool eventStatisticsShown = false;

    // Analysis events (null or the empty value out of range).
    int GetAnalysisEventCount() const;
    KST_TrackEventAnal* GetAnalysisEvent(int i) const;
    int GetAnalysisEventTarget(int i) const;
    void SetAnalysisEventTarget(int i, int target);
    int GetAnalysisEventZone(int i) const;
    void SetAnalysisEventZone(int i, int zone);
    bool GetAnalysisEventUseAvCG(int i) const;
    void SetAnalysisEventUseAvCG(int i, bool on);
    int GetAnalysisEventActiveLED(int i) const;
    void SetAnalysisEventActiveLED(int i, int led);
    int GetAnalysisEventActiveMarker(int i) const;
    void SetAnalysisEventActiveMarker(int i, int marker);

    // Zone-sequence display fields.
    bool GetZoneSeqOutline(int i) const;
    void SetZoneSeqOutline(int i, bool on);
    bool GetZoneSeqFill(int i) const;
    void SetZoneSeqFill(int i, bool on);
    void GetZoneSeqOutlineColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;
    void GetZoneSeqFillColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const;

    // Index of the LED (marker) connection with that id, -1 when none.
    int FindLEDConnectionIndex(int id) const;
    int FindMarkerConnectionIndex(int id) const;

    // List maintenance after zone, fibre and playback changes, and the per-frame edges of a
    // combination. Lines outside 0..11 are kept in the event but never driven or marked.
    void UpdateEventsZoneCount();
    void ResetFibreEvents(int fibre);
    void CancelPendingSequenceEvents();
    void DeactivateEvent(int i, double dt);
    void UpdateGlobalCombinationState(bool active, int i);
    void UpdateSourceCombinationState(bool active, int i);
    void MarkOutputLineInUse(int line);

    // Photometry function of the source (installed by the main frame; absent: nothing happens).
    void SetPhotometry(std::unique_ptr<EnginePhotometry> photometry) { photometry_ = std::move(photometry); }
    EnginePhotometry* Photometry() { return photometry_.get(); }
    void ResetPhotometry();
    void UpdatePhotometry();
    void RemovePhotometryFibre(int fibre);
    void SetPhotometryFrameRate();
    void RebuildPhotometry();
    void RebuildPhotometryKeepRate();
    // The photometry source's fibres measured in the tracked frame; the main window is told when
    // a fibre has results.
    void StepPhotometry();
    // Windows in seconds; keys "//Fiber " + the zone's short name + " Tau0" (" Tau1", " Tau2").
    float GetFiberTau0(int fibre) const;
    float GetFiberTau1(int fibre) const;
    float GetFiberTau2(int fibre) const;
    void SetFiberTau0(int fibre, double seconds);
    void SetFiberTau1(int fibre, double seconds);
    void SetFiberTau2(int fibre, double seconds);
    // The photometry data file (".vqpt") of a recording of this source: written beside the video
    // while the photometry source records, read when a recorded session is viewed. Loading closes
    // the file loaded before; false when the file is missing, damaged or of another layout.
    bool LoadPhotometryTrackFile(const std::string& path);
    void ClosePhotometryTrackFile();
    bool HasPhotometryTrackFile() const { return photoReader_ != nullptr; }
    int64_t PhotometryTrackFrames() const;
    // Frame i (from 1; 0 reads the first record as well) of the loaded file: every fibre takes
    // its F, baseline and ratio and becomes ready; time is the frame's in seconds. False when i
    // is outside the video or the file, there is no arena, the file's fibres are not the zones or
    // the record cannot be read whole: then no fibre is ready.
    bool ReadPhotometryFrame(int64_t i, double& time);
    // The time of the file's last frame record (0.0 without one).
    double LastPhotometryFrameTime();
    // The path of the data file being written, empty when none is.
    std::string PhotometryTrackFileWritten() const;

    // Display layers: the frame and its layers handed to the renderer, and a layer stamped into a
    // frame region (zero layer bytes leave the frame as it is).
    void PresentFrame();
    static void CompositeLayer(uint8_t* destination, const uint8_t* layer, int blocksPerRow, int destinationSkip,
                               int rows, const uint8_t blend[16]);
    // The render thread's step for the selected source, engine lock held: the geometry-changed flag
    // is taken and cleared; true when it was set.
    bool TakeGeometryChanged();
    // Arena layer from the live arena, with its half-resolution copy (pixel (2x, 2y) becomes (x, y)).
    void RedrawArenaLayer();
    // Takes the engine lock: the Y range of the photometry plot starts again with the new zones.
    void RedrawZoneLayer();
    // The whole or the recent track (by the show-whole-track setting), and the object layer.
    void RedrawTrackLayer();
    // The object layer, over the fibre heat maps when there are some: every presented frame
    // uploads it whole, so anything the view shows in that layer has to go through here.
    void UploadObjectLayer();
    // The photometry fibres' heat maps (4 bytes a pixel, the frame's size; empty for none), swapped
    // in: layer gets the engine's last one back, to be drawn into again without a new allocation.
    // Takes the engine lock; the next upload of the object layer shows them under its drawings.
    void SwapFibreHeatLayer(std::vector<uint8_t>& layer);

    // Source state the main frame, the results thread and the 3D writer read.
    void SetCameraStarted(bool on) { cameraStarted = on; }
    bool IsCameraStarted() const { return cameraStarted; }
    // The run flag (armed); the process-wide marker holds its inverse.
    void SetRunFlag(bool on);
    bool IsSendingWithoutRun() const { return sendingCoordinates == 1 && !armed; }
    void SetStartupFlag(bool on) { startupFlag = on; }
    void SetNewResult(bool on) { newResult.store(on); }
    bool HasNewResult() const { return newResult.load(); }
    void SetNew3DResult(bool on) { new3DResult.store(on); }
    bool HasNew3DResult() const { return new3DResult.load(); }
    int GetFrameSize24() const { return fullFrame_ ? fullFrame_->size24 : 0; }
    int GetFrameSize32() const { return fullFrame_ ? fullFrame_->size32 : 0; }
    KST_Frame* GetFullFrame() { return fullFrame_.get(); }
    void SetMainWindow(platform::ReceiverId window) { mainWindow = window; }
    // Output lines 0..11 only; others are left alone.
    void SetOutputLineMode(int line, int mode);
    bool cameraStarted = false;
    bool startupFlag = false;
    std::atomic<bool> newResult{false};
    std::atomic<bool> new3DResult{false};
    static inline std::atomic<bool> notRunningMarker{true};
    // Two values the acquisition system sends in a copy-data message, kept process-wide when this
    // source is the camera interface's master source; the flag marks that such a message came.
    void StoreCopyDataValues(int value, uint8_t byte);
    void SetCopyDataFlag(bool on) { copyDataFlag.store(on); }
    static inline std::atomic<int> copyDataValue{0};
    static inline std::atomic<uint8_t> copyDataByte{0};
    static inline std::atomic<bool> copyDataFlag{false};

private:
    void RebuildPhotometryFibres(bool defaultWindows);
    std::unique_ptr<SourceEventSet> eventSet_;
    std::unique_ptr<EnginePhotometry> photometry_;
    void WritePhotometryRecord();
    void RecordedPhotometryStep();
    std::unique_ptr<PhotometryTrackReader> photoReader_;
    std::unique_ptr<PhotometryTrackWriter> photoWriter_;
    bool photoWriteFailed_ = false;
    bool ReadBackgroundFile(const std::string& path, bool checkSize);
    std::unique_ptr<KST_Arena> savedArena_;
    std::vector<uint8_t> heatLayer_;
    std::vector<uint8_t> objectOverHeat_; // the uploaded merge, kept to spare an allocation a frame

public:

    // Options of the body, LED and marker trackers the trackers read from their engine.
    struct TrackerOptions {
        bool ledDetailFilter = false;
        bool multipleAnimals = false;
        bool markerMultipleAnimals = false;
        bool markerAutoColors = false;
        int markerDetailFilter = 0;
        bool markerExtendedMode = false;
        int contourTreatment = 0;
        int bodyDetailFilter = 0;
        int bodyCloseContourLevel = 0;
        int objectBackgroundType = 0;
        bool useBackground = false;
        bool backgroundImagePresent = false;
        bool sendBodyCG = false;
        bool sendMotion = false;
        std::array<bool, 3> sendLEDCG{};
        std::array<bool, 12> sendMarkerCG{};
    };
    TrackerOptions tracker;

    // Connection lists of the LED and marker trackers (the settings records read and write them);
    // null when the engine has no such tracker.
    CMrkConnect* GetLEDConnections();
    CMrkConnect* GetMarkerConnections();
    // ---- Settings loaders: the arena removed before a load recreates it (the objects lose it too) ----
    void DeleteArena()
    {
        arena_.reset();
        if (objects_) {
            objects_->arena = nullptr;
        }
    }
};

} // namespace kst
