// Triangulation with the rig's true geometry: the live path of the synchronisation thread and the
// rules for points that cannot be reconstructed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "equipment/FakeSyncEnvironment.h"
#include "equipment/SyncThread.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/ReconstructionFiles.h"
#include "threed/SimulatedRig.h"

namespace kst {
namespace {

// A rig whose true calibration is installed: triangulation errors are the algorithm's alone.
struct Calibrated {
    explicit Calibrated(int cameras) : rig(cameras), view(cameras), manager(640, 480, false) {
        manager.SetSourceView(&view);
        manager.SetTriangulation(&metr);
        metr.SetSourceView(&view);
        rig.FillCalibration(manager, 10);
        manager.SetCalibrated(true);
        for (int c = 0; c < cameras; ++c)
            for (int p = 0; p < CMetr3D::kPoints; ++p) metr.SetPointMapping(c, p, true);
    }
    // The pixels of world points in camera c, (0, 0) where given as absent.
    std::vector<float> Seen(int c, const std::vector<cv::Vec3d>& world) const {
        std::vector<float> xy;
        for (const cv::Vec3d& w : world) {
            cv::Point2d p;
            if (w[2] == -1.0 || !rig.Project(c, w, p)) p = cv::Point2d(0, 0);
            xy.push_back(static_cast<float>(p.x));
            xy.push_back(static_cast<float>(p.y));
        }
        return xy;
    }
    void Frame(const std::vector<std::vector<float>>& perCamera) {
        platform::ScopedLock guard(metr.Lock());
        for (size_t c = 0; c < perCamera.size(); ++c)
            metr.CopyPoints(static_cast<int>(c), perCamera[c], static_cast<int>(perCamera[c].size() / 2));
        metr.ReconstructFrame();
    }
    SimulatedRig rig;
    RigSourceView view;
    CMetr3D metr;
    CVistrel manager;
};

const std::vector<cv::Vec3d> kMarkers = {{10, 20, 30}, {-35, 90, 5}, {60, 140, 45}, {0, 0, 0}, {75, -20, 12}};

TEST(Triangulation, MarkersComeBackWhereTheyAreInBoardAxes) {
    Calibrated r(4);
    std::vector<std::vector<float>> seen;
    for (int c = 0; c < 4; ++c) seen.push_back(r.Seen(c, kMarkers));
    r.Frame(seen);
    for (size_t i = 0; i < kMarkers.size(); ++i) {
        const Point3DResult p = r.metr.GetResult(static_cast<int>(i));
        ASSERT_TRUE(p.visible) << i;
        // The result's x and y are the board's y and x: the board's rows run down the frame.
        EXPECT_NEAR(p.x, kMarkers[i][1], 1e-3) << i;
        EXPECT_NEAR(p.y, kMarkers[i][0], 1e-3) << i;
        EXPECT_NEAR(p.z, kMarkers[i][2], 1e-3) << i;
    }
    // A board that stood upright: y and z come from the world's z and x.
    r.manager.SetVerticalReference(true);
    r.manager.RebuildGeometry();
    r.Frame(seen);
    const Point3DResult v = r.metr.GetResult(0);
    EXPECT_NEAR(v.x, 20, 1e-3);
    EXPECT_NEAR(v.y, 30, 1e-3);
    EXPECT_NEAR(v.z, 10, 1e-3);
}

// A camera on the board's far side calibrates in the board turned about its y axis: its pose is
// corrected by that turn, and its points meet the others' in the world.
TEST(Triangulation, CameraOnSideBIsTurnedIntoTheWorldBoard) {
    Calibrated r(2);
    const double extentB = (4 - 1) * 24.88;
    const cv::Matx44d s(-1, 0, 0, extentB, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1); // its own inverse
    const RigPose& truth = r.rig.Camera(1).pose;
    cv::Matx44d t = cv::Matx44d::eye();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) t(i, j) = truth.r(i, j);
        t(i, 3) = truth.t[i];
    }
    const cv::Matx44d own = t * s; // the pose camera B's own calibration finds
    cv::Vec3d rvec;
    cv::Rodrigues(cv::Matx33d(own(0, 0), own(0, 1), own(0, 2), own(1, 0), own(1, 1), own(1, 2), own(2, 0), own(2, 1),
                              own(2, 2)),
                  rvec);
    std::vector<double>& row = r.manager.MutableCamera(1).extrinsics;
    for (int i = 0; i < 3; ++i) {
        row[static_cast<size_t>(i)] = rvec[i];
        row[static_cast<size_t>(3 + i)] = own(i, 3);
    }
    std::vector<std::vector<float>> seen = {r.Seen(0, kMarkers), r.Seen(1, kMarkers)};
    r.manager.RebuildGeometry();
    r.Frame(seen);
    EXPECT_FALSE(r.metr.GetResult(0).visible) << "taken as on side A, the rays miss";
    r.manager.SetSideB(1, true);
    r.manager.RebuildGeometry();
    r.Frame(seen);
    for (size_t i = 0; i < kMarkers.size(); ++i) {
        const Point3DResult p = r.metr.GetResult(static_cast<int>(i));
        ASSERT_TRUE(p.visible) << i;
        EXPECT_NEAR(p.y, kMarkers[i][0], 1e-3) << i;
        EXPECT_NEAR(p.z, kMarkers[i][2], 1e-3) << i;
    }
}

TEST(Triangulation, PointsThatCannotBeReconstructed) {
    Calibrated r(2);
    const std::vector<cv::Vec3d> points = {{10, 20, 30}, {50, 60, 20}, {20, 20, 20}};
    std::vector<float> a = r.Seen(0, points), b = r.Seen(1, points);
    b[0] = b[1] = 0.0f; // point 0: camera B lost it, one camera is no pair
    // Point 1: B reports a point 40 mm further along x, whose ray passes far from A's.
    const std::vector<float> elsewhere = r.Seen(1, {{90, 60, 20}});
    b[2] = elsewhere[0];
    b[3] = elsewhere[1];
    a[4] = 1e-5f; // point 2: a coordinate of 1e-5 counts as not seen
    r.Frame({a, b});
    const Point3DResult one = r.metr.GetResult(0), miss = r.metr.GetResult(1), edge = r.metr.GetResult(2);
    EXPECT_FALSE(one.visible);
    EXPECT_EQ(one.x, CMetr3D::kNoPair);
    EXPECT_EQ(one.z, CMetr3D::kNoPair);
    EXPECT_FALSE(miss.visible);
    EXPECT_EQ(miss.y, CMetr3D::kNoMatch);
    EXPECT_EQ(edge.x, CMetr3D::kNoPair);
    // With a tolerance wide enough the far pair passes after all.
    r.metr.SetRayTolerance(1000.0);
    r.Frame({a, b});
    EXPECT_TRUE(r.metr.GetResult(1).visible);
}

TEST(Triangulation, ParallelRaysFailThePairInsteadOfGivingNaN) {
    ThreeDGeometry::Ray r1{cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 1)};
    ThreeDGeometry::Ray r2{cv::Vec3d(1, 0, 0), cv::Vec3d(0, 0, 1)};
    cv::Vec3d mid;
    float d = 0;
    EXPECT_FALSE(ThreeDGeometry::ClosestApproach(r1, r2, mid, d));
    r2.direction = cv::normalize(cv::Vec3d(-0.1, 0, 1));
    ASSERT_TRUE(ThreeDGeometry::ClosestApproach(r1, r2, mid, d));
    EXPECT_NEAR(d, 0.0, 1e-6);
    EXPECT_NEAR(mid[2], 10.0, 1e-9); // the rays cross at z = 10

    // Two cameras at one place see a point along the same ray. With pairwise data whose epipolar
    // test passes everything, the pair must still fail rather than average a NaN into the result.
    Calibrated r(2);
    CameraCalibration twin = r.manager.Camera(0);
    r.manager.MutableCamera(1) = twin;
    r.manager.SetPairMatrix(0, cv::Matx33d::zeros());
    r.manager.SetHasPairwiseCalib(true);
    r.manager.RebuildGeometry();
    r.metr.SetUsePairwise(true);
    const std::vector<float> a = r.Seen(0, {{10, 20, 30}});
    r.Frame({a, a});
    const Point3DResult p = r.metr.GetResult(0);
    EXPECT_FALSE(p.visible);
    EXPECT_EQ(p.x, CMetr3D::kNoMatch);
}

TEST(Triangulation, MappingIsKeptApartFromWhatAFrameFound) {
    Calibrated r(2);
    r.metr.SetPointMapping(1, 4, false);
    EXPECT_TRUE(r.metr.IsPointSelected(3));
    EXPECT_FALSE(r.metr.IsPointSelected(4)); // only camera A maps it
    // A frame in which the tracker found nothing leaves the user's mapping as it was.
    r.Frame({std::vector<float>(24, 0.0f), std::vector<float>(24, 0.0f)});
    EXPECT_TRUE(r.metr.IsPointSelected(3));
    EXPECT_TRUE(r.metr.IsPointMapped(0, 3));
    EXPECT_EQ(r.metr.CountSelectedPoints(), 11);
    // An unmapped camera is not used for the point even when it reports a position.
    std::vector<float> a = r.Seen(0, kMarkers), b = r.Seen(1, kMarkers);
    r.metr.SetPointMapping(1, 0, false);
    r.Frame({a, b});
    EXPECT_EQ(r.metr.GetResult(0).x, CMetr3D::kNoPair);
    EXPECT_TRUE(r.metr.GetResult(1).visible);
}

// The synchronisation thread's 3D path: records of the sources' frame rings reach the triangulation
// and the online 3D file gets one line per synchronised frame.
class SyncWithThreeD final : public SyncEnvironment {
public:
    explicit SyncWithThreeD(CMetr3D& metr) : metr_(metr) {}
    int GetSourceSlotCount() const override { return fake.GetSourceSlotCount(); }
    bool IsSourceInUse(int slot) const override { return fake.IsSourceInUse(slot); }
    int GetUsedCameraCount() const override { return fake.GetUsedCameraCount(); }
    FrameRecordRing* GetFrameRecordRing(int slot) override { return fake.GetFrameRecordRing(slot); }
    int GetSyncLeaderIndex() const override { return fake.GetSyncLeaderIndex(); }
    bool IsCameraConfiguration() const override { return true; }
    bool AreAllCamerasRecording() const override { return true; }
    int GetTrackingMode() const override { return fake.GetTrackingMode(); }
    bool IsGlobalCombinationActive(int) override { return false; }
    ThreeDSync* GetThreeD() override { return &metr_; }
    test::FakeSyncEnvironment fake;

private:
    CMetr3D& metr_;
};

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(Triangulation, OnlineFileLinesFromTheSynchronisationThread) {
    test::TempFolder dir("kst3d");
    Calibrated r(2);
    SyncWithThreeD env(r.metr);
    env.fake.Use(2, 3, 12);
    for (int p = 2; p < CMetr3D::kPoints; ++p) r.metr.SetPointMapping(1, p, false); // points 0, 1 selected
    r.metr.SetDataPath(dir / "live.dv3");
    ASSERT_TRUE(r.metr.OpenOnlineFile());
    SyncThread sync(env, nullptr);
    const std::vector<cv::Vec3d> points = {{10, 20, 30}, {15, 25, 35}};
    std::vector<float> a = r.Seen(0, points), b = r.Seen(1, points);
    a.resize(24, 0.0f);
    b.resize(24, 0.0f);
    for (int frame = 1; frame <= 2; ++frame) {
        if (frame == 2) b[0] = b[1] = 0.0f; // camera B loses point 0
        env.fake.rings[0].Write(frame, frame * 0.04, a, 0, {});
        env.fake.rings[1].Write(frame, frame * 0.04, b, 0, {});
        sync.RunOnce();
    }
    r.metr.CloseOnlineFile();
    const std::vector<std::string> lines = Lines(dir / "live.dv3");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 11), "1,0.040000,");
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ','), 1 + 2 * 4); // two selected points
    EXPECT_EQ(lines[1].substr(0, 55), "2,0.080000,-10000.000000,-10000.000000,-10000.000000,0,");
    const auto second = recon_files::ParseDv3Line(lines[1]);
    ASSERT_TRUE(second.has_value());
    EXPECT_NEAR(second->points[1].x, 25.0, 1e-3);
    EXPECT_EQ(second->points[1].visible, 1);
    // The program reads its own files back with their point count.
    EXPECT_EQ(r.metr.LoadDV3(dir / "live.dv3"), Dv3Load::kLoaded);
    ASSERT_EQ(r.metr.Frames3D().size(), 2u);
    EXPECT_TRUE(r.metr.Frames3D()[0].points[1].visible);
    EXPECT_NEAR(r.metr.Frames3D()[0].points[1].z, 35.0, 1e-3);
    // A recording never replaces a file already there.
    EXPECT_FALSE(r.metr.OpenOnlineFile());
}

TEST(Triangulation, ObjectModeLinesHoldOnlyFrameAndTime) {
    test::TempFolder dir("kst3d");
    struct BodyView final : ThreeDSourceView {
        int GetTrackingMode() const override { return 1; }
        bool IsSourceInUse(int s) const override { return s < 2; }
    } body;
    Calibrated r(2);
    r.metr.SetSourceView(&body);
    r.metr.SetDataPath(dir / "body.dv3");
    ASSERT_TRUE(r.metr.OpenOnlineFile());
    r.metr.SetFileActive(true);
    r.metr.SetFrameTime(7, 0.5);
    r.Frame({});
    r.metr.CloseOnlineFile();
    EXPECT_EQ(Lines(dir / "body.dv3"), std::vector<std::string>{"7,0.500000"});
}

} // namespace
} // namespace kst
