// The main frame's calibration steps on timer 104: what the status item shows, which cameras are
// asked for which snapshot, the timer period, and a calibration stopped part way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/RecursiveLock.h"
#include "shell/ThreeDCalibrationSteps.h"
#include "support/TempFolder.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationWorkers.h"
#include "threed/SimulatedRig.h"
#include "threed/ThreeDGeometry.h"
#include "threed/ThreeDTestKit.h"

namespace kst {
namespace {

// Steps a calibration by hand: a test sets phase, camera and attempt in the manager, marks a step
// pending and calls OnCalibrationTimer where the window would deliver a tick. The step takes its
// orders from that state and answers through the host, whose vectors keep periods, texts and
// flushed cameras in call order. A test can therefore check how often something happened as well
// as its value. The manager's state carries over between stages, so a stage clears the previous
// phase flag before it sets its own.
class FakeHost final : public CalibrationStepsHost {
public:
    explicit FakeHost(int cameras) : cameras_(cameras) {}
    int GetSourceCount() const override { return 9; }
    // Slots from cameras_ up to 8 count as idle, so with three cameras slot 3 must receive no
    // request.
    bool IsCameraInUse(int s) const override { return s < cameras_; }
    // Points into the host's own array, so the lock lives as long as the host, and s must stay
    // within 0 to 8.
    platform::RecursiveLock* GetEngineLock(int s) override { return &locks[static_cast<size_t>(s)]; }
    void SetCalibrationTimer(uint32_t ms) override { periods.push_back(ms); }
    void SetStatusText(const std::string& t) override { texts.push_back(t); }
    void FlushCameraDriver(int s) override { flushed.push_back(s); }

    std::array<platform::RecursiveLock, 9> locks;
    std::vector<uint32_t> periods;
    std::vector<std::string> texts;
    std::vector<int> flushed;

private:
    int cameras_;
};

struct Timer {
    explicit Timer(int cameras) : view(cameras), host(cameras), manager(640, 480, false), steps(manager, host) {
        manager.SetSourceView(&view);
        manager.SetSounds(&sounds);
    }
    // Declaration order matters: view, host and sounds are built before the manager and steps that
    // are given them, and are destroyed after them.
    RigSourceView view;
    FakeHost host;
    test::RecordingSounds sounds;
    CVistrel manager;
    ThreeDCalibrationSteps steps;
};

TEST(CalibrationTimer, StatusTextsAndTheCamerasAskedForEachStep) {
    Timer t(3);
    t.manager.StartCalibration();
    t.steps.OnCalibrationTimer();
    EXPECT_EQ(t.steps.GetStatusText(), "R00");
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(t.manager.HasSnapshotRequest(c, SnapshotKind::kReference)) << c;
    EXPECT_FALSE(t.manager.HasSnapshotRequest(3, SnapshotKind::kReference));
    EXPECT_EQ(t.host.flushed, (std::vector<int>{0, 1, 2}));
    // Served once: the next tick finds nothing to do.
    t.steps.OnCalibrationTimer();
    // The count covers both ticks, so a step served twice would show up as a second text.
    EXPECT_EQ(t.host.texts.size(), 1u);

    // The third snapshot of camera 1.
    t.manager.Set(CVistrel::kReferencePhase, false);
    t.manager.Set(CVistrel::kCameraPhase, true);
    t.manager.SetCurrentCamera(1);
    // Attempts count from zero, so 2 is the third snapshot. Camera index 1 gives the letter B and
    // 2 + 1 gives "03", hence "B03".
    t.manager.SetAttempts(2);
    t.manager.SetSnapshotStepPending(true);
    t.steps.OnCalibrationTimer();
    EXPECT_EQ(t.steps.GetStatusText(), "B03");
    EXPECT_TRUE(t.manager.HasSnapshotRequest(1, SnapshotKind::kCamera));
    EXPECT_FALSE(t.manager.HasSnapshotRequest(0, SnapshotKind::kCamera));
    // Only camera 1's snapshot is waited for.
    CalibrationWorkers& w = *t.manager.Workers();
    // Cameras 0 and 2 were not asked, so their events stay set and do not hold up the wait; camera
    // 1's is cleared until its picture arrives.
    EXPECT_TRUE(w.EventOf(0, 0).IsSet());
    EXPECT_FALSE(w.EventOf(0, 1).IsSet());
    EXPECT_TRUE(w.EventOf(0, 2).IsSet());

    // The second frame of cameras 0 and 2, pair number 3.
    t.manager.Set(CVistrel::kCameraPhase, false);
    t.manager.Set(CVistrel::kPairwisePhase, true);
    // The pair is passed as one index, and the step has to turn it back into cameras 0 and 2,
    // shown as A and C.
    t.manager.SetPairIndex(ThreeDGeometry::PairIndex(0, 2));
    t.manager.SetAttempts(1);
    t.manager.SetAcceptedPairwise(3);
    t.manager.SetPairStepPending(true);
    t.steps.OnCalibrationTimer();
    // Both numbers are one above the stored counts: attempts 1 becomes "02" and three accepted
    // pairs become "(04)".
    EXPECT_EQ(t.steps.GetStatusText(), "A02 - C02 (04)");
    EXPECT_TRUE(t.manager.HasSnapshotRequest(2, SnapshotKind::kPairwise));
    EXPECT_TRUE(w.EventOf(3, 1).IsSet());
    EXPECT_FALSE(w.EventOf(3, 2).IsSet());

    // A chain's pair of cameras 0 and 1.
    t.manager.Set(CVistrel::kPairwisePhase, false);
    t.manager.Set(CVistrel::kMultiRefPhase, true);
    // Here the cameras are set directly instead of by pair index. The attempt and pair counts left
    // from the previous stage do not appear in the text.
    t.manager.SetPairCameras(0, 1);
    t.manager.SetMultiRefStepPending(true);
    t.steps.OnCalibrationTimer();
    EXPECT_EQ(t.steps.GetStatusText(), "A - B");
    // The multi-reference phase flag is still set, so it is the pending main reference step that
    // decides this text.
    t.manager.SetMainRefStepPending(true);
    t.steps.OnCalibrationTimer();
    EXPECT_EQ(t.steps.GetStatusText(), "Main reference");
}

TEST(CalibrationTimer, FirstSnapshotOfTheReferenceCameraChangesThePeriodOnce) {
    test::TempFolder dir("kst3d");
    Timer t(2);
    t.manager.SetRefFrameDelay(4);
    t.manager.SetCalibFrameDelay(2);
    ASSERT_TRUE(t.steps.Start3DCalibration(dir / "c.zkl"));
    // The start pause, then the reference delay from the first tick on.
    EXPECT_EQ(t.host.periods, std::vector<uint32_t>{6000});
    t.manager.Set(CVistrel::kReferencePhase, false);
    t.manager.Set(CVistrel::kCameraPhase, true);
    for (int k : {0, 1}) {
        t.manager.SetCurrentCamera(0);
        t.manager.SetAttempts(k);
        t.manager.SetSnapshotStepPending(true);
        t.steps.OnCalibrationTimer();
    }
    t.manager.SetCurrentCamera(1);
    t.manager.SetAttempts(0);
    t.manager.SetSnapshotStepPending(true);
    t.steps.OnCalibrationTimer();
    // The delays of 4 and 2 arrive as 4000 and 2000 ms. Three ticks add just these two periods, so
    // later snapshots, including camera 1's first, do not set the timer again.
    EXPECT_EQ(t.host.periods, (std::vector<uint32_t>{6000, 4000, 2000}));
    t.steps.Reset3DCalibration();
}

TEST(CalibrationTimer, StoppedWhileCollectingLogsC205AndLeavesNoFile) {
    test::TempFolder dir("kst3d");
    Timer t(2);
    const std::string fresh = dir / "fresh.zkl";
    ASSERT_TRUE(t.steps.Start3DCalibration(fresh));
    EXPECT_TRUE(t.manager.IsCalibrationFileOpen());
    // Taken after the start, so the comparison below sees just what the stop and its ticks log.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    t.steps.Reset3DCalibration(); // the user's stop
    t.steps.OnCalibrationTimer();
    // A second tick shows that the interruption is logged once: the expected vector holds a single
    // message.
    t.steps.OnCalibrationTimer();
    EXPECT_EQ(test::LogMessagesSince(mark, "C205"), std::vector<std::string>{"3D calibration interrupted and not ready"});
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "no temporary file is left either";

    // A calibration file that was there before keeps what it held.
    const std::string kept = dir.Write("kept.zkl", "an earlier calibration");
    ASSERT_TRUE(t.steps.Start3DCalibration(kept));
    t.steps.Reset3DCalibration();
    t.steps.OnCalibrationTimer();
    std::ifstream in(kept);
    // Reads the file to its end, so truncated, replaced or appended content would all fail the
    // comparison.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier calibration");
}

} // namespace
} // namespace kst
