#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/FileResult.h"
#include "platform/PostedMessages.h"
#include "platform/RecursiveLock.h"
#include "platform/SafeFiles.h"
#include "settings/records/ThreeDRecords.h"
#include "threed/CvCalib.h"
#include "threed/ThreeDSourceView.h"

namespace kst {

class CMetr3D;
class CalibrationWorkers;
class CalibrationFrontEnd;
class CalibrationSounds;

// Message from the calibration workers to the main window: wParam 1 finished, 2 failed for lack of
// a reference frame, 0 failed otherwise.
constexpr uint32_t kMsg3DCalibrationEnd = platform::kWmUser + 0x14; // 0x414

// The kinds of snapshot a calibration asks a camera for, and the worker set each one wakes.
enum class SnapshotKind : int {
    kReference = 0,     // reference set
    kMainReference = 1, // multi-reference-first set
    kPair = 2,          // multi-reference set
    kCamera = 3,        // reference set: the camera phase runs on the reference worker
    kPairwise = 4,      // pairwise set
};
constexpr int kSnapshotKinds = 5;

// Adjacent reference positions of a multi-reference chain.
struct CamPair {
    int a = 0, b = 0;
};

// A camera's calibration as the calibration file and the triangulation keep it.
struct CameraCalibration {
    cv::Matx33d k = cv::Matx33d::eye();
    cv::Vec4d dist;                // k1, k2, p1, p2
    std::vector<double> extrinsics; // rows x 6: rotation vector, translation; one row per view
    std::vector<double> viewErrors; // one per view: the reprojection error of the view, pixels
    double rms = 0.0;               // the camera's overall reprojection error, pixels
    bool hasIntrinsics = false;
    int Rows() const { return static_cast<int>(extrinsics.size() / 6); }
};

// The process-wide 3D calibration manager: the calibration settings and results, the per-camera
// corner stores and snapshots of a running calibration, the reference chain of a multi-reference
// calibration, and the step flags through which the main frame's calibration timer and the four
// calibration workers hand the procedure to each other.
//
// Threads: the user-interface thread owns the settings and serves the step requests; the workers
// run their steps under the first calibration lock (reference, main reference, pairs) or the
// second (pairwise trials). Every flag and counter both sides touch is atomic.
class CVistrel final : public ThreeDCalibration {
public:
    static constexpr int kCameras = ThreeDCalibration::kCameras;
    static constexpr int kPairs = ThreeDCalibration::kPairs;
    static constexpr int kMaxFrames = 100;   // snapshots per camera a file may name
    static constexpr int kMaxCorners = 400;  // inner corners across x down a board may have
    static constexpr int kGridChoices = 7;

    // startWorkers false: no worker threads (file tools and fuzzing drive nothing).
    CVistrel(int width, int height, bool startWorkers = true);
    ~CVistrel() override;
    CVistrel(const CVistrel&) = delete;
    CVistrel& operator=(const CVistrel&) = delete;

    // --- collaborators (none owned; each may be null)
    void SetTriangulation(CMetr3D* metr) { metr_ = metr; }
    CMetr3D* Triangulation() const { return metr_; }
    void SetSourceView(const ThreeDSourceView* view) { view_ = view; }
    const ThreeDSourceView* SourceView() const { return view_; }
    void SetFrontEnd(CalibrationFrontEnd* frontEnd) { frontEnd_ = frontEnd; }
    CalibrationFrontEnd* FrontEnd() const { return frontEnd_; }
    void SetSounds(CalibrationSounds* sounds) { sounds_ = sounds; }
    CalibrationSounds* Sounds() const { return sounds_; }
    void SetMainWindow(platform::ReceiverId window) { mainWindow_.store(window); }
    platform::ReceiverId GetMainWindow() const { return mainWindow_.load(); }
    CalibrationWorkers* Workers() const { return workers_.get(); }
    bool WorkersRunning() const;

    // --- settings
    int GetFrameWidth() const { return width_; }
    int GetFrameHeight() const { return height_; }
    // Settings and state back to their defaults for a frame size (a settings reset).
    void Reset(int width, int height);
    int GetBoardWidth() const { return settings_.boardWidth; }   // inner corners across
    int GetBoardHeight() const { return settings_.boardHeight; } // inner corners down
    float GetSquareSize() const { return settings_.squareSize; }
    void SetBoard(int across, int down, float squareMm);
    void SetGridSize(int index); // "8 x 5 (5.0 mm)" … "8 x 5 (101.63 mm)"
    static const char* GridName(int index);
    int GetCalibFrameCount() const { return settings_.frameCount; }
    void SetCalibFrameCount(int n) { settings_.frameCount = n; }
    int GetCalibFrameDelay() const { return settings_.frameDelay; }
    void SetCalibFrameDelay(int s) { settings_.frameDelay = s; }
    int GetRefFrameDelay() const { return settings_.refFrameDelay; }
    void SetRefFrameDelay(int s) { settings_.refFrameDelay = s; }
    bool GetMeasureSnapshotQuality() const { return settings_.measureSnapshotQuality; }
    void SetMeasureSnapshotQuality(bool on) { settings_.measureSnapshotQuality = on; }
    bool GetVerticalReference() const { return settings_.verticalReference; }
    void SetVerticalReference(bool on) { settings_.verticalReference = on; }
    bool GetPairwiseCalib() const { return settings_.pairwiseCalib; }
    void SetPairwiseCalib(bool on) { settings_.pairwiseCalib = on; }
    bool GetUseAllTrialsForPairwise() const { return settings_.useAllTrialsForPairwise; }
    void SetUseAllTrialsForPairwise(bool on) { settings_.useAllTrialsForPairwise = on; }
    int GetPairwiseTrialCount() const { return settings_.pairwiseTrialCount; }
    void SetPairwiseTrialCount(int n) { settings_.pairwiseTrialCount = n; }
    int GetCalibType() const { return calibType_; } // 0 single reference, 1 multi-reference
    void SetCalibType(int type) { calibType_ = type; }
    bool GetShowCorners() const { return showCorners_; }
    void SetShowCorners(bool on) { showCorners_ = on; }
    bool GetSideB(int camera) const;
    void SetSideB(int camera, bool sideB);

    // --- state flags (see the calibration timer and the workers)
    enum Flag : int {
        kCalibrated,
        kPairwisePresent,
        kCalibrating,
        kReferencePhase,
        kReferenceRequest,
        kMultiRefPhase,
        kPairRequest,        // multi-reference pair snapshot
        kMainRefRequest,
        kReversalAllowed,
        kUserNextPair,       // multi-reference
        kCameraPhase,
        kCameraRequest,
        kPairwisePhase,
        kPairwiseRequest,
        kUserNextPairwise,
        kPairAccepted,
        kStopRequest,
        kFinishRequest,
        kInterruptRequest,
        kFirstSnapshot,
        kFlagCount
    };
    bool Get(Flag f) const { return flags_[static_cast<size_t>(f)].load(); }
    void Set(Flag f, bool on) { flags_[static_cast<size_t>(f)].store(on); }
    // Clears the flag and tells whether it was set (a request is served once).
    bool Take(Flag f) { return flags_[static_cast<size_t>(f)].exchange(false); }

    bool IsCalibrating() const { return Get(kCalibrating); }
    void SetMainRefStepPending(bool on) { Set(kMainRefRequest, on); }
    void SetMultiRefStepPending(bool on) { Set(kPairRequest, on); }
    void SetSnapshotStepPending(bool on) { Set(kCameraRequest, on); }
    void SetPairStepPending(bool on) { Set(kPairwiseRequest, on); }
    void SetFinishStepPending(bool on) { Set(kFinishRequest, on); }
    void SetRefSnapshotPending(bool on) { Set(kReferenceRequest, on); }
    void SetStopPending(bool on) { Set(kStopRequest, on); }

    int GetAttempts() const { return attempts_.load(); }
    int GetCurrentCamera() const { return currentCamera_.load(); }
    int GetPairIndex() const { return pairIndex_.load(); }
    int GetAcceptedPairwise() const { return acceptedPairwise_.load(); }
    int GetPairFirst() const { return pairFirst_.load(); }
    int GetPairSecond() const { return pairSecond_.load(); }
    int GetCurrentPosition() const { return currentPosition_.load(); }
    int GetNextPosition() const { return nextPosition_.load(); }
    int GetUsedCameraCount() const { return usedCameraCount_.load(); }
    int GetLastUsedCamera() const { return lastUsedCamera_.load(); }
    bool IsUsedInCalibration(int camera) const;
    // The cameras of a pair of the pair table that are both used.
    bool PairUsed(int pair) const;

    // --- procedure
    void StartCalibration();
    void ReleaseCalibrationData();
    // Ends a running procedure from the user-interface side: every request and phase flag cleared,
    // calibrating cleared (the main frame's calibration reset).
    void ResetProcedure();
    bool AnyPairCalibrated() const;
    bool HasSideBCamera() const;
    bool SidesDiffer() const;
    int CountReferencePositions() const;
    void RebuildGeometry();
    std::vector<CamPair> GetPositionPairs() const;
    int GetReferencePosition(int camera) const;
    int GetPositionCamera(int position) const;
    int GetReferenceCount(int camera) const;

    // --- snapshots: the camera frame path (capture thread of each camera)
    // Asks the camera of a source for a snapshot (the main frame, under the source's engine lock).
    void RequestSnapshot(int source, SnapshotKind kind);
    bool HasSnapshotRequest(int source, SnapshotKind kind) const;
    // A camera frame (top row first, 4 bytes per pixel): when the source has a snapshot request it
    // becomes the source's snapshot (stored bottom row first, as frame buffers are), the request is
    // cleared and the matching worker is woken. True when a snapshot was taken.
    bool DeliverCameraFrame(int source, const uint8_t* bgra, int width, int height, size_t stride);
    cv::Mat& Snapshot(int camera) { return snapshots_[static_cast<size_t>(camera)]; }
    void ReleaseSnapshots();

    // --- corner stores
    using Corners = std::vector<cv::Point2f>;
    std::vector<Corners>& StoreA(int camera) { return storeA_[static_cast<size_t>(camera)]; }
    std::vector<Corners>& StoreB(int camera) { return storeB_[static_cast<size_t>(camera)]; }
    // The board's corners in board coordinates (mm): x along the rows down the board, y across.
    std::vector<cv::Point3f> BoardPoints() const;

    // --- results
    const CameraCalibration& Camera(int camera) const { return cameras_[static_cast<size_t>(camera)]; }
    CameraCalibration& MutableCamera(int camera) { return cameras_[static_cast<size_t>(camera)]; }
    // The rows of a camera's extrinsics the file layout implies: snapshots + 1, one more inside a
    // multi-reference chain. 0 for a snapshot count outside 0..kMaxFrames.
    int ExpectedRows(int camera) const;
    bool HasPair(int pair) const;
    cv::Matx33d Pair(int pair) const;
    void SetPairMatrix(int pair, const cv::Matx33d& f);
    void ClearPairs();
    // Reference tables as stored (camera → position, position → camera).
    void SetReferenceTables(const std::array<int, kCameras>& cameraPosition, const std::array<int, kCameras>& positionCamera);

    // --- calibration file (the file being written and the current file's name)
    std::string GetFileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    // Starts writing a calibration file: nothing reaches path until CloseCalibrationFile.
    platform::FileResult OpenCalibrationFile(const std::string& path);
    bool IsCalibrationFileOpen() const;
    // Completes the file (replacing what was at its path); false when it could not be written.
    platform::FileResult CloseCalibrationFile();
    // Drops the file being written; the path keeps what it had.
    void DeleteCalibrationFile();
    std::string GetCalibrationFilePath() const;
    // Appends to the file being written (records of the workers and of saving).
    bool AppendToCalibrationFile(std::span<const uint8_t> bytes);

    // Saved overlay flags of a source, restored when a calibration ends.
    void SaveOverlayFlags(int source, bool fileName, bool timeCode);
    std::pair<bool, bool> GetSavedOverlayFlags(int source) const;

    // Posts the end of the calibration to the main window.
    void PostEnd(int outcome) const;

    // --- ThreeDCalibration (the settings records)
    ThreeDCalibSettings GetSettings() const override { return settings_; }
    void SetSettings(const ThreeDCalibSettings& s) override { settings_ = s; }
    bool IsCalibrated() const override { return Get(kCalibrated); }
    void SetCalibrated(bool on) override;
    bool HasPairwiseCalib() const override { return Get(kPairwisePresent); }
    void SetHasPairwiseCalib(bool on) override { Set(kPairwisePresent, on); }
    bool IsMultiRef() const override { return calibType_ == 1; }
    void SetMultiRef(bool on) override { calibType_ = on ? 1 : 0; }
    bool GetPairTrialsByNumber() const override { return multiRefByTrials_; }
    int GetMaxPairTrials() const override { return multiRefTrials_; }
    void SetPairTrials(bool byNumber, int maxTrials) override;
    CameraMap GetCameraMap(int which) const override;
    void SetCameraMap(int which, const CameraMap& map) override;
    bool GetBoardSide(int source) const override { return GetSideB(source); }
    void SetBoardSide(int source, bool sideB) override { SetSideB(source, sideB); }
    Matrix GetCameraMatrix(int camera) const override;
    std::array<double, 4> GetCameraCoefficients(int camera) const override;
    void SetCameraIntrinsics(int camera, const Matrix& m, const std::array<double, 4>& coefficients) override;
    std::vector<double> GetCameraExtrinsics(int camera) const override;
    void SetCameraExtrinsics(int camera, int rows, std::vector<double> table) override;
    std::vector<double> GetCameraReference(int camera) const override;
    void SetCameraReference(int camera, std::vector<double> row) override;
    double GetCameraValue(int camera) const override;
    void SetCameraValue(int camera, double value) override;
    void ResetPairs() override { ClearPairs(); }
    bool IsPairPresent(int pair) const override { return HasPair(pair); }
    Matrix GetPairMatrix(int pair) const override;
    void SetPair(int pair, const Matrix& m) override;

    // The two calibration locks (reference steps; pairwise trials).
    platform::RecursiveLock& FirstLock() { return firstLock_; }
    platform::RecursiveLock& SecondLock() { return secondLock_; }

    // Counters a running calibration advances (the workers).
    void SetAttempts(int n) { attempts_.store(n); }
    void SetCurrentCamera(int c) { currentCamera_.store(c); }
    void SetPairIndex(int k) { pairIndex_.store(k); }
    void SetAcceptedPairwise(int n) { acceptedPairwise_.store(n); }
    void SetPairCameras(int first, int second);
    void SetPositions(int current, int next);
    // Records the current pair at the current and next reference positions (main-reference and
    // pair steps).
    void RecordReference();
    // Exchanges the cameras of positions 0 and 1 (a chain reversal).
    void ReverseFirstPair();
    bool CameraDataWritten() const { return cameraRecordsWritten_; }
    void SetCameraDataWritten(bool on) { cameraRecordsWritten_ = on; }

private:
    void ResetState();
    bool ValidCamera(int camera) const { return camera >= 0 && camera < kCameras; }

    int width_, height_;
    ThreeDCalibSettings settings_;
    int calibType_ = 0;
    bool multiRefByTrials_ = false;
    int multiRefTrials_ = 10;
    bool showCorners_ = true;
    std::array<bool, kCameras> sideB_{};

    std::array<std::atomic<bool>, kFlagCount> flags_{};
    std::atomic<int> attempts_{0}, currentCamera_{-1}, pairIndex_{0}, acceptedPairwise_{0};
    std::atomic<int> pairFirst_{0}, pairSecond_{0}, currentPosition_{0}, nextPosition_{1};
    std::atomic<int> usedCameraCount_{0}, lastUsedCamera_{-1};
    std::array<std::atomic<bool>, kCameras> used_{};
    std::array<std::array<std::atomic<bool>, kSnapshotKinds>, kCameras> requests_{};

    std::array<CameraCalibration, kCameras> cameras_;
    std::array<bool, kPairs> pairPresent_{};
    std::array<cv::Matx33d, kPairs> pairs_;
    std::array<int, kCameras> referencePosition_{};
    std::array<int, kCameras> positionCamera_{};
    std::array<int, kCameras> referenceCount_{};
    std::vector<CamPair> positionPairs_;

    std::array<std::vector<Corners>, kCameras> storeA_, storeB_;
    std::array<cv::Mat, kCameras> snapshots_;
    std::mutex snapshotLock_; // a capture thread's copy against the snapshots' release
    std::array<std::pair<bool, bool>, kCameras> savedOverlays_{};

    mutable platform::RecursiveLock fileLock_;
    std::unique_ptr<platform::ReplacingFileWriter> file_;
    std::string filePath_;
    std::string fileName_;
    bool cameraRecordsWritten_ = false;

    platform::RecursiveLock firstLock_, secondLock_;
    std::atomic<platform::ReceiverId> mainWindow_{0};
    CMetr3D* metr_ = nullptr;
    const ThreeDSourceView* view_ = nullptr;
    CalibrationFrontEnd* frontEnd_ = nullptr;
    CalibrationSounds* sounds_ = nullptr;
    std::unique_ptr<CalibrationWorkers> workers_; // last: its threads stop before the rest goes
};

} // namespace kst
