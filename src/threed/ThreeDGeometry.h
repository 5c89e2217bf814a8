#pragma once
#include <array>
#include <span>

#include "threed/CvCalib.h"

namespace kst {

// The camera geometry of the triangulation: per camera its intrinsics and three poses, per camera
// pair its fundamental matrix, and the ray and closest-approach computations on them.
//
// E1 maps the camera's first reference board into camera coordinates, E2 its second reference
// board (cameras inside a multi-reference chain), W the camera's reference board into the world
// board (identity unless chained). Not thread-safe: its owner serialises access.
class ThreeDGeometry {
public:
    static constexpr int kCameras = 9;
    static constexpr int kPairs = 36;
    static constexpr int kPoints = 12;

    struct Pair {
        int a, b;
    };
    // (0,1), (0,2) … (0,8), (1,2) … (7,8).
    static const std::array<Pair, kPairs>& PairTable();
    // Index of the pair (a, b) in either order; -1 for a == b or an index outside the cameras.
    static int PairIndex(int a, int b);

    struct Ray {
        cv::Vec3d centre;
        cv::Vec3d direction; // unit length
    };

    ThreeDGeometry();

    // E1 and E2 zero, W identity for every camera; no camera has a pose.
    void ResetTransforms();
    // Pose from row 0 (rotation vector, translation) of a rows x 6 extrinsics table; the intrinsics
    // are kept for the camera's rays. False (nothing changed) for a table without that row.
    bool BuildPose(const cv::Matx33d& k, const cv::Vec4d& dist, std::span<const double> extrinsics, int camera);
    // Camera on the far side of the board: E1 = E1 · S, S turning the board about its y axis onto
    // x in 0..extentB (extentA is the other board extent, not needed by the turn).
    bool BuildPoseSideB(const cv::Matx33d& k, const cv::Vec4d& dist, std::span<const double> extrinsics,
                        double extentA, double extentB, int camera);
    // E2 from row 1.
    bool BuildSecondPose(std::span<const double> extrinsics, int camera);
    // Chains the camera at a position from 2 on to the world through the camera at the position
    // before it: W(c) = W(c′) · E1(c′)⁻¹ · E2(c′).
    void ChainPosition(int camera, int previousCamera);

    bool HasPose(int camera) const { return hasPose_[Index(camera)]; }
    const cv::Matx44d& E1(int camera) const { return e1_[Index(camera)]; }
    const cv::Matx44d& E2(int camera) const { return e2_[Index(camera)]; }
    const cv::Matx44d& W(int camera) const { return w_[Index(camera)]; }
    const cv::Matx33d& K(int camera) const { return k_[Index(camera)]; }

    void SetPairMatrix(int pair, const cv::Matx33d& f);
    void ClearPairMatrices();
    bool HasPairMatrix(int pair) const { return hasF_[static_cast<size_t>(pair)]; }
    const cv::Matx33d& PairMatrix(int pair) const { return f_[static_cast<size_t>(pair)]; }

    // Undistorted pixel positions of the points, projected back with the camera's own K.
    void Undistort(int camera, std::span<const cv::Point2f> in, std::span<cv::Point2d> out) const;
    // The world ray through an undistorted pixel position of a camera with a pose.
    Ray RayThrough(int camera, const cv::Point2d& undistorted) const;

    // Closest approach of two rays: the midpoint of the shortest segment between them and its
    // length (single precision). False for parallel rays, which have no single closest pair.
    static bool ClosestApproach(const Ray& r1, const Ray& r2, cv::Vec3d& midpoint, float& distance);

    // |x_b' · F · x_a| for pixel positions of the pair's cameras a and b.
    double EpipolarResidual(int pair, const cv::Point2d& a, const cv::Point2d& b) const;

private:
    static size_t Index(int camera) { return static_cast<size_t>(camera); }
    static bool PoseFromRow(std::span<const double> extrinsics, int row, cv::Matx44d& out);
    void UpdateCameraToWorld(int camera);

    std::array<cv::Matx44d, kCameras> e1_, e2_, w_;
    std::array<cv::Matx44d, kCameras> toWorld_; // W · E1⁻¹, kept for the rays
    std::array<cv::Matx33d, kCameras> k_, kInv_;
    std::array<cv::Vec4d, kCameras> dist_;
    std::array<bool, kCameras> hasPose_{};
    std::array<cv::Matx33d, kPairs> f_;
    std::array<bool, kPairs> hasF_{};
};

} // namespace kst
