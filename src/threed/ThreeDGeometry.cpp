/*
 * Turns per-camera calibration rows into camera-to-world transforms, and pixels into world rays
 * whose closest approach gives a 3D point. For each camera, E1 takes its reference board to the
 * camera and W takes that board to the world; the cached camera-to-world matrix is W times the
 * inverse of E1. Build a camera's pose first, then its second pose, then chain the cameras in
 * order, because building a pose resets the other two. Pair matrices are kept apart and serve only
 * the epipolar check.
 */
#include "threed/ThreeDGeometry.h"

#include <cmath>
#include <vector>

namespace kst {

namespace {

constexpr double kParallel = 1e-12; // 1 − w² below this: the rays are parallel

cv::Matx44d Zero44() { return cv::Matx44d::zeros(); }

} // namespace

const std::array<ThreeDGeometry::Pair, ThreeDGeometry::kPairs>& ThreeDGeometry::PairTable() {
    static const std::array<Pair, kPairs> table = [] {
        std::array<Pair, kPairs> t{};
        size_t k = 0;
        for (int a = 0; a < kCameras; ++a)
            for (int b = a + 1; b < kCameras; ++b) t[k++] = {a, b};
        return t;
    }();
    return table;
}

// Gives the position in PairTable's order, whichever camera comes first, or -1 for equal or
// out-of-range cameras. With four cameras, (3, 1) is swapped to (1, 3) and gives 1 * 6 / 2 + 1 =
// 4, after 01, 02, 03 and 12.
int ThreeDGeometry::PairIndex(int a, int b) {
    if (a > b) std::swap(a, b);
    if (a < 0 || b >= kCameras || a == b) return -1;
    // Pairs before a: sum over i < a of (kCameras − 1 − i).
    return a * (2 * kCameras - a - 1) / 2 + (b - a - 1);
}

ThreeDGeometry::ThreeDGeometry() {
    ResetTransforms();
    ClearPairMatrices();
}

void ThreeDGeometry::ResetTransforms() {
    for (int c = 0; c < kCameras; ++c) {
        e1_[Index(c)] = Zero44();
        e2_[Index(c)] = Zero44();
        w_[Index(c)] = cv::Matx44d::eye();
        toWorld_[Index(c)] = cv::Matx44d::eye();
        k_[Index(c)] = cv::Matx33d::eye();
        kInv_[Index(c)] = cv::Matx33d::eye();
        dist_[Index(c)] = cv::Vec4d();
        hasPose_[Index(c)] = false;
    }
}

// A row is six numbers, a rotation vector and then a translation, so row 1 needs at least 12
// values. On false, out is left as it was.
bool ThreeDGeometry::PoseFromRow(std::span<const double> extrinsics, int row, cv::Matx44d& out) {
    const size_t at = static_cast<size_t>(row) * 6;
    if (extrinsics.size() < at + 6) return false;
    for (size_t i = at; i < at + 6; ++i)
        if (!std::isfinite(extrinsics[i])) return false;
    cv::Matx33d r;
    cv::Rodrigues(cv::Vec3d(extrinsics[at], extrinsics[at + 1], extrinsics[at + 2]), r);
    out = cv::Matx44d::eye();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out(i, j) = r(i, j);
        out(i, 3) = extrinsics[at + 3 + static_cast<size_t>(i)];
    }
    return true;
}

void ThreeDGeometry::UpdateCameraToWorld(int camera) {
    toWorld_[Index(camera)] = w_[Index(camera)] * e1_[Index(camera)].inv(cv::DECOMP_LU);
}

bool ThreeDGeometry::BuildPose(const cv::Matx33d& k, const cv::Vec4d& dist, std::span<const double> extrinsics,
                               int camera) {
    // Everything is checked before anything is stored, so a rejected call leaves the camera's
    // earlier pose in place.
    if (camera < 0 || camera >= kCameras) return false;
    cv::Matx44d e1;
    if (!PoseFromRow(extrinsics, 0, e1)) return false;
    const double det = cv::determinant(k);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    e1_[Index(camera)] = e1;
    e2_[Index(camera)] = Zero44();
    w_[Index(camera)] = cv::Matx44d::eye();
    k_[Index(camera)] = k;
    kInv_[Index(camera)] = k.inv();
    dist_[Index(camera)] = dist;
    hasPose_[Index(camera)] = true;
    UpdateCameraToWorld(camera);
    return true;
}

bool ThreeDGeometry::BuildPoseSideB(const cv::Matx33d& k, const cv::Vec4d& dist, std::span<const double> extrinsics,
                                    double /*extentA*/, double extentB, int camera) {
    if (!BuildPose(k, dist, extrinsics, camera)) return false;
    // A half turn about the line x = extentB / 2, z = 0: with extentB 100, (30, 5, 2) becomes (70,
    // 5, -2). It stands right of E1 so that it acts on board points before the camera pose does.
    const cv::Matx44d s(-1, 0, 0, extentB, //
                        0, 1, 0, 0,        //
                        0, 0, -1, 0,       //
                        0, 0, 0, 1);
    e1_[Index(camera)] = e1_[Index(camera)] * s;
    UpdateCameraToWorld(camera);
    return true;
}

bool ThreeDGeometry::BuildSecondPose(std::span<const double> extrinsics, int camera) {
    if (camera < 0 || camera >= kCameras) return false;
    cv::Matx44d e2;
    if (!PoseFromRow(extrinsics, 1, e2)) return false;
    e2_[Index(camera)] = e2;
    return true;
}

void ThreeDGeometry::ChainPosition(int camera, int previousCamera) {
    if (camera < 0 || camera >= kCameras || previousCamera < 0 || previousCamera >= kCameras) return;
    const size_t c = Index(camera), p = Index(previousCamera);
    // Read from the right: the board at the previous camera's second pose, into that camera, back
    // to its reference board, then to the world. With W the identity and unrotated poses at (0, 0,
    // 500) and (200, 0, 500), W becomes a shift by (200, 0, 0). The previous camera needs its own
    // W and second pose first.
    w_[c] = w_[p] * (e1_[p].inv(cv::DECOMP_LU) * e2_[p]);
    UpdateCameraToWorld(camera);
}

void ThreeDGeometry::SetPairMatrix(int pair, const cv::Matx33d& f) {
    if (pair < 0 || pair >= kPairs) return;
    f_[static_cast<size_t>(pair)] = f;
    hasF_[static_cast<size_t>(pair)] = true;
}

void ThreeDGeometry::ClearPairMatrices() {
    for (size_t k = 0; k < kPairs; ++k) {
        f_[k] = cv::Matx33d::zeros();
        hasF_[k] = false;
    }
}

void ThreeDGeometry::Undistort(int camera, std::span<const cv::Point2f> in, std::span<cv::Point2d> out) const {
    if (in.empty()) return;
    const size_t c = Index(camera);
    // Wraps the caller's points without copying; they are only read, which is why the const_cast
    // is acceptable.
    const cv::Mat src(static_cast<int>(in.size()), 1, CV_32FC2, const_cast<cv::Point2f*>(in.data()));
    cv::Mat dst;
    // Iterated to convergence: the default five steps leave tenths of a pixel near the frame's
    // edges, millimetres at the far end of a ray.
    cv::undistortPoints(src, dst, cv::Mat(k_[c]), cv::Mat(dist_[c]), cv::noArray(), cv::Mat(k_[c]),
                        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, 1e-10));
    for (size_t i = 0; i < in.size() && i < out.size(); ++i) {
        const cv::Vec2f v = dst.at<cv::Vec2f>(static_cast<int>(i));
        out[i] = cv::Point2d(v[0], v[1]);
    }
}

ThreeDGeometry::Ray ThreeDGeometry::RayThrough(int camera, const cv::Point2d& u) const {
    const size_t c = Index(camera);
    // Takes an undistorted pixel to the plane z = 1: with focal length 800 and centre (320, 240),
    // pixel (400, 240) gives (0.1, 0, 1).
    const cv::Vec3d n = kInv_[c] * cv::Vec3d(u.x, u.y, 1.0);
    const cv::Vec4d centre = toWorld_[c] * cv::Vec4d(0, 0, 0, 1);
    const cv::Vec4d x = toWorld_[c] * cv::Vec4d(n[0], n[1], n[2], 1.0);
    Ray r;
    r.centre = cv::Vec3d(centre[0], centre[1], centre[2]);
    r.direction = cv::normalize(cv::Vec3d(x[0] - centre[0], x[1] - centre[1], x[2] - centre[2]));
    return r;
}

// Finds the point on each line where the gap is perpendicular to both, which needs unit
// directions. From (0, 0, 0) along z and (10, 0, 5) along y, s is 5 and b is 0, so the midpoint is
// (5, 0, 5) and the distance 10. Negative s or b is accepted, as the rays count as full lines.
bool ThreeDGeometry::ClosestApproach(const Ray& r1, const Ray& r2, cv::Vec3d& midpoint, float& distance) {
    const double w = r1.direction.dot(r2.direction);
    const double denominator = 1.0 - w * w;
    // The denominator is the squared sine of the angle between the rays, so the limit is about
    // 1e-6 radians. The negated test also rejects NaN.
    if (!(denominator >= kParallel)) return false;
    const cv::Vec3d between = r2.centre - r1.centre;
    const double a = between.dot(r1.direction);
    const double b = (w * a - between.dot(r2.direction)) / denominator;
    const cv::Vec3d q = r2.centre + b * r2.direction;
    const double s = a + w * b;
    const cv::Vec3d p = r1.centre + s * r1.direction;
    midpoint = 0.5 * (p + q);
    const cv::Vec3f gap(static_cast<float>(p[0] - q[0]), static_cast<float>(p[1] - q[1]),
                        static_cast<float>(p[2] - q[2]));
    distance = std::sqrt(gap.dot(gap));
    return std::isfinite(distance) && std::isfinite(midpoint[0]) && std::isfinite(midpoint[1]) &&
           std::isfinite(midpoint[2]);
}

// An algebraic residual that scales with the matrix, not a distance in pixels. A cleared matrix
// gives 0 for any finite points, the same as a perfect match.
double ThreeDGeometry::EpipolarResidual(int pair, const cv::Point2d& a, const cv::Point2d& b) const {
    const cv::Vec3d xa(a.x, a.y, 1.0), xb(b.x, b.y, 1.0);
    return std::fabs(xb.dot(f_[static_cast<size_t>(pair)] * xa));
}

} // namespace kst
