#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/playback/FrameThreads.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventComb.h"
#include "events/SourceEventSet.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

// "Reset All" of the statistics view while the demo runs: the interface thread resets every counter
// and the global combinations while the leading source's frame thread evaluates those combinations.
// Every reset must hold the engine locks the evaluation holds.
TEST(EventCounterResetConcurrencyTest, ResetAllWhileTheLeaderEvaluates)
{
    test::TempFolder dir("kst-reset");
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 5, video, error)) << error;

    MainFrameCore session;
    ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    ASSERT_TRUE(ApplyDemoSetup(session, error)) << error;
    GlobalEvents& global = session.GlobalEventModel();
    const int notInZone = session.AddGlobalCombination();
    ASSERT_GE(notInZone, 0);
    SourceEngine* e = session.Engine(0);
    ASSERT_NE(e, nullptr);
    {
        // Without a line the frame step reaches the combinations without touching the outputs, so
        // nothing but the engine lock orders the evaluation against a reset.
        const platform::ScopedLock g(e->Lock());
        e->EventSet()->AssignEventOutputLine(0, -1, kKindTrackingEvent);
    }
    {
        // The animal starts outside the zone: the negation is active from the first frame, so every
        // frame after a reset writes the combination's state again.
        const GlobalEvents::AllSourcesLock all(global);
        KST_EventComb& comb = *global.GetCombination(notInZone);
        comb.operation = kCombNot;
        ASSERT_TRUE(global.SetCombOperand(comb, -1, 1, {0, 0, kKindTrackingEvent}));
    }

    // The leading source's frame thread re-tracks the shown frame as it does after a change while
    // playback pauses: the whole frame step under the engine's lock, global combinations included.
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    std::thread leader([&] {
        while (!stop.load()) {
            {
                const platform::ScopedLock g(e->Lock());
                e->reprocess = true;
                AdvanceFilePlayback(*e);
            }
            steps.fetch_add(1);
        }
    });
    // The interface thread resets until the frame thread has stepped a good number of times
    // (bounded: a frame thread that stopped fails the test instead of hanging it).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (steps.load() < 50 && std::chrono::steady_clock::now() < deadline) session.ResetEventCounters();
    stop = true;
    leader.join();
    ASSERT_GE(steps.load(), 50);
    {
        // The frames evaluated since the last reset counted the negation's episode again.
        const platform::ScopedLock g(e->Lock());
        e->reprocess = true;
        AdvanceFilePlayback(*e);
    }
    ASSERT_EQ(global.GetGlobalCombSnapshot().size(), 1u);
    EXPECT_EQ(global.GetGlobalCombSnapshot()[0].active, 1);

    session.ResetEventCounters();
    const std::vector<GlobalEvents::CombState> after = global.GetGlobalCombSnapshot();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].count, 0);
    EXPECT_EQ(after[0].active, 0);
    EXPECT_EQ(after[0].cumulativeTime, 0.0);
    const platform::ScopedLock g(e->Lock());
    ASSERT_NE(e->EventSet(), nullptr);
    EXPECT_EQ(e->EventSet()->GetEvent(0)->state.count, 0);
}

} // namespace
} // namespace kst
