// The status bar's once-a-second refresh reads the recording state of every source while the capture
// threads process frames and the writer threads write them.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "recording/RecorderWorker.h"
#include "shell/Dvr.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Records two 160x120 cameras for a run of 2.0 and takes the status panes and the indicator input
// in the callback that receives the frame rows. That same callback pauses and resumes the
// recording by row count, so the reads meet both states. The final checks prove only that each
// state was seen and that two files exist.
TEST(DvrStatusConcurrencyTest, TheRefreshReadsRecordingCamerasWithoutRaces)
{
    // The OpenCV thread count is process-wide, so it is kept here and put back after the run; zero
    // makes OpenCV work without its thread pool.
    const int poolThreads = cv::getNumThreads();
    cv::setNumThreads(0);
    test::TempFolder folder("kst-dvr-status");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    MainFrameCore core;
    CameraSetup setup;
    setup.count = 2;
    setup.width = 160;
    setup.height = 120;
    std::string error;
    ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
    for (int i = 0; i < 2; ++i) {
        RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
    }
    const std::string rec = folder.File("rec");
    fs::create_directories(rec);
    Dvr& dvr = core.DvrControl();
    dvr.SetFolderWithoutExperiment(rec + "/");
    size_t rows = 0;
    int refreshes = 0, recordingSeen = 0, pausedSeen = 0;
    bool paused = false, resumed = false;
    dvr.OnRecord();
    ASSERT_TRUE(core.RunCameras(2.0, true, [&](const std::vector<SessionFrameRow>& r) {
        rows += r.size();
        const StatusPanes p = core.StatusPanesNow();
        const RecordingIndicatorInput in = dvr.IndicatorInput();
        ++refreshes;
        recordingSeen += p.recordMark == " R " && in.recordingRuns ? 1 : 0;
        pausedSeen += p.pauseMark == " P " ? 1 : 0;
        // Rows of both cameras add up, so 20 is about ten frames each. OnPause toggles, and the
        // flags let each threshold fire once even when the count jumps past it. Because of the
        // else, a resume waits for a later callback, whose panes are read while still paused.
        if (!paused && rows >= 20) {
            paused = true;
            dvr.OnPause();
        } else if (paused && !resumed && rows >= 40) {
            resumed = true;
            dvr.OnPause();
        }
    }));
    dvr.OnStop();
    core.StopRecording();
    cv::setNumThreads(poolThreads);
    EXPECT_TRUE(resumed);
    EXPECT_GT(refreshes, 2);
    EXPECT_GT(recordingSeen, 0);
    EXPECT_GT(pausedSeen, 0);
    // One file per camera: the pause must not split a recording in two.
    int avis = 0;
    for (const auto& e : fs::directory_iterator(rec)) {
        avis += e.path().extension() == ".AVI" ? 1 : 0;
    }
    EXPECT_EQ(avis, 2);
}

} // namespace
} // namespace kst
