// The 3D code's threads together: a calibration's four workers with the timer steps and the
// cameras' deliveries, and the synchronisation thread triangulating while the user changes the
// reconstruction settings and point mappings.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "equipment/FakeSyncEnvironment.h"
#include "equipment/SyncThread.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/SimulatedRig.h"
#include "threed/StillFrameCalibration.h"
#include "threed/ThreeDTestKit.h"

namespace kst {
namespace {

// Runs the 3D code with its threads working at the same time. The first test takes a two-camera
// calibration from simulated pictures to its end; the second fills the frame rings of a SyncThread
// while another thread keeps changing the triangulation's settings. How many frames get
// synchronised depends on scheduling, so the second test compares the output file with the
// thread's own count instead of a fixed number.
TEST(ThreeDConcurrency, CalibrationWorkersWithTheTimerAndTheCameras) {
    cv::setNumThreads(0); // OpenCV's own pool is outside what this test watches
    test::TempFolder dir("kst3d");
    SimulatedRig rig(2);
    RigSourceView view(2);
    RigFrames frames(rig);
    test::RecordingSounds sounds;
    CMetr3D metr;
    CVistrel manager(640, 480);
    manager.SetSourceView(&view);
    manager.SetTriangulation(&metr);
    manager.SetSounds(&sounds);
    manager.SetCalibFrameCount(2);
    // Selects a single picture, number 0 of camera 1's pairwise snapshots; the run must still
    // reach outcome 1 with it.
    frames.blank = [](int source, SnapshotKind kind, int index) {
        return source == 1 && kind == SnapshotKind::kPairwise && index == 0;
    };
    const StillCalibrationResult run = RunStillCalibration(manager, view, frames, dir / "c.zkl");
    EXPECT_EQ(run.outcome, 1);
    EXPECT_TRUE(manager.IsCalibrated());
    EXPECT_TRUE(metr.IsCalibrated());
}

// Leaves slots and rings to the fake and answers the other queries with constants, except that
// GetThreeD hands the synchronisation thread the real triangulation. It keeps a reference, so metr
// must outlive it.
class SyncWithThreeD final : public SyncEnvironment {
public:
    explicit SyncWithThreeD(CMetr3D& metr) : metr_(metr) {}
    int GetSourceSlotCount() const override { return fake.GetSourceSlotCount(); }
    bool IsSourceInUse(int slot) const override { return fake.IsSourceInUse(slot); }
    int GetUsedCameraCount() const override { return fake.GetUsedCameraCount(); }
    FrameRecordRing* GetFrameRecordRing(int slot) override { return fake.GetFrameRecordRing(slot); }
    int GetSyncLeaderIndex() const override { return 0; }
    bool IsCameraConfiguration() const override { return true; }
    bool AreAllCamerasRecording() const override { return true; }
    int GetTrackingMode() const override { return 3; }
    bool IsGlobalCombinationActive(int) override { return false; }
    ThreeDSync* GetThreeD() override { return &metr_; }
    test::FakeSyncEnvironment fake;

private:
    CMetr3D& metr_;
};

TEST(ThreeDConcurrency, SynchronisationThreadTriangulatesWhileSettingsChange) {
    cv::setNumThreads(0); // OpenCV's own pool is outside what this test watches
    test::TempFolder dir("kst3d");
    SimulatedRig rig(2);
    RigSourceView view(2);
    CMetr3D metr;
    CVistrel manager(640, 480, false);
    manager.SetSourceView(&view);
    manager.SetTriangulation(&metr);
    metr.SetSourceView(&view);
    rig.FillCalibration(manager, 10);
    manager.SetCalibrated(true);
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < 12; ++p) metr.SetPointMapping(c, p, true);
    std::vector<std::vector<float>> xy(2);
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < 12; ++p) {
            cv::Point2d px;
            // Point p lies at (5p, 10p, 20), so point 3 is at (15, 30, 20). The same coordinates
            // are sent in each frame, so the final result does not depend on which frames were
            // skipped.
            rig.Project(c, cv::Vec3d(5.0 * p, 10.0 * p, 20.0), px);
            // Values alternate x and y: point p takes places 2p and 2p + 1, which makes 24 floats
            // per camera.
            xy[static_cast<size_t>(c)].push_back(static_cast<float>(px.x));
            xy[static_cast<size_t>(c)].push_back(static_cast<float>(px.y));
        }
    SyncWithThreeD env(metr);
    env.fake.Use(2, 3, 12);
    metr.SetDataPath(dir / "live.dv3");
    ASSERT_TRUE(metr.OpenOnlineFile());
    SyncThread sync(env, nullptr);
    ASSERT_TRUE(sync.Start());
    std::atomic<bool> done{false};
    std::thread user([&] {
        for (int i = 0; !done.load(); ++i) {
            // The tolerance cycles through 4, 5 and 6 while frames are being triangulated.
            metr.SetRayTolerance(4.0 + (i % 3));
            // Switches point 11 of camera 1 on for even i and off for odd i. The other mappings
            // stay fixed, so point 3 can be checked at the end.
            metr.SetPointMapping(1, 11, i % 2 == 0);
            (void)metr.GetSettings();
            std::this_thread::yield();
        }
    });
    constexpr int kFrames = 40;
    for (int f = 1; f <= kFrames; ++f) {
        for (int c = 0; c < 2; ++c) {
            // Retries until the ring takes the record, so the producer drops no frame; yielding
            // lets the reader make room.
            while (!env.fake.rings[static_cast<size_t>(c)].Write(f, f * 0.01, xy[static_cast<size_t>(c)], 0, {}))
                std::this_thread::yield();
            // Set after the write, so the woken thread finds the record in the ring.
            sync.GetSyncDataReadyEvent(c).Set();
        }
    }
    // Skips are counted per camera record, hence the halving: 38 synchronised frames and 4 skipped
    // records give 38 + 2 = 40. An empty ring 0 also ends the wait, so uneven skips cannot hang
    // it.
    while (sync.GetSynchronisedFrameCount() + sync.GetSkippedRecordCount() / 2 < static_cast<uint64_t>(kFrames) &&
           env.fake.rings[0].HasUnread())
        std::this_thread::yield();
    // The synchronisation thread stops first, so the settings keep changing for as long as it
    // works, and its count is final before the file is closed and read.
    sync.Stop();
    done.store(true);
    user.join();
    metr.CloseOnlineFile();
    std::ifstream in(dir / "live.dv3");
    int lines = 0;
    for (std::string l; std::getline(in, l);) ++lines;
    EXPECT_EQ(lines, static_cast<int>(sync.GetSynchronisedFrameCount()));
    // Without this, an empty file and a count of zero would pass as equal.
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(metr.GetResult(3).visible);
}

} // namespace
} // namespace kst
