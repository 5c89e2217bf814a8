#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "experiments/ExperimentList.h"
#include "experiments/ExperimentModel.h"
#include "platform/FileAttributes.h"
#include "recording/SourceControl.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/ui/CommandWindowFixture.h"

namespace kst {
namespace {

using SettingsCommandsWindowTest = test::CommandWindowTest;

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SettingsCommandsWindowTest, SaveAsGuardsTheExperimentsOwnFileAndWritesWhatLoadsBack)
{
    std::string error;
    ASSERT_TRUE(ApplyDemoSetup(frame->Core(), error)) << error;
    test::SelectedExperiment experiment(frame->Core());
    const std::string own = experiment.OverlayPath();
    const std::vector<uint8_t> ownBefore = Bytes(own);
    ASSERT_FALSE(ownBefore.empty());
    ExperimentDb().Experiment(experiment.Index())->sessions.push_back(std::make_unique<KST_Trial>());

    // Onto the experiment's own settings file while it has sessions: refused, nothing written.
    prompts.files.push_back(own);
    Choose(cmd::kSaveSettingsAs);
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].filter, "Settings Files (*.vqst)|*.vqst||");
    EXPECT_EQ(prompts.saveRequests[0].defaultExtension, "vqst");
    EXPECT_EQ(prompts.saveRequests[0].folder, experiment.Folder());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "This experiment already contains sessions recorded with initial experiment settings. If you rewrite "
              "the xperiment settings file existing trajectories may be interpreted incorrectly.Please save this new "
              "settings file under a different name.");
    EXPECT_EQ(Bytes(own), ownBefore);

    // Elsewhere: written, current, and what it holds loads back to the same settings.
    const std::string copy = dir.File("copy.vqst");
    prompts.files.push_back(copy);
    Choose(cmd::kSaveSettingsAs);
    ASSERT_TRUE(platform::PathExists(copy));
    EXPECT_EQ(frame->Core().CurrentSettingsPath(), copy);
    const std::string written = test::SettingsDump(copy);
    EXPECT_NE(written.find(": id 10076 "), std::string::npos) << "the zone is in the file";

    // An existing file is replaced only when the user agrees.
    prompts.messages.clear();
    prompts.files.push_back(copy);
    prompts.answers.push_back(PromptAnswer::No);
    Choose(cmd::kSaveSettingsAs);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "File " + copy + " exists. Overwrite it?");

    // Tracking off and the zone gone, then the copy loaded through the File menu brings them back.
    frame->Core().LoadFactoryDefaults(false);
    ASSERT_TRUE(frame->Core().OpenFileInSource(0, media.File("demo.avi"), error)) << error;
    experiment.Select();
    prompts.files.push_back(copy);
    Choose(cmd::kLoadSettings);
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    EXPECT_EQ(prompts.openRequests[0].filter, "Settings Files (*.vqst)|*.vqst||");
    const std::string again = dir.File("again.vqst");
    prompts.files.push_back(again);
    Choose(cmd::kSaveSettingsAs);
    EXPECT_EQ(test::SettingsDump(again), written);
}

TEST_F(SettingsCommandsWindowTest, SaveWithoutAnExperimentAsksWhereAndRestoreLeavesNothingSelected)
{
    // No experiment: Save Settings is Save As (cancelled here).
    Choose(cmd::kSaveSettings);
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_TRUE(prompts.messages.empty());

    test::SelectedExperiment experiment(frame->Core());
    const std::string own = experiment.OverlayPath();
    const std::vector<uint8_t> ownBefore = Bytes(own);
    frame->Core().Control().ApplyTrackingMode(1);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    ExperimentDb().SetMode(2); // new sessions: the command is open in the file configuration
    Choose(cmd::kRestoreFactory);
    EXPECT_EQ(test::CountLines(test::LogLinesSince(mark), "C107 Factory default settings loaded"), 1);
    EXPECT_EQ(ExperimentDb().GetCurExperimentIndex(), -1);
    EXPECT_EQ(frame->Core().Control().GetTrackingMode(), 0);
    EXPECT_TRUE(frame->Core().CurrentSettingsPath().empty());
    EXPECT_EQ(Bytes(own), ownBefore) << "nothing is written into the overlay";
}

} // namespace
} // namespace kst
