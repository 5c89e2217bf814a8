#include "threed/FrameCheck.h"

#include <cmath>

#include "foundation/CircleFit.h"

namespace kst {

namespace {

constexpr double kTooBright = 200.0;
constexpr double kTooDark = 40.0;

double Residual(const std::vector<cv::Point2f>& corners, int across, int down) {
    std::vector<float> xy;
    xy.reserve(corners.size() * 2);
    for (const cv::Point2f& p : corners) {
        xy.push_back(p.x);
        xy.push_back(p.y);
    }
    return CircleFitResidual(across, down, xy.data());
}

bool Straight(double residual) { return residual >= 0.0 && residual < kGoodResidual; }

} // namespace

int RefineWindow(const std::vector<cv::Point2f>& corners) {
    double d = 1e30;
    for (size_t i = 0; i < corners.size(); ++i)
        for (size_t j = i + 1; j < corners.size(); ++j) {
            const double dx = corners[i].x - corners[j].x, dy = corners[i].y - corners[j].y;
            d = std::min(d, std::sqrt(dx * dx + dy * dy));
        }
    // The refinement searches 2w + 1 pixels across: half of 0.8 of the spacing keeps the search
    // inside the corner's own squares (a window as wide as the spacing pulls corners onto their
    // neighbours). Corners too close for a window of 1 still get one.
    const double w = std::floor(0.4 * d);
    return w < 1.0 || !std::isfinite(w) ? 1 : static_cast<int>(std::min(w, 1000.0));
}

FrameCheckResult CheckSnapshot(cv::Mat& snapshot, int across, int down) {
    FrameCheckResult r;
    if (snapshot.empty() || snapshot.type() != CV_8UC4 || across < 3 || down < 3) {
        r.verdict = "Cannot find all corners";
        return r;
    }
    // Whole rows: the board is searched in the picture as the camera saw it.
    cv::flip(snapshot, snapshot, 0);
    cv::Mat grey;
    cv::cvtColor(snapshot, grey, cv::COLOR_BGRA2GRAY);
    std::vector<cv::Point2f> corners;
    r.found = cv::findChessboardCorners(grey, cv::Size(across, down), corners,
                                        cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE);
    if (!r.found || corners.size() != static_cast<size_t>(across) * static_cast<size_t>(down)) {
        r.found = false;
        const double mean = cv::mean(grey)[0];
        if (mean > kTooBright) {
            r.verdict = "Too bright";
        } else if (mean < kTooDark) {
            r.verdict = "Too dark";
        } else if (!corners.empty()) {
            r.verdict = "Wrong or part board";
        } else {
            r.verdict = "Cannot find all corners";
        }
        return r;
    }
    r.verdict = "Good";
    r.raw = corners;
    r.rawResidual = Residual(corners, across, down);
    std::vector<cv::Point2f> refined = corners;
    const int w = RefineWindow(corners);
    cv::cornerSubPix(grey, refined, cv::Size(w, w), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.1));
    r.refinedResidual = Residual(refined, across, down);
    r.good = Straight(r.refinedResidual) || Straight(r.rawResidual);
    r.kept = Straight(r.refinedResidual) ? refined : corners;
    return r;
}

} // namespace kst
