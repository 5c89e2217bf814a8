// The analysis worker against Stop Analysis from another thread: a run stopped between sessions or
// inside a long session ends cleanly, posts its stop and publishes nothing; an unstopped run
// publishes its results and its end.
#include <gtest/gtest.h>

#include <filesystem>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "experiments/AnalysisBatch.h"
#include "experiments/SessionAnalysisRunner.h"
#include "shell/AnalysisCommands.h"
#include "support/TempFolder.h"
#include "support/TrackFixtures.h"

namespace kst {
namespace {

// Waits on a state, never on a fixed time.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class AnalysisRunConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AnalysisBatchState().running = false;
        AnalysisBatchState().results = false;
    }
    // sessions tracks of frames frames each, in one group; the arena and one zone as elements.
    AnalysisInput Input(int sessions, int frames)
    {
        AnalysisInput in;
        for (int kind : {0, 1}) {
            AnalysisElementChoice e;
            e.kind = kind;
            e.index = kind == 0 ? -1 : 0;
            e.selected.fill(true);
            in.elements.push_back(e);
        }
        in.defaultScene = test::RectScene({{150, 100, 50, 50}});
        in.groups = {"all"};
        in.from = 0;
        in.to = 1e9;
        const std::string video = folder / "frame.avi";
        if (!std::filesystem::exists(video)) {
            EXPECT_TRUE(test::WriteTrackVideo(video));
        }
        for (int s = 0; s < sessions; ++s) {
            AnalysisSession session;
            session.index = s;
            session.id = s + 1;
            session.group = 0;
            session.trackPath = folder / ("s" + std::to_string(s) + ".vqtk");
            session.videoPath = video;
            std::vector<test::TrackPoint> points;
            for (int i = 0; i < frames; ++i) points.push_back({i / 30.0, static_cast<float>(i % 300), 100.0f});
            test::WritePositionTrack(session.trackPath, points);
            in.sessions.push_back(session);
        }
        return in;
    }
    // The messages of the run up to and with its end.
    std::vector<platform::PostedMessage> Messages()
    {
        std::vector<platform::PostedMessage> out;
        platform::PostedMessage m;
        while (window.Get(m, 60000)) {
            out.push_back(m);
            if (m.wParam != kAnalysisStep) break;
        }
        return out;
    }

    test::TempFolder folder{"kst-analysis-run"};
    platform::MessageReceiver window;
};

TEST_F(AnalysisRunConcurrencyTest, StopAnalysisBetweenSessionsEndsTheWorkerWithoutResults)
{
    SessionAnalysisRunner runner;
    std::atomic<bool> held{false}, release{false};
    runner.SetSessionGate([&](int done) {
        if (done != 2) return;
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(runner.Start(Input(5, 50), window.Id()));
    EXPECT_TRUE(AnalysisBatchState().running);
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    EXPECT_FALSE(runner.Start(Input(1, 5), window.Id())) << "a second run while one goes on";
    StopAnalysis();
    release = true;
    const std::vector<platform::PostedMessage> m = Messages();
    runner.Join();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].lParam, 1);
    EXPECT_EQ(m[1].lParam, 2);
    EXPECT_EQ(m[2].wParam, kAnalysisStopped);
    EXPECT_EQ(runner.Done(), 2);
    EXPECT_FALSE(runner.IsWorking());
    EXPECT_FALSE(AnalysisBatchState().running);
    EXPECT_FALSE(AnalysisBatchState().results);
    EXPECT_EQ(runner.Results(), nullptr);

    // The next run goes through and publishes.
    runner.SetSessionGate({});
    ASSERT_TRUE(runner.Start(Input(3, 50), window.Id()));
    const std::vector<platform::PostedMessage> done = Messages();
    runner.Join();
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().wParam, kAnalysisFinished);
    EXPECT_TRUE(AnalysisBatchState().results);
    ASSERT_NE(runner.Results(), nullptr);
    EXPECT_EQ(runner.Results()->sessions.size(), 3u);
    EXPECT_EQ(runner.Results()->Statistic(0, 0, 0).sessions, 3);
}

// Destroying the runner while it works stops and joins it.
TEST_F(AnalysisRunConcurrencyTest, DestroyingTheRunnerStopsItsWorker)
{
    std::atomic<bool> started{false};
    {
        SessionAnalysisRunner runner;
        // Held at its second session until the stop request reaches it.
        runner.SetSessionGate([&](int done) {
            started = true;
            while (done == 1 && AnalysisBatchState().stopA) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        ASSERT_TRUE(runner.Start(Input(3, 50), 0));
        ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    }
    EXPECT_FALSE(AnalysisBatchState().running);
    EXPECT_FALSE(AnalysisBatchState().results);
}

} // namespace
} // namespace kst
