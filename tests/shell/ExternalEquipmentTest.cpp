#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/BuildSettings.h"
#include "engine/SourceEngine.h"
#include "engine/SyntheticVideo.h"
#include "equipment/AccesBoard.h"
#include "shell/ApplicationSettings.h"
#include "shell/CommandStates.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

using test::CountLines;
using test::LogLinesSince;

// The chosen equipment reaches the I/O board and every engine, including engines made after the
// choice; an unknown name falls back to the default, and the types this program controls keep the
// DVR's Arm command off.
TEST(ExternalEquipmentTest, TheNameSetsTheModeOfTheBoardAndOfEveryEngineAndGatesArm)
{
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    test::TempFolder media("kst-equipment");
    const std::string video = media.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 2, video, error)) << error;
    MainFrameCore core;
    ASSERT_TRUE(core.OpenVideoFiles({video, video}, error)) << error;

    const struct {
        const char* name;
        const char* stored;
        int mode;
        bool armAllowed;
    } cases[] = {
        {"Morvane Zorbel", "Morvane Zorbel", 0, true},
        {"Morvane Recorder 2.3 or later + V-TAP", "Morvane Recorder 2.3 or later + V-TAP", 0, true},
        {"Other equipment controlling Dornith", "Other equipment controlling Dornith", 0, true},
        {"Morvane Recorder 2.3 or later + KBRX", "Morvane Recorder 2.3 or later + KBRX", 3, false},
        {"Morvane Recorder 2.2 or earlier", "Morvane Recorder 2.2 or earlier", 3, false},
        {"Other equipment controlled by Dornith", "Other equipment controlled by Dornith", 3, false},
        {"External equipment controlled by Atelion", "External equipment controlled by Atelion", 3, false},
        {"Some rig of our own", "Morvane Zorbel", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        core.OnExternalEquipmentChosen(c.name);
        EXPECT_EQ(core.ExternalEquipment(), c.stored);
        EXPECT_EQ(core.Neighbours().Board().GetMode(), c.mode);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(core.Engine(i)->GetEquipmentMode(), c.mode) << "source " << i + 1;
        }
        EXPECT_EQ(CountLines(LogLinesSince(mark), std::string("C106 External equipment now configured as \"") +
                                                      c.stored + "\""),
                  1);
        // Everything else Arm needs holds, so only the equipment decides.
        FrameConditions conditions;
        conditions.videoConfig = 1;
        conditions.startMode = 2;
        conditions.clockPresent = true;
        conditions.experiment = true;
        conditions.equipment = core.Conditions().equipment;
        EXPECT_EQ(FrameCommandRules().Evaluate(cmd::kArm, conditions).enabled, c.armAllowed);
    }

    // Sources opened afterwards run with the equipment in force.
    core.OnExternalEquipmentChosen("External equipment controlled by Atelion");
    ASSERT_TRUE(core.OpenVideoFiles({video}, error)) << error;
    EXPECT_EQ(core.Engine(0)->GetEquipmentMode(), 3);
}

// What the machine offers at start-up decides the video configurations; every absence ends in files.
TEST(ExternalEquipmentTest, StartUpFindsTheConfigurationsTheCamerasAndTheClockAllow)
{
    const struct {
        const char* what;
        int cameras;
        bool clock;
        std::vector<int> available;
        bool forced;
        const char* line; // logged once, or none
        bool clockBox;
    } cases[] = {
        {"no cameras", 0, true, {2}, true, "C947 No cameras found. Switching to File mode", false},
        {"cameras and the clock", 2, true, {1, 2}, false, nullptr, false},
        {"cameras without the clock", 2, false, {2}, true,
         "C946 No clock signal from Morvane Quindle system. Switching to File mode", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedUserPrompts prompts;
        test::ScopedPrompts scoped(prompts);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        MainFrameCore::Options options;
        options.cameras = c.cameras;
        options.acquisitionClock = c.clock;
        MainFrameCore core(options);
        EXPECT_EQ(core.AvailableVideoConfigurations(), c.available);
        EXPECT_EQ(core.IsFileModeForced(), c.forced);
        // The configuration of the previous run (files) is available in every case and kept.
        ASSERT_GE(core.SelectedVideoConfiguration(), 0);
        EXPECT_EQ(core.AvailableVideoConfigurations()[static_cast<size_t>(core.SelectedVideoConfiguration())], 2);
        const std::vector<std::string> lines = LogLinesSince(mark);
        for (const char* l : {"C947 No cameras found. Switching to File mode",
                              "C946 No clock signal from Morvane Quindle system. Switching to File mode"}) {
            EXPECT_EQ(CountLines(lines, l), c.line != nullptr && std::string(c.line) == l ? 1 : 0) << l;
        }
        ASSERT_EQ(prompts.messages.size(), c.clockBox ? 1u : 0u);
        if (c.clockBox) {
            const std::string& text = prompts.messages[0].text;
            EXPECT_EQ(text.rfind("C900 CLOCK SIGNAL FROM MORVANE QUINDLE SYSTEM NOT DETECTED!\n", 0), 0u) << text;
            EXPECT_NE(text.find("\nKestrio requires an incoming 1 MHz clock signal to provide trigger pulses for "
                                "video camera(s).\n"),
                      std::string::npos);
            EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
        }
    }
}

// The installation's settings: the equipment named there is the one in force after the start
// (an unknown name becomes the default), and the one the user chooses is kept there for the next.
TEST(ExternalEquipmentTest, TheEquipmentNameIsReadFromAndKeptInTheApplicationSettings)
{
    struct Store final : ApplicationSettings {
        std::map<std::string, std::string> values;
        std::optional<std::string> Read(const std::string& key) override
        {
            const auto it = values.find(key);
            return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
        }
        void Write(const std::string& key, const std::string& value) override { values[key] = value; }
    };
    const struct {
        std::optional<std::string> stored;
        const char* inForce;
        int boardMode;
    } cases[] = {
        {std::nullopt, "Morvane Zorbel", 0},
        {"External equipment controlled by Atelion", "External equipment controlled by Atelion", 3},
        {"No such system", "Morvane Zorbel", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        test::ScriptedUserPrompts prompts;
        test::ScopedPrompts scoped(prompts);
        Store store;
        if (c.stored) {
            store.values[kEquipmentSettingKey] = *c.stored;
        }
        MainFrameCore::Options options;
        options.applicationSettings = &store;
        MainFrameCore core(options);
        ASSERT_TRUE(core.FirstActivation());
        EXPECT_EQ(core.ExternalEquipment(), c.inForce);
        EXPECT_EQ(core.Neighbours().Board().GetMode(), c.boardMode);
        core.OnExternalEquipmentChosen("Morvane Recorder 2.2 or earlier");
        EXPECT_EQ(store.values[kEquipmentSettingKey], "Morvane Recorder 2.2 or earlier");
    }
}

// The same start-up through the program: kst-run's simulated board without the acquisition
// system's clock shows the clock warning (one box, no window here to show it in), logs C946, and
// the cameras asked for cannot be used, so the run fails.
TEST(ExternalEquipmentTest, KstRunWithoutTheClockWarnsOnceAndStaysInFileMode)
{
    const test::ToolRun r =
        test::RunTool(test::BuiltProgram("kst-run"), {"--cameras", "1", "--no-clock", "--seconds", "1", "--fast"});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string box = "No window to ask: C900 CLOCK SIGNAL FROM MORVANE QUINDLE SYSTEM NOT DETECTED!\n";
    const size_t at = r.err.find(box);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No window to ask: ", at + 1), std::string::npos) << "one box: " << r.err;
    // The box names the build's support address, never an empty one.
    EXPECT_EQ(r.err.find("support at ."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("support at " + std::string(build::kSupportMail)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("C946 No clock signal from Morvane Quindle system. Switching to File mode", at),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kst-run: the cameras cannot be used: the program started in file mode"), std::string::npos)
        << r.err;
}

} // namespace
} // namespace kst
