#include <gtest/gtest.h>

#include "threed/FrameCheck.h"
#include "threed/SimulatedRig.h"

namespace kst {
namespace {

// Every camera of the rig finds the board in every calibration pose, in the corner order the
// calibration's board points assume, where its known geometry projects the corners.
TEST(SimulatedRig, CamerasFindTheBoardWhereTheirGeometryPutsIt) {
    SimulatedRig rig(4);
    for (int pose : {0, 1, 5, 10}) {
        rig.SetBoardPose(SimulatedRig::BoardPose(pose));
        for (int c = 0; c < rig.CameraCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "pose " << pose << " camera " << c);
            cv::Mat frame = rig.Render(c);
            cv::flip(frame, frame, 0); // the calibration takes frames bottom row first
            const FrameCheckResult r = CheckSnapshot(frame, 7, 4);
            ASSERT_TRUE(r.found);
            EXPECT_TRUE(r.good);
            const std::vector<cv::Point2f> truth = rig.ProjectCorners(c);
            ASSERT_EQ(truth.size(), r.kept.size());
            double worst = 0;
            for (size_t i = 0; i < truth.size(); ++i) worst = std::max(worst, cv::norm(truth[i] - r.kept[i]));
            EXPECT_LT(worst, 0.25) << "pixels from where the rig projects the corners";
        }
    }
}

} // namespace
} // namespace kst
