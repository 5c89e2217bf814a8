#include "threed/SimulatedRig.h"

#include <cmath>

#include "threed/CVistrel.h"

namespace kst {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDistance = 520.0; // mm from the board's centre to each camera
constexpr int kMarginSquares = 1;   // white border round the squares, as printed boards have

cv::Matx33d Rotation(double rx, double ry, double rz) {
    cv::Matx33d r;
    cv::Rodrigues(cv::Vec3d(rx, ry, rz), r);
    return r;
}

// World → camera for a camera at position p looking at target, its image rows running along the
// board's rows (camera x along world y).
RigPose LookAt(const cv::Vec3d& p, const cv::Vec3d& target) {
    const cv::Vec3d z = cv::normalize(target - p);
    cv::Vec3d x = cv::Vec3d(0, 1, 0) - z.dot(cv::Vec3d(0, 1, 0)) * z;
    x = cv::normalize(x);
    const cv::Vec3d y = z.cross(x);
    RigPose pose;
    pose.r = cv::Matx33d(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
    pose.t = -(pose.r * p);
    return pose;
}

} // namespace

SimulatedRig::SimulatedRig(int cameras, int width, int height, int across, int down, float square)
    : width_(width), height_(height), across_(across), down_(down), square_(square) {
    // The printed board: (down + 1) x (across + 1) squares, the square at the origin corner black.
    // Whole texels per square, so every square's edges fall on texel boundaries.
    texelsPerMm_ = 200.0 / square_;
    const int rows = static_cast<int>(std::lround((down_ + 1 + 2 * kMarginSquares) * square_ * texelsPerMm_));
    const int cols = static_cast<int>(std::lround((across_ + 1 + 2 * kMarginSquares) * square_ * texelsPerMm_));
    texture_ = cv::Mat(rows, cols, CV_8UC1, cv::Scalar(235));
    for (int j = 0; j <= down_; ++j)
        for (int i = 0; i <= across_; ++i) {
            if ((i + j) % 2 != 0) continue;
            const double x0 = (j + kMarginSquares) * square_ * texelsPerMm_;
            const double y0 = (i + kMarginSquares) * square_ * texelsPerMm_;
            const double s = square_ * texelsPerMm_;
            cv::rectangle(texture_, cv::Point(static_cast<int>(std::lround(y0)), static_cast<int>(std::lround(x0))),
                          cv::Point(static_cast<int>(std::lround(y0 + s)) - 1, static_cast<int>(std::lround(x0 + s)) - 1),
                          cv::Scalar(20), cv::FILLED);
        }
    // A pixel sees a patch of several texels: the blur stands in for that averaging, so edges come
    // out smooth rather than stepped.
    cv::GaussianBlur(texture_, texture_, cv::Size(0, 0), 2.0);

    const cv::Vec3d centre((down_ - 1) * square_ / 2.0, (across_ - 1) * square_ / 2.0, 0.0);
    // Cameras on a ring above the board's face, each tilted in towards its centre.
    for (int c = 0; c < cameras; ++c) {
        auto cam = std::make_unique<RigCamera>();
        const double a = 2.0 * kPi * (c + 0.5) / std::max(cameras, 1);
        const cv::Vec3d dir = cv::normalize(cv::Vec3d(0.30 * std::cos(a), 0.42 * std::sin(a), 1.0));
        cam->pose = LookAt(centre + kDistance * dir, centre);
        const double f = 800.0 + 25.0 * c;
        cam->k = cv::Matx33d(f, 0, width_ / 2.0 + 4.0 * c, 0, f * 1.002, height_ / 2.0 - 3.0 * c, 0, 0, 1);
        cam->dist = cv::Vec4d(-0.04 + 0.01 * c, 0.02, 0.0005, -0.0003);
        cam->driver.features[kFeatureFrameWidth] = width_;
        cam->driver.features[kFeatureFrameHeight] = height_;
        cam->driver.scene = [this, c](uint32_t, uint8_t* frame, int w, int h) { RenderInto(c, frame, w, h); };
        cameras_.push_back(std::move(cam));
        rays_.emplace_back();
    }
}

RigPose SimulatedRig::BoardPose(int index) {
    if (index <= 0) return RigPose();
    // Tilts of up to about 25 degrees about both board axes, a turn in its plane and small shifts:
    // views a camera calibration can separate focal length, centre and distortion from.
    const double k = static_cast<double>(index);
    const double tx = 0.42 * std::sin(1.7 * k), ty = 0.40 * std::cos(2.3 * k), tz = 0.20 * std::sin(0.9 * k + 0.5);
    RigPose p;
    p.r = Rotation(tx, ty, tz);
    const cv::Vec3d centre(37.32, 74.64, 0.0);
    // Turn about the board's centre, then shift it a little.
    p.t = centre - p.r * centre + cv::Vec3d(12.0 * std::sin(k), 15.0 * std::cos(1.3 * k), -30.0 * std::sin(0.7 * k));
    return p;
}

std::vector<cv::Point3f> SimulatedRig::BoardCorners() const {
    std::vector<cv::Point3f> out;
    for (int j = 0; j < down_; ++j)
        for (int i = 0; i < across_; ++i) out.emplace_back(j * square_, i * square_, 0.0f);
    return out;
}

bool SimulatedRig::Project(int camera, const cv::Vec3d& world, cv::Point2d& pixel) const {
    const RigCamera& cam = Camera(camera);
    const cv::Vec3d pc = cam.pose.Apply(world);
    if (pc[2] <= 1e-6) return false;
    std::vector<cv::Point3d> in{cv::Point3d(pc[0], pc[1], pc[2])};
    std::vector<cv::Point2d> out;
    cv::projectPoints(in, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), cv::Mat(cam.k), cv::Mat(cam.dist), out);
    pixel = out.front();
    return true;
}

std::vector<cv::Point2f> SimulatedRig::ProjectCorners(int camera) const {
    std::vector<cv::Point2f> out;
    for (const cv::Point3f& b : BoardCorners()) {
        cv::Point2d p;
        Project(camera, board_.Apply(cv::Vec3d(b.x, b.y, b.z)), p);
        out.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    return out;
}

void SimulatedRig::RenderInto(int camera, uint8_t* frame32, int width, int height) {
    const RigCamera& cam = Camera(camera);
    // Every pixel's viewing ray (distortion undone) meets the board's plane at one board point,
    // which is looked up in the printed board. The rays depend on the camera only.
    std::vector<cv::Point2f>& ideal = rays_[static_cast<size_t>(camera)];
    if (ideal.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        std::vector<cv::Point2f> pixels;
        pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int v = 0; v < height; ++v)
            for (int u = 0; u < width; ++u) pixels.emplace_back(static_cast<float>(u), static_cast<float>(v));
        cv::undistortPoints(pixels, ideal, cv::Mat(cam.k), cv::Mat(cam.dist), cv::noArray(), cv::noArray(),
                            cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 40, 1e-9));
    }
    // Board → camera, and the plane's homography back from normalised image coordinates.
    const cv::Matx33d r = cam.pose.r * board_.r;
    const cv::Vec3d t = cam.pose.r * board_.t + cam.pose.t;
    const cv::Matx33d h(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0), r(2, 1), t[2]);
    const cv::Matx33d hi = h.inv();
    const double* m = hi.val;
    const double margin = (kMarginSquares + 1) * square_;
    const double scale = texelsPerMm_;
    cv::Mat mapX(height, width, CV_32FC1), mapY(height, width, CV_32FC1);
    // Board point (0, 0) is the first inner corner: one square in from the squares' edge. Texture
    // column from the board's y, row from its x; texel k covers k - 0.5 .. k + 0.5.
    const cv::Point2f* n = ideal.data();
    for (int v = 0; v < height; ++v) {
        float* mx = mapX.ptr<float>(v);
        float* my = mapY.ptr<float>(v);
        for (int u = 0; u < width; ++u, ++n) {
            const double bx = m[0] * n->x + m[1] * n->y + m[2];
            const double by = m[3] * n->x + m[4] * n->y + m[5];
            const double bw = m[6] * n->x + m[7] * n->y + m[8];
            if (bw <= 1e-12) { // the plane met behind the camera: off the board
                mx[u] = my[u] = -1.0f;
                continue;
            }
            mx[u] = static_cast<float>((by / bw + margin) * scale - 0.5);
            my[u] = static_cast<float>((bx / bw + margin) * scale - 0.5);
        }
    }
    cv::Mat grey;
    cv::remap(texture_, grey, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar(110));
    cv::Mat out(height, width, CV_8UC4, frame32);
    cv::cvtColor(grey, out, cv::COLOR_GRAY2BGRA);
}

cv::Mat SimulatedRig::Render(int camera) {
    cv::Mat frame(height_, width_, CV_8UC4);
    Camera(camera).driver.DeliverFrame(0, frame.data, width_, height_, frame.total() * frame.elemSize());
    return frame;
}

void SimulatedRig::FillCalibration(CVistrel& m, int frameCount) const {
    for (int c = 0; c < CameraCount(); ++c) {
        const RigCamera& cam = Camera(c);
        CameraCalibration& out = m.MutableCamera(c);
        out.k = cam.k;
        out.dist = cam.dist;
        cv::Vec3d rvec;
        cv::Rodrigues(cam.pose.r, rvec);
        out.extrinsics.assign(static_cast<size_t>(frameCount + 1) * 6, 0.0);
        for (int i = 0; i < 3; ++i) {
            out.extrinsics[static_cast<size_t>(i)] = rvec[i];
            out.extrinsics[static_cast<size_t>(3 + i)] = cam.pose.t[i];
        }
        out.viewErrors.assign(static_cast<size_t>(frameCount + 1), 0.0);
        out.rms = 0.0;
        out.hasIntrinsics = true;
    }
}

bool RigFrames::Frame(int source, SnapshotKind kind, int index, cv::Mat& bgra) {
    if (source < 0 || source >= rig_.CameraCount() || index >= limit) return false;
    switch (kind) {
    case SnapshotKind::kReference:
    case SnapshotKind::kMainReference: rig_.SetBoardPose(SimulatedRig::BoardPose(0)); break;
    case SnapshotKind::kPair: rig_.SetBoardPose(SimulatedRig::BoardPose(40 + index)); break;
    default: rig_.SetBoardPose(SimulatedRig::BoardPose(1 + index)); break;
    }
    bgra = rig_.Render(source);
    if (blank && blank(source, kind, index)) bgra.setTo(cv::Scalar(110, 110, 110, 0));
    return true;
}

} // namespace kst
