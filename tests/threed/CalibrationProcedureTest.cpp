// Whole calibrations of the simulated rig: the main frame's timer steps ask the rig's cameras for
// snapshots, the four workers judge them and compute the calibration, which is saved, reloaded and
// triangulated.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/FrameCheck.h"
#include "threed/SimulatedRig.h"
#include "threed/StillFrameCalibration.h"
#include "threed/ThreeDTestKit.h"

namespace kst {
namespace {

struct Rig {
    explicit Rig(int cameras) : rig(cameras), view(cameras), frames(rig), manager(640, 480) {
        manager.SetSourceView(&view);
        manager.SetTriangulation(&metr);
        manager.SetSounds(&sounds);
        metr.SetSourceView(&view);
    }
    SimulatedRig rig;
    RigSourceView view;
    RigFrames frames;
    test::RecordingSounds sounds;
    CMetr3D metr;
    CVistrel manager;
};

// Triangulates corners of the board seen at a pose by cameras a and b (as detected in their
// pictures) and returns the distances between neighbours along the board's first row.
std::vector<double> RowSpacings(Rig& r, int pose, int a, int b) {
    r.rig.SetBoardPose(SimulatedRig::BoardPose(pose));
    std::vector<std::vector<float>> xy(2);
    int k = 0;
    for (int c : {a, b}) {
        cv::Mat frame = r.rig.Render(c);
        cv::flip(frame, frame, 0);
        const FrameCheckResult found = CheckSnapshot(frame, 7, 4);
        EXPECT_TRUE(found.found);
        for (int i = 0; i < 7; ++i) {
            xy[static_cast<size_t>(k)].push_back(found.kept[static_cast<size_t>(i)].x);
            xy[static_cast<size_t>(k)].push_back(found.kept[static_cast<size_t>(i)].y);
        }
        ++k;
    }
    for (int p = 0; p < 7; ++p)
        for (int c : {a, b}) r.metr.SetPointMapping(c, p, true);
    {
        platform::ScopedLock guard(r.metr.Lock());
        r.metr.CopyPoints(a, xy[0], 7);
        r.metr.CopyPoints(b, xy[1], 7);
        r.metr.ReconstructFrame();
    }
    std::vector<double> out;
    for (int p = 0; p + 1 < 7; ++p) {
        const Point3DResult p0 = r.metr.GetResult(p), p1 = r.metr.GetResult(p + 1);
        EXPECT_TRUE(p0.visible && p1.visible);
        out.push_back(std::hypot(p0.x - p1.x, p0.y - p1.y, p0.z - p1.z));
    }
    return out;
}

TEST(CalibrationProcedure, TwoCamerasSingleReferenceCalibrateSaveAndReload) {
    test::TempFolder dir("kst3d");
    test::ScriptedUserPrompts prompts;
    SetPrompts(&prompts);
    Rig r(2);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    const std::string live = dir / "live.zkl";

    const StillCalibrationResult run = RunStillCalibration(r.manager, r.view, r.frames, live);
    ASSERT_TRUE(run.ended);
    EXPECT_FALSE(run.ranOut || run.timedOut);
    EXPECT_EQ(run.outcome, 1);
    EXPECT_TRUE(r.manager.IsCalibrated());
    EXPECT_TRUE(r.manager.HasPairwiseCalib());
    EXPECT_TRUE(r.manager.HasPair(0));
    EXPECT_FALSE(r.manager.IsCalibrating());
    EXPECT_EQ(test::LogMessagesSince(mark, "C203").size(), 1u);
    // Reference, ten snapshots per camera, ten pairwise trials.
    EXPECT_EQ(run.frames, 2 + 10 + 10 + 2 * 10);
    EXPECT_EQ(run.statusTexts.front(), "R00");
    EXPECT_NE(std::find(run.statusTexts.begin(), run.statusTexts.end(), "B03"), run.statusTexts.end());
    EXPECT_NE(std::find(run.statusTexts.begin(), run.statusTexts.end(), "A03 - B03 (03)"), run.statusTexts.end());

    for (int c = 0; c < 2; ++c) {
        const CameraCalibration& cam = r.manager.Camera(c);
        EXPECT_NEAR(cam.k(0, 0) / r.rig.Camera(c).k(0, 0), 1.0, 0.005) << "camera " << c;
        EXPECT_NEAR(cam.k(1, 1) / r.rig.Camera(c).k(1, 1), 1.0, 0.005) << "camera " << c;
        EXPECT_EQ(cam.Rows(), 11);
    }
    for (double d : RowSpacings(r, 3, 0, 1)) EXPECT_NEAR(d, 24.88, 0.1);

    // The file the run wrote reads back: the records the reader sizes by come first.
    EXPECT_TRUE(std::filesystem::exists(live));
    CVistrel reloaded(640, 480, false);
    reloaded.SetSourceView(&r.view);
    EXPECT_EQ(zkl::LoadCalibration(reloaded, live).result, zkl::LoadResult::kLoaded);
    EXPECT_TRUE(reloaded.IsCalibrated());
    EXPECT_EQ(reloaded.Camera(1).extrinsics, r.manager.Camera(1).extrinsics);

    // Saved from the property window: the layout and size a two-camera calibration has.
    const std::string saved = dir / "saved.zkl";
    ASSERT_TRUE(zkl::SaveCalibrationCommand(r.manager, saved));
    EXPECT_EQ(std::filesystem::file_size(saved), 1520u);
    CVistrel again(640, 480, false);
    again.SetSourceView(&r.view);
    const zkl::LoadReport report = zkl::LoadCalibrationCommand(again, saved, 640, 480);
    EXPECT_EQ(report.result, zkl::LoadResult::kLoaded);
    EXPECT_TRUE(again.IsCalibrated());
    EXPECT_TRUE(again.HasPairwiseCalib());
    EXPECT_EQ(again.GetFileName(), saved);
    SetPrompts(nullptr);
}

TEST(CalibrationProcedure, RejectedFramesAreAskedForAgainAndAFailingPairEndsWithoutItsMatrix) {
    test::TempFolder dir("kst3d");
    Rig r(2);
    r.manager.SetCalibFrameCount(4);
    r.manager.SetUseAllTrialsForPairwise(true);
    r.manager.SetPairwiseTrialCount(3);
    // Camera A's second own snapshot shows an empty floor; camera B never shows the board to the pair.
    r.frames.blank = [](int source, SnapshotKind kind, int index) {
        return (kind == SnapshotKind::kCamera && source == 0 && index == 1) ||
               (kind == SnapshotKind::kPairwise && source == 1);
    };
    const StillCalibrationResult run = RunStillCalibration(r.manager, r.view, r.frames, dir / "c.zkl");
    ASSERT_EQ(run.outcome, 1);
    EXPECT_TRUE(r.manager.IsCalibrated());
    EXPECT_FALSE(r.manager.HasPair(0));
    EXPECT_FALSE(r.manager.HasPairwiseCalib());
    EXPECT_EQ(r.manager.Camera(0).Rows(), 5); // the blank snapshot was replaced, not counted
    // One rejected own snapshot, three failed pair trials (the third finishes the pair), no
    // pair matrix: the calibration ends all the same.
    EXPECT_EQ(r.sounds.Count(SoundCue::kBadFrame), 1 + 3);
    EXPECT_EQ(r.sounds.Count(SoundCue::kAllDone), 1);
    EXPECT_EQ(run.frames, 2 + 5 + 4 + 2 * 3);
}

TEST(CalibrationProcedure, MultiReferenceChainOfThreeCameras) {
    test::TempFolder dir("kst3d");
    Rig r(3);
    r.manager.SetCalibType(1);
    r.manager.SetCalibFrameCount(4);
    r.manager.SetPairwiseCalib(false);
    const StillCalibrationResult run = RunStillCalibration(r.manager, r.view, r.frames, dir / "chain.zkl");
    ASSERT_EQ(run.outcome, 1);
    EXPECT_EQ(run.statusTexts.front(), "Main reference");
    EXPECT_NE(std::find(run.statusTexts.begin(), run.statusTexts.end(), "B - C"), run.statusTexts.end());
    EXPECT_EQ(r.manager.CountReferencePositions(), 3);
    EXPECT_EQ(r.manager.GetPositionCamera(1), 1);
    // The camera inside the chain holds two reference rows.
    EXPECT_EQ(r.manager.Camera(1).Rows(), 4 + 2);
    EXPECT_EQ(r.manager.Camera(2).Rows(), 4 + 1);
    // Chained through camera B, camera C measures the board like the others.
    for (double d : RowSpacings(r, 2, 0, 2)) EXPECT_NEAR(d, 24.88, 0.15);
    CVistrel reloaded(640, 480, false);
    reloaded.SetSourceView(&r.view);
    ASSERT_EQ(zkl::LoadCalibration(reloaded, dir / "chain.zkl").result, zkl::LoadResult::kLoaded);
    EXPECT_EQ(reloaded.Camera(1).Rows(), 6);
}

TEST(CalibrationProcedure, OneCameraNeverCompletesAMainReference) {
    test::TempFolder dir("kst3d");
    Rig r(1);
    r.manager.SetCalibType(1);
    r.frames.limit = 3;
    const StillCalibrationResult run = RunStillCalibration(r.manager, r.view, r.frames, dir / "one.zkl");
    EXPECT_TRUE(run.ranOut);
    EXPECT_EQ(r.sounds.Count(SoundCue::kBadFrame), 3);
    EXPECT_FALSE(r.manager.IsCalibrated());
    EXPECT_FALSE(std::filesystem::exists(dir / "one.zkl"));
}

} // namespace
} // namespace kst
