#pragma once
#include <memory>
#include <vector>

#include <functional>

#include "engine/camera/SimulatedCamera.h"
#include "threed/CvCalib.h"
#include "threed/StillFrameCalibration.h"
#include "threed/ThreeDSourceView.h"

namespace kst {

class CVistrel;

// A rigid transform: x' = r · x + t.
struct RigPose {
    cv::Matx33d r = cv::Matx33d::eye();
    cv::Vec3d t;
    cv::Vec3d Apply(const cv::Vec3d& x) const { return r * x + t; }
};

// A camera of the rig: known intrinsics and pose, and the simulated camera whose frames show
// what it sees.
struct RigCamera {
    cv::Matx33d k;
    cv::Vec4d dist;
    RigPose pose; // world → camera
    SimulatedCameraDriver driver;
};

// A multi-camera rig without hardware, for tests, tools and benchmarks: cameras with known
// intrinsics and poses around a printed chessboard (inner corners across x down, square in mm) and
// marker points, each camera's frames rendered through its simulated camera. The world is the
// board at its reference pose: x along the board's rows going down it, y across, z off its face
// towards the cameras.
class SimulatedRig {
public:
    SimulatedRig(int cameras, int width = 640, int height = 480, int across = 7, int down = 4, float square = 24.88f);

    int CameraCount() const { return static_cast<int>(cameras_.size()); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    RigCamera& Camera(int i) { return *cameras_[static_cast<size_t>(i)]; }
    const RigCamera& Camera(int i) const { return *cameras_[static_cast<size_t>(i)]; }

    // Board → world. Index 0 is the reference pose (identity); the others tilt and shift the board
    // in view of every camera.
    static RigPose BoardPose(int index);
    void SetBoardPose(const RigPose& pose) { board_ = pose; }
    const RigPose& GetBoardPose() const { return board_; }
    // The board's inner corners in board coordinates, in the order the calibration uses.
    std::vector<cv::Point3f> BoardCorners() const;

    // The picture camera i takes of the board at its current pose (4 bytes per pixel, top row
    // first), as its simulated camera delivers it.
    cv::Mat Render(int camera);
    // Where a world point appears in camera i (distortion applied); false when it lies behind it.
    bool Project(int camera, const cv::Vec3d& world, cv::Point2d& pixel) const;
    std::vector<cv::Point2f> ProjectCorners(int camera) const;

    // The rig's true calibration as a calibration result: intrinsics, the reference row of every
    // camera, no pairs; frameCount further rows are zero.
    void FillCalibration(CVistrel& m, int frameCount) const;

private:
    void RenderInto(int camera, uint8_t* frame32, int width, int height);

    int width_, height_, across_, down_;
    float square_;
    RigPose board_;
    cv::Mat texture_; // the printed board, 8 bits grey
    double texelsPerMm_;
    std::vector<std::unique_ptr<RigCamera>> cameras_;
    std::vector<std::vector<cv::Point2f>> rays_; // per camera and pixel: its ideal image position
};

// The rig's cameras as the 3D code sees its sources: cameras 0 .. n − 1 in use, colour markers.
class RigSourceView final : public ThreeDSourceView {
public:
    explicit RigSourceView(int cameras) : cameras_(cameras) {}
    int GetTrackingMode() const override { return 3; }
    bool IsSourceInUse(int source) const override { return source >= 0 && source < cameras_; }

private:
    int cameras_;
};

// A calibration's snapshots as the rig's cameras take them: the reference and main-reference
// frames show the board at its reference pose, every other picture at BoardPose(1 + index) (chain
// steps from BoardPose(40 + index)). blank, when set, picks pictures that show an empty floor.
class RigFrames final : public StillFrames {
public:
    explicit RigFrames(SimulatedRig& rig) : rig_(rig) {}
    bool Frame(int source, SnapshotKind kind, int index, cv::Mat& bgra) override;

    std::function<bool(int source, SnapshotKind kind, int index)> blank;
    int limit = 200; // pictures per source and kind before the rig runs out

private:
    SimulatedRig& rig_;
};

} // namespace kst
