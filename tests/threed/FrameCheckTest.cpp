// The judgement of one snapshot and the pair matrix a pairwise calibration ends with.
#include <gtest/gtest.h>

#include "threed/CalibrationSteps.h"
#include "threed/FrameCheck.h"
#include "threed/SimulatedRig.h"

namespace kst {
namespace {

// A width whose rows are no whole number of 64-byte blocks: the picture must be turned whole,
// its last columns included, before the board is searched.
TEST(FrameCheck, SnapshotIsTurnedWholeWhateverItsWidth) {
    SimulatedRig rig(1, 650, 480);
    const cv::Mat seen = rig.Render(0);
    cv::Mat snapshot;
    cv::flip(seen, snapshot, 0); // as frame buffers hold it, bottom row first
    const FrameCheckResult r = CheckSnapshot(snapshot, 7, 4);
    EXPECT_EQ(cv::norm(snapshot, seen, cv::NORM_INF), 0.0);
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.good);
    EXPECT_EQ(r.verdict, "Good");
}

TEST(FrameCheck, VerdictsOfPicturesWithoutABoard) {
    struct Case {
        uint8_t grey;
        const char* verdict;
    };
    for (const Case& c : {Case{250, "Too bright"}, Case{5, "Too dark"}, Case{120, "Cannot find all corners"}}) {
        cv::Mat blank(480, 640, CV_8UC4, cv::Scalar(c.grey, c.grey, c.grey, 0));
        const FrameCheckResult r = CheckSnapshot(blank, 7, 4);
        EXPECT_FALSE(r.found);
        EXPECT_EQ(r.verdict, c.verdict);
    }
    // Corners closer than a pixel and a quarter still get a refinement window.
    EXPECT_EQ(RefineWindow({{0, 0}, {1, 0}, {5, 5}}), 1);
    EXPECT_EQ(RefineWindow({{0, 0}, {30, 0}}), 12);
}

TEST(FrameCheck, PairMatrixOnlyWhenTheEstimateFindsOne) {
    SimulatedRig rig(2);
    CameraCalibration a, b;
    a.k = rig.Camera(0).k;
    a.dist = rig.Camera(0).dist;
    b.k = rig.Camera(1).k;
    b.dist = rig.Camera(1).dist;
    std::vector<CVistrel::Corners> setsA, setsB;
    for (int pose = 0; pose < 4; ++pose) {
        rig.SetBoardPose(SimulatedRig::BoardPose(pose));
        setsA.push_back(rig.ProjectCorners(0));
        setsB.push_back(rig.ProjectCorners(1));
    }
    const std::optional<cv::Matx33d> f = CalibrationSteps::EstimatePairMatrix(a, b, setsA, setsB);
    ASSERT_TRUE(f.has_value());
    // Every corner pair lies on its epipolar line.
    std::vector<cv::Point2f> ua, ub;
    cv::undistortPoints(setsA[2], ua, cv::Mat(a.k), cv::Mat(a.dist), cv::noArray(), cv::Mat(a.k));
    cv::undistortPoints(setsB[2], ub, cv::Mat(b.k), cv::Mat(b.dist), cv::noArray(), cv::Mat(b.k));
    for (size_t i = 0; i < ua.size(); ++i) {
        const cv::Vec3d line = *f * cv::Vec3d(ua[i].x, ua[i].y, 1);
        EXPECT_LT(std::fabs(line.dot(cv::Vec3d(ub[i].x, ub[i].y, 1))) / std::hypot(line[0], line[1]), 0.05);
    }
    // No data, or data without any spread, give no matrix.
    EXPECT_FALSE(CalibrationSteps::EstimatePairMatrix(a, b, {}, {}).has_value());
    const CVistrel::Corners same(28, cv::Point2f(100, 100));
    EXPECT_FALSE(CalibrationSteps::EstimatePairMatrix(a, b, {same, same}, {same, same}).has_value());
}

} // namespace
} // namespace kst
