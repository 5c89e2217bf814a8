/*
 * Drives SourceControl with fake engines and a fake environment, and checks the answers it
 * combines from several sources and the orders it sends to them. FakeSource holds the state that
 * queries read and logs the orders it receives, noting which came while its lock was held. FakeEnv
 * decides which slots exist and are in use, supplies the clock and logs the sync outputs. Rig
 * joins two sources to one control; tests change the fields directly between calls, and the logs
 * and counters keep growing unless a test clears them.
 */
#include "recording/SourceControl.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kst {
namespace {

struct FakeSource : RecordingSourceView {
    bool hasSource = true;
    int kind = 1;
    bool recording = false, started = false, paused = false, armed = false, trackingReady = true;
    bool trackingSource = true, fileSource = false, retrack = false, remoteStarted = false;
    double remaining = 0, duration = 0, estimate = 0, bytes = 0;
    // locks is the current lock depth and must be back at 0 after an order; lockedCalls is a
    // running total of the orders noted while it was above 0.
    int locks = 0, lockedCalls = 0;
    std::vector<std::string> calls;
    // Stays -1 until a mode is applied, which shows whether an order reached this source.
    int mode = -1;

    bool HasSource() const override { return hasSource; }
    int Kind() const override { return kind; }
    bool IsRecording() const override { return recording; }
    bool IsStarted() const override { return started; }
    bool IsPaused() const override { return paused; }
    bool IsArmed() const override { return armed; }
    bool IsTrackingReady() const override { return trackingReady; }
    bool IsTrackingSource() const override { return trackingSource; }
    bool IsFileSource() const override { return fileSource; }
    bool IsRetrackMode() const override { return retrack; }
    bool IsRemoteStarted() const override { return remoteStarted; }
    double GetRemainingBytes() const override { return remaining; }
    // Logged without Note, so it does not count towards lockedCalls.
    void UpdateRemainingBytes() override { calls.push_back("update"); }
    double GetRecordedDuration() const override { return duration; }
    double EstimateRemainingSeconds() override { return estimate; }
    double GetBytesWritten() const override { return bytes; }
    std::string GetAviPath() const override { return "a"; }
    std::string GetAviName() const override { return "b"; }
    std::string GetDvtPath() const override { return "c"; }
    std::string GetDvtName() const override { return "d"; }
    std::string GetRecordFolder() const override { return "/rec/"; }
    void LockEngine() override { ++locks; }
    void UnlockEngine() override { --locks; }
    // Orders go through here so that a test can check both their sequence and whether the caller
    // held the engine lock.
    void Note(const char* what) {
        calls.push_back(what);
        if (locks > 0) ++lockedCalls;
    }
    void OpenRecorder() override { Note("open"); }
    void StartRecorder(uint64_t) override { Note("start"); }
    void StopRecorder(uint64_t) override { Note("stop"); }
    void DiscardRecording() override { Note("discard"); }
    void PauseRecorder(uint64_t) override { Note("pause"); }
    void ResumeRecorder(uint64_t) override { Note("resume"); }
    // Only logs the order: IsArmed keeps answering from the armed field, which a test sets itself.
    void SetArmed(bool) override { Note("arm"); }
    void RequestRecordingStart() override { Note("request"); }
    void ApplyTrackingMode(int m) override {
        mode = m;
        Note("mode");
    }
    void RefreshAfterModeChange(bool) override { Note("refresh"); }
};

struct FakeEnv : SourceControlEnvironment {
    int config = 1;
    int active = 0;
    // Slots run from 0 to 8 and the accessors index without a check. Being in use is separate from
    // having a source: a slot can hold a source that no configuration uses.
    std::array<bool, 9> cameraUse{}, fileUse{};
    std::array<FakeSource*, 9> sources{};
    bool remote = false, fileOpen = true, viewMode = false, renderer = true;
    int experiment = 0;
    mutable uint64_t now = 1000;
    std::vector<std::pair<int, bool>> syncOutputs;

    int VideoConfig() const override { return config; }
    int ActiveSourceCount() const override { return active; }
    bool CameraInUse(int s) const override { return cameraUse[static_cast<size_t>(s)]; }
    bool FileInUse(int s) const override { return fileUse[static_cast<size_t>(s)]; }
    int UsedCameraCount() const override {
        int n = 0;
        for (bool b : cameraUse) n += b;
        return n;
    }
    int UsedFileCount() const override {
        int n = 0;
        for (bool b : fileUse) n += b;
        return n;
    }
    // Gives null for a slot that no test has filled.
    RecordingSourceView* Source(int s) override { return sources[static_cast<size_t>(s)]; }
    bool IsRemoteSetup() const override { return remote; }
    bool AnyVideoFileOpen() const override { return fileOpen; }
    int CurrentExperimentIndex() const override { return experiment; }
    bool IsExperimentViewMode() const override { return viewMode; }
    bool RendererExists() const override { return renderer; }
    bool IsVideoViewOpen(int) const override { return true; }
    void SetSyncOutputRecording(int s, bool r) override { syncOutputs.push_back({s, r}); }
    void RestartPhotometryPlot() override {}
    // Every reading moves the clock on by one, so two readings can't give the same stamp. The
    // counter is mutable because the interface makes this method const.
    uint64_t Now() const override { return now++; }
};

// Two sources in slots 0 and 1, used as cameras or as files depending on the configuration.
struct Rig {
    // Must stay declared before control, which is constructed from it.
    FakeEnv env;
    FakeSource a, b;
    SourceControl control{env};
    explicit Rig(int config) {
        env.config = config;
        env.active = 2;
        env.sources[0] = &a;
        env.sources[1] = &b;
        // Configuration 2 makes both sources files of kind 0; the others make them kind 1.
        // Configuration 0 sets no use flag, although both slots are filled and counted as active.
        const int kind = config == 2 ? 0 : 1;
        a.kind = b.kind = kind;
        a.fileSource = b.fileSource = config == 2;
        if (config == 1) env.cameraUse[0] = env.cameraUse[1] = true;
        if (config == 2) env.fileUse[0] = env.fileUse[1] = true;
    }
};

TEST(SourceControlTest, QueriesOverConfigurationsAndStates) {
    struct Case {
        int config;
        bool recA, recB, pausedA, pausedB, startedA, startedB;
        bool anyRec, allRec, allCamRec, allCamStarted, anyCamStarted, allPaused, anyPaused;
    } cases[] = {
        // config 1 (cameras)
        {1, false, false, false, false, false, false, false, false, false, false, false, false, false},
        {1, true, false, false, false, true, false, true, false, false, false, true, false, false},
        {1, true, true, true, true, true, true, true, true, true, true, true, true, true},
        // config 2 (files): cameras are never "all started"
        {2, true, true, false, true, true, true, true, true, true, false, false, false, true},
        {2, false, false, false, false, false, false, false, false, true, false, false, false, false},
        // config 0: all-recording and all-cameras are vacuously true, nothing is "used"
        {0, true, true, true, true, true, true, false, true, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        Rig r(c.config);
        r.a.recording = c.recA;
        r.b.recording = c.recB;
        r.a.paused = c.pausedA;
        r.b.paused = c.pausedB;
        r.a.started = c.startedA;
        r.b.started = c.startedB;
        SCOPED_TRACE(testing::Message() << "config " << c.config << " rec " << c.recA << c.recB);
        EXPECT_EQ(r.control.IsAnySourceRecording(), c.anyRec);
        EXPECT_EQ(r.control.AreAllSourcesRecording(), c.allRec);
        // With files this is true even when nothing records, as the fifth case shows, because
        // there is no camera that could fail the condition.
        EXPECT_EQ(r.control.AreAllCamerasRecording(), c.allCamRec);
        // Not the same rule as for recording: with files this is false even when both sources have
        // started, yet it is true in configuration 0.
        EXPECT_EQ(r.control.AreAllCamerasStarted(), c.allCamStarted);
        EXPECT_EQ(r.control.IsAnyCameraStarted(), c.anyCamStarted);
        EXPECT_EQ(r.control.AreAllSourcesPaused(), c.allPaused);
        EXPECT_EQ(r.control.IsAnySourcePaused(), c.anyPaused);
        // In configuration 0 the source itself says it is recording, but a slot that is not in use
        // counts as not recording.
        EXPECT_EQ(r.control.IsSourceRecording(0), c.anyRec && c.recA);
    }
}

TEST(SourceControlTest, EmptySetsAndArmedFlags) {
    Rig none(1);
    // A camera configuration without a camera in use answers false to the "all" questions, unlike
    // configuration 0, where they are true.
    none.env.cameraUse = {};
    EXPECT_FALSE(none.control.AreAllSourcesRecording());
    EXPECT_FALSE(none.control.AreAllCamerasRecording());
    EXPECT_FALSE(none.control.AreAllCamerasStarted());

    Rig r(1);
    EXPECT_TRUE(r.control.IsNoSourceArmed());
    r.b.armed = true;
    EXPECT_FALSE(r.control.IsNoSourceArmed());
    r.b.recording = true;
    // Source 1 is the one recording: it counts against source 0 but not against itself.
    EXPECT_FALSE(r.control.IsNoOtherSourceRecording(0));
    EXPECT_TRUE(r.control.IsNoOtherSourceRecording(1));
    r.env.remote = true;
    EXPECT_FALSE(r.control.IsRecordingInSetup()); // remote: every source must record
    r.env.remote = false;
    // Only one of the two sources records, which is enough when the set-up is not remote.
    EXPECT_TRUE(r.control.IsRecordingInSetup());
}

TEST(SourceControlTest, ValuesForStatusBar) {
    Rig r(1);
    FakeSource c;
    // A third source needs all three settings: the active count, the slot and its use flag.
    r.env.active = 3;
    r.env.sources[2] = &c;
    r.env.cameraUse[2] = true;
    r.a.recording = r.b.recording = c.recording = true;
    r.a.estimate = 300;
    r.b.estimate = 600;
    c.estimate = 900;
    // 100 is the smallest estimate, 300, divided by the three recording sources; the average would
    // be 600 and the sum 1800.
    EXPECT_DOUBLE_EQ(r.control.GetRemainingTimeEstimate(), 100.0);
    r.a.bytes = 10;
    r.b.bytes = 20;
    c.bytes = 30;
    EXPECT_DOUBLE_EQ(r.control.GetTotalBytesWritten(), 60.0);

    // Recorded time: the first recording camera answers at once; otherwise the longest file.
    r.a.duration = 5;
    r.b.duration = 9;
    EXPECT_DOUBLE_EQ(r.control.GetRecordedTime(), 5.0);
    // The configuration is still 1, so it is the kind of each source that selects the rule. With
    // no camera left the answer is the largest of 5, 9 and 7.
    r.a.kind = r.b.kind = c.kind = 0;
    c.duration = 7;
    EXPECT_DOUBLE_EQ(r.control.GetRecordedTime(), 9.0);

    // With a stopped, the figure comes from b, which still records; a and c both report 0.
    r.a.recording = false;
    r.b.remaining = 42;
    EXPECT_DOUBLE_EQ(r.control.GetRecordingFreeSpace(), 42.0);
    // Slots 8 and 7 hold no source: the answer is zero or an empty string, and the null pointer is
    // not used.
    EXPECT_DOUBLE_EQ(r.control.GetFreeSpace(8), 0.0);
    EXPECT_EQ(r.control.GetRecordFolder(0), "/rec/");
    EXPECT_EQ(r.control.GetAviPath(7), "");
}

TEST(SourceControlTest, OrdersReachTheRightSlots) {
    Rig r(1);
    r.b.hasSource = false; // an engine without a source kind
    r.control.PauseAll();
    r.control.ResumeAll();
    EXPECT_EQ(r.a.calls, (std::vector<std::string>{"pause", "resume"}));
    EXPECT_EQ(r.b.calls, (std::vector<std::string>{"pause"})); // pause reaches every engine
    r.b.hasSource = true;

    r.control.StopAllRecorders();
    // The counter covers the whole test so far, so 1 also shows that pause and resume were sent
    // without the lock.
    EXPECT_EQ(r.a.lockedCalls, 1); // stopped under the engine lock
    EXPECT_EQ(r.a.locks, 0);
    EXPECT_EQ(r.env.syncOutputs, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}}));
    r.env.syncOutputs.clear();
    // The sync outputs are switched on with the request, before a recorder is started.
    r.control.RequestStartAll();
    EXPECT_EQ(r.env.syncOutputs, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}}));

    // Read from the field, as calling Now would itself move the clock. If the clock were read
    // again for the second source and that value kept, the stamp would be later than this one.
    const uint64_t before = r.env.now;
    r.control.StartAllRecorders();
    EXPECT_EQ(r.control.StartStamp(), before); // one stamp for all sources
}

TEST(SourceControlTest, TrackingModeAndSettingsLock) {
    Rig r(2);
    r.control.ApplyTrackingMode(5);
    // The unknown mode is still stored as the current one, although it is not passed on to the
    // sources.
    EXPECT_EQ(r.control.GetTrackingMode(), 5);
    EXPECT_EQ(r.a.mode, -1); // an unknown mode changes no source
    r.control.ApplyTrackingMode(3);
    EXPECT_TRUE(r.control.IsMarkerMode());
    EXPECT_EQ(r.a.mode, 3);
    EXPECT_EQ(r.a.calls, (std::vector<std::string>{"mode", "refresh"}));
    EXPECT_EQ(r.a.lockedCalls, 1); // the marker modes refresh outside the lock
    r.control.ApplyTrackingMode(2);
    // Mode 2 adds two locked calls to the earlier one, so here the refresh also runs under the
    // lock.
    EXPECT_EQ(r.a.lockedCalls, 3);

    // File configuration: a tracking source outside retrack mode is locked.
    EXPECT_TRUE(r.control.AreSettingsLocked(0));
    r.a.retrack = true;
    EXPECT_FALSE(r.control.AreSettingsLocked(0));
    // Viewing an experiment locks the settings even in retrack mode, which had just released them.
    r.env.viewMode = true;
    EXPECT_TRUE(r.control.AreSettingsLocked(0));
    r.env.viewMode = false;
    r.env.experiment = -1;
    EXPECT_TRUE(r.control.AreSettingsLocked(0)); // no experiment in the standalone set-up
    r.env.remote = true;
    EXPECT_FALSE(r.control.AreSettingsLocked(0));
    // The sources only log this order and still report that they are not armed, so the lock comes
    // from the state that the control keeps.
    r.control.SetArmed(true);
    EXPECT_TRUE(r.control.AreSettingsLocked(0));
}

} // namespace
} // namespace kst
