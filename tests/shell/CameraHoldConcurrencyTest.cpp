// Camera sources held while the main frame reconfigures them: their cameras go on delivering, but
// no frame is processed until the hold ends, and a command that holds them lets them go again.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/SourceEngine.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "support/ScriptedUserPrompts.h"

namespace kst {
namespace {

class CameraHoldConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hold is what this is about: the trackers' parallel loops run on the capture threads
        // (the library's own pool is out of the race detector's sight).
        poolThreads_ = cv::getNumThreads();
        cv::setNumThreads(0);
        CameraSetup setup;
        setup.count = 2;
        setup.width = 160;
        setup.height = 120;
        std::string error;
        ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
    }
    void TearDown() override { cv::setNumThreads(poolThreads_); }

    // Runs the cameras for a few frames; the fewest frames any camera source processed, and (in
    // delivered) the fewest any camera delivered.
    uint32_t ProcessedInARun(uint64_t& delivered)
    {
        for (int i = 0; i < core.SourceCount(); ++i) {
            platform::ScopedLock g(core.Engine(i)->Lock());
            core.Engine(i)->playbackFrame = 0;
        }
        EXPECT_TRUE(core.RunCameras(0.4, true, nullptr));
        uint32_t processed = UINT32_MAX;
        for (int i = 0; i < core.SourceCount(); ++i) {
            platform::ScopedLock g(core.Engine(i)->Lock());
            processed = std::min(processed, core.Engine(i)->playbackFrame);
        }
        delivered = UINT64_MAX;
        for (const CameraRunReport::Camera& c : core.CameraSide()->Report().cameras) {
            delivered = std::min(delivered, c.delivered);
        }
        return processed;
    }

    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    MainFrameCore core;
    int poolThreads_ = 0;
};

TEST_F(CameraHoldConcurrencyTest, HeldCamerasDeliverButNoFrameIsProcessedUntilTheRelease)
{
    uint64_t delivered = 0;
    ASSERT_GT(ProcessedInARun(delivered), 0u);
    core.HoldCameraSources();
    EXPECT_TRUE(core.AreInUseSourcesHeld());
    EXPECT_EQ(ProcessedInARun(delivered), 0u);
    EXPECT_GT(delivered, 0u) << "the cameras went on delivering";
    core.ReleaseCameraSources();
    EXPECT_FALSE(core.AreInUseSourcesHeld());
    EXPECT_GT(ProcessedInARun(delivered), 0u);
}

TEST_F(CameraHoldConcurrencyTest, CommandsThatReconfigureTheCamerasLetThemGoAgain)
{
    struct Case {
        const char* command;
        std::function<void(MainFrameCore&)> run;
    };
    const Case cases[] = {
        {"Duplicate from Camera 1", [](MainFrameCore& c) { EXPECT_TRUE(c.DuplicateFromCamera(0)); }},
        {"Restore Factory Settings", [](MainFrameCore& c) { c.OnRestoreFactorySettings(); }},
        {"a settings file missing", [](MainFrameCore& c) { (void)c.LoadSettingsFile("/nonexistent/x.vqst", false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        c.run(core);
        EXPECT_FALSE(core.AreInUseSourcesHeld());
        uint64_t delivered = 0;
        EXPECT_GT(ProcessedInARun(delivered), 0u);
    }
    // Inside a reconfiguration that already holds them, a command leaves the hold to it.
    core.HoldCameraSources();
    core.OnRestoreFactorySettings();
    EXPECT_TRUE(core.AreInUseSourcesHeld());
    core.ReleaseCameraSources();
}

} // namespace
} // namespace kst
