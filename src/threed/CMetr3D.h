#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "engine/MrkConnect.h"
#include "equipment/SyncEnvironment.h"
#include "platform/FileResult.h"
#include "platform/PostedMessages.h"
#include "platform/RecursiveLock.h"
#include "settings/records/ThreeDRecords.h"
#include "threed/ThreeDGeometry.h"
#include "threed/ThreeDSourceView.h"

namespace kst {

// Message to the 3D view's window: a new live 3D frame is ready.
constexpr uint32_t kMsg3DViewRefresh = platform::kWmUser + 0x15; // 0x415

struct Point2D {
    float x = 0.0f, y = 0.0f;
};

struct Point3DResult {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool visible = false;
};

struct Frame2D {
    int frame = 0; // frame number − 1
    double time = 0.0;
    std::array<Point2D, ThreeDGeometry::kPoints> points{};
};

struct Frame3D {
    int frame = 0;
    double time = 0.0;
    std::array<Point3DResult, ThreeDGeometry::kPoints> points{};
};

struct BoundingBox {
    float min[3] = {100000.0f, 100000.0f, 100000.0f};
    float max[3] = {-100000.0f, -100000.0f, -100000.0f};
    void Reset() { *this = BoundingBox(); }
    void Widen(const Point3DResult& p);
};

// Result codes of LoadDV3.
enum class Dv3Load { kLoaded, kNoFile, kNoPoints, kBadLine };

// The triangulation object: turns the 2D positions of up to twelve tracked points in up to nine
// calibrated cameras into 3D positions (millimetres of the calibration board), online per frame
// from the synchronisation thread, and offline for recorded sessions.
//
// Threads: the synchronisation thread calls the ThreeDSync operations under Lock(); the
// user-interface thread changes settings, mappings and paths and runs the offline work, taking the
// same lock wherever the live path reads what it changes.
class CMetr3D final : public ThreeDReconstruction, public ThreeDSync {
public:
    static constexpr int kCameras = ThreeDGeometry::kCameras;
    static constexpr int kPairs = ThreeDGeometry::kPairs;
    static constexpr int kPoints = ThreeDGeometry::kPoints;
    static constexpr float kNoPair = -10000.0f;   // no camera pair saw the point
    static constexpr float kNoMatch = -11000.0f;  // pairs saw it, none passed the tolerance
    // A session longer than this (about 15 hours at 100 frames per second) comes from a damaged
    // file; the offline loaders stop there.
    static constexpr int kMaxOfflineFrames = 6'000'000;

    CMetr3D();
    ~CMetr3D() override;
    CMetr3D(const CMetr3D&) = delete;
    CMetr3D& operator=(const CMetr3D&) = delete;

    void SetSourceView(const ThreeDSourceView* view) { view_ = view; }
    void SetRefreshWindow(platform::ReceiverId window) { refreshWindow_.store(window); }

    // --- geometry (the calibration manager's RebuildGeometry)
    ThreeDGeometry& Geometry() { return geometry_; }
    const ThreeDGeometry& Geometry() const { return geometry_; }
    void SetCalibrated(bool on) { calibrated_.store(on); }
    // The board stood upright during the reference: the result's y and z come from the world's z
    // and x.
    void SetVerticalReference(bool on) { verticalReference_.store(on); }

    // --- settings (ThreeDReconstruction)
    ThreeDReconstructSettings GetSettings() const override;
    void SetSettings(const ThreeDReconstructSettings& s) override;
    CMrkConnect& Connections() override { return connections_; }
    double GetRayTolerance() const { return rayTolerance_.load(); }
    void SetRayTolerance(double mm) { rayTolerance_.store(mm); }
    double GetEpipolarTolerance() const { return epipolarTolerance_.load(); }
    void SetEpipolarTolerance(double v) { epipolarTolerance_.store(v); }
    bool GetUsePairwise() const { return usePairwise_.load(); }
    void SetUsePairwise(bool on) { usePairwise_.store(on); }
    int GetDataSource() const { return dataSource_.load(); } // 0 AVI files, 1 DVT files
    void SetDataSource(int s) { dataSource_.store(s); }
    bool GetOnline() const { return online_.load(); }
    void SetOnline(bool on) { online_.store(on); }
    bool GetRecordOnline() const { return recordOnline_.load(); }
    void SetRecordOnline(bool on) { recordOnline_.store(on); }

    // --- points
    // The user's choice that the camera tracks the point for 3D (kept apart from whether the
    // tracker found it in the current frame).
    void SetPointMapping(int camera, int point, bool mapped);
    bool IsPointMapped(int camera, int point) const;
    bool IsPointSelected(int point) const;
    int CountSelectedPoints() const;
    // How many cameras in use map the point.
    int CountMappingCameras(int point) const;
    void SetPointColor(int point, int r, int g, int b);
    void SetConnectionColor(int point, int r, int g, int b);
    std::array<float, 3> GetPointColor(int point) const;
    std::array<float, 3> GetConnectionColor(int point) const;

    // --- live data (synchronisation thread, under Lock())
    // Positions of the source's points (x, y pairs; (0, 0) or negative for a point not found).
    void CopyPoints(int source, std::span<const float> xy, int count);
    void SetFrameTime(int frameNumber, double time);
    void ReconstructFrame();
    Point3DResult GetResult(int point) const;

    // ThreeDSync.
    platform::RecursiveLock& Lock() override { return lock_; }
    bool IsCalibrated() const override { return calibrated_.load(); }
    bool Reconstructs() const override { return online_.load(); }
    bool RecordsData() const override;
    void MarkNewData() override { SetFileActive(true); }
    void SetFrame(int frameNumber, double frameTime) override { SetFrameTime(frameNumber, frameTime); }
    void SetPositions(int source, std::span<const float> xy, bool markers) override;
    void Reconstruct() override { ReconstructFrame(); }
    std::vector<TdtPoint3D> GetPoints(bool markers) override;

    // --- online file
    void SetDataPath(const std::string& path);
    std::string GetDataPath() const;
    void SetSecondPath(const std::string& path);
    std::string GetSecondPath() const;
    // Creates the data path as a new file (never replacing one); the file stays inactive until the
    // first recorded frame.
    platform::FileResult OpenOnlineFile();
    void CloseOnlineFile();
    void DeleteOnlineFile();
    void SetFileActive(bool on);
    bool IsFileActive() const { return fileActive_.load(); }
    // False once a write to the online file failed (the file is then closed and recording goes on
    // without it).
    bool OnlineFileHealthy() const { return !onlineWriteFailed_.load(); }

    void ResetOnline();
    void Invalidate();

    // --- offline
    bool CanReconstruct() const;
    // Loads the 2D data of every qualifying file source; false when any of them could not be read.
    bool LoadSourceData();
    int CommonFrameCount() const;
    bool FrameUsable(int f) const;
    // Reconstructs every usable frame into path (replaced whole, never left half written).
    platform::FileResult ReconstructOffline(const std::string& path);
    Dv3Load LoadDV3(const std::string& path);

    bool Has3DData() const { return has3DData_.load(); }
    const std::vector<Frame3D>& Frames3D() const { return frames3D_; }
    const std::vector<Frame2D>& Frames2D(int camera) const { return frames2D_[static_cast<size_t>(camera)]; }
    const BoundingBox& Box() const { return box_; }
    int PointsPerFrame() const { return offlinePoints_; }
    // Offline input of tools and tests: the 2D frames of a camera as read from its source.
    void SetOfflineFrames(int camera, std::vector<Frame2D> frames);
    void SetOfflinePointCount(int n) { offlinePoints_ = n; }

    static int PointsForMode(int trackingMode, bool offline);

private:
    struct PairWork {
        cv::Vec4d mid{0, 0, 0, 1};
        bool accepted = false;
        double distance = -1.0;
    };

    bool CameraInUse(int camera, bool offline) const;
    // The rays of every point of the 2D table in every camera in use that sees it.
    void ComputeRays(int points, bool offline);
    // Triangulates point p from the rays; offline keeps the pair midpoints and applies the outlier
    // rule.
    Point3DResult SolvePoint(int p, bool offline, int lastCamera);
    bool ReadDvtSource(const OfflineSource& s);
    bool ReadAviSource(const OfflineSource& s);
    bool ReadBinaryDvtSource(const OfflineSource& s, const std::vector<int>& mappedPoints);
    void WriteOnline(const char* text);
    void RecountSelected();
    void PostRefresh();

    mutable platform::RecursiveLock lock_;
    const ThreeDSourceView* view_ = nullptr;
    std::atomic<platform::ReceiverId> refreshWindow_{0};
    ThreeDGeometry geometry_;
    std::atomic<bool> calibrated_{false};
    std::atomic<bool> verticalReference_{false};

    std::atomic<double> rayTolerance_{5.0};
    std::atomic<double> epipolarTolerance_{0.05};
    std::atomic<bool> usePairwise_{false};
    std::atomic<int> dataSource_{0};
    std::atomic<bool> online_{true};
    std::atomic<bool> recordOnline_{true};
    ThreeDReconstructSettings viewSettings_; // the 3D view's part of the record

    // 2D table (under lock_).
    std::array<std::array<Point2D, kPoints>, kCameras> table_{};
    std::array<std::array<bool, kPoints>, kCameras> present_{};
    std::array<std::array<std::atomic<bool>, kPoints>, kCameras> mapped_{};
    std::array<std::atomic<bool>, kPoints> selected_{};
    std::array<Point3DResult, kPoints> results_{};
    std::array<std::array<float, 3>, kPoints> pointColors_{};
    std::array<std::array<float, 3>, kPoints> trajectoryColors_{};
    std::array<std::array<ThreeDGeometry::Ray, kPoints>, kCameras> rays_{};
    std::array<std::array<cv::Point2d, kPoints>, kCameras> undistorted_{};
    std::array<std::array<bool, kPoints>, kCameras> rayReady_{};
    std::array<PairWork, kPairs> pairs_{};

    int frameNumber_ = 0;
    double frameTime_ = 0.0;
    std::string dataPath_, secondPath_;
    std::FILE* onlineFile_ = nullptr;
    std::atomic<bool> fileActive_{false};
    std::atomic<bool> onlineWriteFailed_{false};

    CMrkConnect connections_;

    // Offline (user-interface thread).
    int offlinePoints_ = 0;
    std::array<std::vector<Frame2D>, kCameras> frames2D_;
    std::array<bool, kCameras> offlineLoaded_{};
    int offlineFirstSource_ = -1;
    int offlineLastSource_ = -1;
    std::vector<Frame3D> frames3D_;
    BoundingBox box_;
    std::atomic<bool> has3DData_{false};
};

} // namespace kst
