/*
 * Sends tracking mode and video source commands to a MainFrameCore and checks what each one leaves
 * behind. Results are read from the core's state, from scripted prompts and from the log, where a
 * test takes the last index as a mark and then looks at the lines added since. The mode tests
 * share a fixture with one synthetic file open; the source test builds its own core with two
 * cameras. Mode and experiment selection carry over between commands, so the steps within a test
 * depend on their order.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "shell/FrameExperimentFixture.h"
#include "engine/DrawTools.h"
#include "engine/SourceEngine.h"
#include "experiments/ExperimentList.h"
#include "recording/SourceControl.h"
#include "shell/DemoMaterial.h"
#include "engine/SourceSlots.h"
#include "recording/RecorderWorker.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

using test::CountLines;
using test::LogLinesSince;

// The order of the members matters: they are destroyed in reverse, so the core goes first, while
// the prompts and the folder holding its video still exist.
class TrackingModeCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string video = media.File("demo.avi");
        std::string error;
        // Four frames give engine 0 a source to work on and a short track when a test plays the
        // file. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, video, error)) << error;
        ASSERT_TRUE(core.OpenVideoFiles({video}, error)) << error;
    }
    int Mode() { return core.Control().GetTrackingMode(); }
    bool ExtendedMarkers()
    {
        SourceEngine* e = core.Engine(0);
        // The tracker's flag is read under the engine's lock, which is held until the value has
        // been copied out.
        platform::ScopedLock g(e->Lock());
        return e->tracker.markerExtendedMode;
    }

    test::TempFolder media{"kst-modes"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    MainFrameCore core;
};

TEST_F(TrackingModeCommandTest, SwitchingOnNeedsAnExperimentSwitchingOffDoesNot)
{
    const struct {
        int command;
        const char* refusal;
    } cases[] = {
        {1, "Can not switch to Object Contour mode, since experiment is not selected"},
        {2, "Can not switch to LED mode, since experiment is not selected"},
        {3, "Can not switch to Color Markers mode, since experiment is not selected"},
        {4, "Can not switch to Extended Color Markers mode, since experiment is not selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Emptied for each case, so the count of one below is this command's message and not a sum
        // over the earlier ones.
        prompts.messages.clear();
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        EXPECT_FALSE(core.OnTrackingModeCommand(c.command));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, c.refusal);
        EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
        EXPECT_EQ(Mode(), 0);
        EXPECT_TRUE(LogLinesSince(mark).empty()) << "a refusal is not logged";
        EXPECT_FALSE(ExperimentDb().IsSwitchingTrackingMode());
    }
    // A mode in force (from a settings file) switches off without an experiment.
    core.Control().ApplyTrackingMode(2);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    prompts.messages.clear();
    // Command 2 matches the mode in force, so it means off: mode 2 becomes 0 with no experiment
    // selected, no prompt and one log line.
    EXPECT_TRUE(core.OnTrackingModeCommand(2));
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Mode(), 0);
    EXPECT_EQ(CountLines(LogLinesSince(mark), "C149 LED tracking stopped"), 1);
}

TEST_F(TrackingModeCommandTest, EachCommandTogglesItsModeAndTheOverlayKeepsTheModeInForce)
{
    test::SelectedExperiment experiment(core);
    const std::string overlay = experiment.OverlayPath();
    ASSERT_FALSE(overlay.empty());
    // The common block's line of the overlay's dump: where it stands and the mode it holds.
    auto commonBlock = [&] {
        // Cuts two lines out of the dump: from the word "offset" before the id to the end of the
        // line after it. A missing id fails the check but still returns an empty string, since a
        // fatal assertion cannot be used in a lambda that returns a value.
        const std::string dump = test::SettingsDump(overlay);
        const size_t at = dump.find(": id 10000 ");
        EXPECT_NE(at, std::string::npos) << dump;
        const size_t start = dump.rfind("offset", at);
        const size_t end = dump.find('\n', dump.find('\n', at) + 1);
        return at == std::string::npos ? std::string() : dump.substr(start, end - start);
    };
    const std::string before = commonBlock();
    ASSERT_NE(before.find("tracking mode 0"), std::string::npos) << before;
    // Each row starts from the mode the row above left. A command equal to the mode in force gives
    // 0, another gives its own mode: after 4, command 3 gives 3, and a second 3 gives 0. The last
    // row must end at 0 and be dumped, because the comparison after the loop needs the block with
    // tracking off.
    const struct {
        int command;
        int modeAfter;
        const char* line;
        bool extended;
        bool dump; // the overlay file is read back with the settings tool
    } steps[] = {
        {2, 2, "C148 Tracking switched to LED mode", false, true},
        {2, 0, "C149 LED tracking stopped", false, false},
        {4, 4, "C217 Tracking switched to Extended Color Markers mode", true, true},
        // Colour markers while the extended form runs switches to colour markers, not off.
        {3, 3, "C151 Tracking switched to Color Markers mode", false, true},
        {3, 0, "C152 Color Markers tracking stopped", false, false},
        {1, 1, "C145 Tracking switched to Object Contour mode", false, false},
        {4, 4, "C217 Tracking switched to Extended Color Markers mode", true, false},
        {4, 0, "C216 Extended Color Markers tracking stopped", false, false},
        {1, 1, "C145 Tracking switched to Object Contour mode", false, false},
        {1, 0, "C146 Object Contour tracking stopped", false, true},
    };
    std::string last = before;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        EXPECT_TRUE(core.OnTrackingModeCommand(s.command));
        EXPECT_EQ(Mode(), s.modeAfter);
        // True only in mode 4; the step from 4 to 3 shows that it is dropped when another mode
        // takes over, not just when tracking stops.
        EXPECT_EQ(ExtendedMarkers(), s.extended);
        EXPECT_EQ(CountLines(LogLinesSince(mark), s.line), 1);
        EXPECT_FALSE(ExperimentDb().IsSwitchingTrackingMode());
        if (!s.dump) {
            continue;
        }
        last = commonBlock();
        // Rewritten in place: same offset, the mode in force.
        EXPECT_EQ(last.substr(0, last.find(':')), before.substr(0, before.find(':')));
        EXPECT_NE(last.find("tracking mode " + std::to_string(s.modeAfter)), std::string::npos) << last;
    }
    // The messages are not cleared between steps, so this covers all ten commands.
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(last, before) << "tracking off again: the block is as it was";
}

// A switch of the tracking mode starts the sources' tracks afresh: nothing of the trail drawn in the
// old mode stays on the track layer.
TEST_F(TrackingModeCommandTest, SwitchingTheModeClearsTheTracksOfThePlayedFile)
{
    test::SelectedExperiment experiment(core);
    ASSERT_TRUE(core.OnTrackingModeCommand(1));
    ASSERT_TRUE(core.Play(true, nullptr));
    // Pixels of the whole-track layer the trail is drawn on.
    auto tracked = [&] {
        SourceEngine* e = core.Engine(0);
        platform::ScopedLock g(e->Lock());
        const cv::Mat& layer = e->Tools().wholeTrack;
        // countNonZero takes one channel, so the layer is viewed as single values. A pixel with
        // three non-zero channels counts as 3, but the checks only tell zero from more; an empty
        // layer counts as 0.
        return layer.empty() ? 0 : cv::countNonZero(layer.reshape(1));
    };
    // Without a trail here, the zero expected after the switch would prove nothing.
    ASSERT_GT(tracked(), 0) << "the played frames left a track";
    ASSERT_TRUE(core.OnTrackingModeCommand(1));
    EXPECT_EQ(core.Control().GetTrackingMode(), 0);
    EXPECT_EQ(tracked(), 0);
}

TEST(SourceModeTest, TheVideoSourceBoxRebuildsTheSourcesForCamerasOrFilesWithTheFactorySettings)
{
    test::TempFolder dir("kst-source-mode");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    // The previous run worked on files.
    VideoConfig = kConfigFiles;
    MainFrameCore::Options options;
    options.cameras = 2;
    MainFrameCore core(options);
    ASSERT_EQ(core.AvailableVideoConfigurations(), (std::vector<int>{1, 2}));
    ASSERT_TRUE(core.FirstActivation());
    const int files = core.SelectedVideoConfiguration();
    ASSERT_EQ(files, 1);
    test::SelectedExperiment experiment(core);

    struct Step {
        int entry;
        const char* line;
        int config;
        int sources;
    };
    // Entry 0 stands for cameras and entry 1 for files. The core starts on entry 1, so both steps
    // are real changes; entry 1 first would be turned down as already in force.
    for (const Step& step : {Step{0, "C195 Switched to Camera mode", kConfigCameras, 2},
                             Step{1, "C198 Switched to File mode", kConfigFiles, 1}}) {
        SCOPED_TRACE(step.line);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        ASSERT_TRUE(core.OnVideoSourceSelected(step.entry));
        EXPECT_EQ(core.SelectedVideoConfiguration(), step.entry);
        EXPECT_EQ(static_cast<int>(VideoConfig), step.config);
        ASSERT_EQ(core.SourceCount(), step.sources);
        for (int i = 0; i < step.sources; ++i) {
            EXPECT_EQ(SourceSlots[static_cast<size_t>(i)]->kind, step.config == kConfigCameras ? kSourceCamera : kSourceFile);
        }
        EXPECT_EQ(ActiveCameraCount, step.config == kConfigCameras ? 2 : 0);
        const std::vector<std::string> lines = LogLinesSince(mark);
        EXPECT_EQ(CountLines(lines, step.line), 1);
        EXPECT_EQ(CountLines(lines, "C107 Factory default settings loaded"), 1);
        EXPECT_EQ(ExperimentDb().GetCurExperimentIndex(), -1) << "every switch leaves no experiment open";
        EXPECT_EQ(core.Control().GetTrackingMode(), 0);
        // The switch closed the experiment, so one is selected again; otherwise the index of -1 in
        // the next round would hold before the switch was made.
        experiment.Select();
    }
    // The entry in force changes nothing.
    int64_t mark = MorvLog::Instance().GetLastIndex();
    EXPECT_FALSE(core.OnVideoSourceSelected(1));
    EXPECT_TRUE(LogLinesSince(mark).empty());

    // A recording is never torn down by a switch.
    ASSERT_TRUE(core.OnVideoSourceSelected(0));
    // Done after the switch, because the recorders that count are those of the camera sources now
    // in place.
    for (int i = 0; i < core.SourceCount(); ++i) {
        RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
    }
    std::string error;
    ASSERT_TRUE(core.StartRecording(dir.File("rec"), error)) << error;
    // A fresh mark leaves the lines logged by starting the recording out of the count.
    mark = MorvLog::Instance().GetLastIndex();
    EXPECT_FALSE(core.OnVideoSourceSelected(1));
    EXPECT_EQ(static_cast<int>(VideoConfig), kConfigCameras);
    EXPECT_TRUE(core.IsRecording());
    EXPECT_EQ(CountLines(LogLinesSince(mark),
                         "C375 The video configuration was not changed: the sources are recording or armed"),
              1);
    // Ends the recording while the core and the folder it writes to are both alive.
    core.StopRecording();
}

} // namespace
} // namespace kst
