#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/SyntheticVideo.h"
#include "events/KST_EventGlobal.h"
#include "events/KST_TrackEvent.h"
#include "events/SourceEventSet.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

struct LossRun {
    std::vector<uint32_t> messageFrames; // the newest frame played when each event-time message came
    int found = 0;
    double cumulativeTime = -1.0;
    int count = -1;
    bool active = true;
    int inProgress = -1;
};

// An animal that reaches the first zone of a two-zone sequence and then vanishes for eight seconds.
LossRun PlayVanishing(const std::string& video, bool interruptOnLoss)
{
    LossRun out;
    std::string error;
    MainFrameCore session;
    EXPECT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    session.UseObjectContourTracker(0);
    EXPECT_GE(session.AddStaticZone(0, "First", "rect 320 240 80 100\n", error), 0) << error;
    EXPECT_GE(session.AddStaticZone(0, "Second", "rect 560 240 40 40\n", error), 0) << error;
    session.EventOptions().SetInterruptOnLoss(interruptOnLoss);
    session.EventOptions().SetLossTimeout(5.0);
    SourceEngine& e = *session.Engine(0);
    SourceEventSet& set = *e.EventSet();
    const int s = set.AddZoneSequence();
    EXPECT_TRUE(set.AddSequenceStep(s));
    EXPECT_TRUE(set.AddSequenceStep(s));
    const int i = set.AddTrackingEvent();
    {
        platform::ScopedLock g(e.Lock());
        set.GetSequence(s)->steps = {0, 1};
        KST_TrackEvent& ev = *set.GetEvent(i);
        ev.SetName("First then second");
        ev.target = kTargetZoneSequence;
        ev.index = s;
        set.UpdateEventsZoneCount(2);
    }
    uint32_t newest = 0;
    session.Messages().On(frame_msg::kEventTimes, [&](const platform::PostedMessage& m) {
        if (static_cast<int>(m.wParam) == i && m.lParam == 0) {
            out.messageFrames.push_back(newest);
        }
    });
    EXPECT_TRUE(session.Play(true, [&](const std::vector<SessionFrameRow>& rows) {
        for (const SessionFrameRow& r : rows) {
            newest = std::max(newest, r.frame);
            out.found += r.found ? 1 : 0;
        }
    }));
    platform::ScopedLock g(e.Lock());
    const KST_TrackEvent& ev = *set.GetEvent(i);
    out.cumulativeTime = ev.state.cumulativeTime;
    out.count = ev.state.count;
    out.active = static_cast<bool>(ev.state.active);
    out.inProgress = ev.compute.inProgress;
    return out;
}

// The global lost time-out: an attempt whose animal stays lost past it is abandoned there, its time
// taken back and the statistics told at once; without the option the attempt waits for the animal.
TEST(LossTimeoutTest, AnAttemptWhoseAnimalStaysLostEndsAtTheTimeOutAndTellsTheStatistics)
{
    test::TempFolder dir("kst-loss");
    SynthScene scene = SyntheticVideo::DarkDiscScene(640, 480);
    scene.frameRate = 25.0;
    scene.objects.resize(1);
    scene.objects[0].x0 = 320.0f;
    scene.objects[0].y0 = 240.0f;
    scene.objects[0].vx = 0.0f;
    scene.objects[0].vy = 0.0f;
    scene.objects[0].lastFrame = 49; // two seconds in the first zone, then gone
    const std::string video = dir.File("vanish.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), 250, video, error)) << error;

    const LossRun on = PlayVanishing(video, true);
    EXPECT_GE(on.found, 40);
    EXPECT_LE(on.found, 50);
    ASSERT_FALSE(on.messageFrames.empty());
    // Lost from frame 50, five seconds at 25 frames per second: the time-out falls at frame 175.
    EXPECT_GE(on.messageFrames.front(), 170u);
    EXPECT_LT(on.messageFrames.front(), 200u);
    EXPECT_FALSE(on.active);
    EXPECT_EQ(on.inProgress, 0);
    EXPECT_EQ(on.count, 0);
    EXPECT_DOUBLE_EQ(on.cumulativeTime, 0.0);

    // Without the time-out the attempt is still pending when the video ends, and only the end of
    // the playback takes it back.
    const LossRun off = PlayVanishing(video, false);
    for (uint32_t f : off.messageFrames) {
        EXPECT_GE(f, 240u);
    }
    EXPECT_FALSE(off.active);
    EXPECT_EQ(off.count, 0);
}

} // namespace
} // namespace kst
