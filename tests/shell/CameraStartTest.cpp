// The program started where the machine offers cameras: the camera configuration of the last run
// comes back at the first activation and its cameras capture without anyone starting them; the
// status pane says they initialise until every camera delivers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "platform/Clock.h"
#include "shell/FrameCommands.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "support/ScriptedUserPrompts.h"

namespace kst {
namespace {

using test::CountLines;
using test::LogLinesSince;

// Every camera has delivered more than frames frames (a minute at most: the machine may be loaded).
bool CamerasDelivered(MainFrameCore& core, uint64_t frames)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < guard) {
        const CameraRunReport r = core.CameraReport();
        bool all = core.SourceCount() > 0;
        for (int i = 0; i < core.SourceCount(); ++i) {
            all = all && static_cast<size_t>(i) < r.cameras.size() && r.cameras[static_cast<size_t>(i)].delivered > frames;
        }
        if (all) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(CameraStartTest, TheFirstActivationStartsTheCamerasOfTheConfigurationItSettled)
{
    struct Case {
        const char* what;
        int cameras;  // found by the camera layer
        int previous; // the configuration of the last run
        const char* previousLine;
        int config;
        int sources;
    } cases[] = {
        {"cameras found, used last", 2, kConfigCameras, "C194 Previous video configuration was \"Cameras\"",
         kConfigCameras, 2},
        {"cameras found, first run", 1, kConfigNone, "C194 Previous video configuration was \"No Video Config\"",
         kConfigCameras, 1},
        {"cameras found, files used last", 2, kConfigFiles, "C194 Previous video configuration was \"Files\"",
         kConfigFiles, 1},
        {"cameras gone", 0, kConfigCameras, "C194 Previous video configuration was \"Cameras\"", kConfigFiles, 1},
    };
    constexpr const char* kInitialising = "Initializing cameras. Please wait ...";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedUserPrompts prompts;
        test::ScopedPrompts scoped(prompts);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        platform::SimulatedClock clock;
        MainFrameCore::Options options;
        options.clock = &clock;
        options.cameras = c.cameras;
        options.previousConfig = c.previous;
        MainFrameCore core(options);
        ASSERT_TRUE(core.FirstActivation());
        EXPECT_EQ(static_cast<int>(VideoConfig), c.config);
        ASSERT_EQ(core.SourceCount(), c.sources);
        const std::vector<std::string> lines = LogLinesSince(mark);
        EXPECT_EQ(CountLines(lines, c.previousLine), 1);
        const bool cameras = c.config == kConfigCameras;
        EXPECT_EQ(CountLines(lines, "C211 Initializing cameras at start"), cameras ? 1 : 0);
        EXPECT_EQ(core.AreCamerasInitialising(), cameras);
        if (!cameras) {
            EXPECT_NE(core.StatusPanesNow().sourceState, kInitialising);
            continue;
        }
        for (int i = 0; i < c.sources; ++i) {
            EXPECT_EQ(SourceSlots[static_cast<size_t>(i)]->kind, kSourceCamera);
        }
        // While they initialise the pane says so in yellow and the settings commands wait.
        const StatusPanes initialising = core.StatusPanesNow();
        EXPECT_EQ(initialising.sourceState, kInitialising);
        EXPECT_EQ(initialising.sourceStateColour, 0xFFFF00u);
        EXPECT_TRUE(core.Conditions().camInit);
        EXPECT_FALSE(core.CommandStateOf(cmd::kLoadSettings).enabled);
        // Nobody started the capture: the start did.
        ASSERT_TRUE(CamerasDelivered(core, 5)) << "the cameras deliver no frames";
        clock.Advance(clock.Frequency());
        core.RunDueTimers();
        EXPECT_FALSE(core.AreCamerasInitialising()) << "the second's tick finds every camera running";
        EXPECT_FALSE(core.Conditions().camInit);
        // Running, each camera says which frame it delivered; its frames have no count.
        const std::string state = core.StatusPanesNow().sourceState;
        EXPECT_NE(state, kInitialising);
        for (int i = 0; i < c.sources; ++i) {
            const std::string part = "Source " + std::to_string(i + 1) + ": ";
            const size_t at = state.find(part);
            ASSERT_NE(at, std::string::npos) << state;
            const size_t end = state.find("; ", at);
            const std::string mine = state.substr(at, end == std::string::npos ? std::string::npos : end - at);
            EXPECT_NE(mine.find(", frame "), std::string::npos) << mine;
            EXPECT_TRUE(mine.size() > 7 && mine.compare(mine.size() - 7, 7, " of N/A") == 0) << mine;
        }
        EXPECT_EQ(state.find("4294967295"), std::string::npos) << state;
        // The capture goes on until the program closes (its destructor stops it before the sources go).
        const uint64_t before = core.CameraReport().cameras[0].delivered;
        EXPECT_TRUE(CamerasDelivered(core, before + 5));
    }
}

} // namespace
} // namespace kst
