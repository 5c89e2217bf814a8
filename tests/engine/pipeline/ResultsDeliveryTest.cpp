// How a run's results leave the sources, driven as the run command drives them: the data-output
// kind chosen for the run, and a recording played back with the positions it stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

struct PlayedRun {
    std::vector<SessionFrameRow> rows;
    SessionSummary summary;
};

PlayedRun PlayAll(MainFrameCore& session)
{
    PlayedRun run;
    EXPECT_TRUE(session.Play(true, [&](const std::vector<SessionFrameRow>& r) {
        run.rows.insert(run.rows.end(), r.begin(), r.end());
    }));
    session.StopRecording();
    run.summary = session.Summary();
    return run;
}

TEST(ResultsDeliveryTest, ARecordingReplaysItsOwnPositionsAndEventsWithoutTracking)
{
    test::TempFolder dir("kst-replay");
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kDemoFrames, video, error)) << error;

    PlayedRun recorded;
    {
        MainFrameCore session;
        ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
        ASSERT_TRUE(ApplyDemoSetup(session, error)) << error;
        ASSERT_TRUE(session.StartRecording(dir.File("rec"), error)) << error;
        recorded = PlayAll(session);
    }
    ASSERT_EQ(recorded.rows.size(), static_cast<size_t>(kDemoFrames));
    ASSERT_EQ(recorded.summary.sources.size(), 1u);
    const std::string recording = recorded.summary.sources[0].videoPath;
    ASSERT_TRUE(std::filesystem::exists(recording)) << recording;

    // No set-up of its own: tracker, zone and event come from the recording's settings.
    MainFrameCore replay;
    ASSERT_TRUE(replay.OpenVideoFiles({recording}, error)) << error;
    ASSERT_TRUE(replay.UseRecordedResults(error)) << error;
    EXPECT_FALSE(replay.Engine(0)->retrack) << "a recording of the program is not tracked again";
    const PlayedRun replayed = PlayAll(replay);

    ASSERT_EQ(replayed.rows.size(), recorded.rows.size());
    for (size_t n = 0; n < recorded.rows.size(); ++n) {
        // The stored floats come back exactly; a tracker on the re-encoded pictures would not.
        EXPECT_EQ(replayed.rows[n].found, recorded.rows[n].found) << n;
        EXPECT_FLOAT_EQ(replayed.rows[n].x, recorded.rows[n].x) << n;
        EXPECT_FLOAT_EQ(replayed.rows[n].y, recorded.rows[n].y) << n;
        EXPECT_EQ(replayed.rows[n].eventActive, recorded.rows[n].eventActive) << n;
    }
    ASSERT_EQ(replayed.summary.events.size(), recorded.summary.events.size());
    for (size_t k = 0; k < recorded.summary.events.size(); ++k) {
        EXPECT_EQ(replayed.summary.events[k].name, recorded.summary.events[k].name);
        EXPECT_EQ(replayed.summary.events[k].count, recorded.summary.events[k].count);
        EXPECT_NEAR(replayed.summary.events[k].cumulativeTime, recorded.summary.events[k].cumulativeTime, 1e-9);
    }

    // The same file without the option is tracked again.
    MainFrameCore retrack;
    ASSERT_TRUE(retrack.OpenVideoFiles({recording}, error)) << error;
    EXPECT_TRUE(retrack.Engine(0)->retrack);
}

} // namespace
} // namespace kst
