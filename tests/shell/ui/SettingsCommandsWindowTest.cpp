#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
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

TEST_F(SettingsCommandsWindowTest, LoadSettingsTakesBothFormsAndRefusesWhatIsNoSettingsFileWithoutWaiting)
{
    std::string error;
    ASSERT_TRUE(ApplyDemoSetup(frame->Core(), error)) << error;
    // What Save As writes without an experiment (the binary form) loads back through the menu.
    const std::string saved = dir.File("saved.vqst");
    prompts.files.push_back(saved);
    Choose(cmd::kSaveSettingsAs);
    ASSERT_NE(test::SettingsDump(saved).find(": id 10076 "), std::string::npos) << "a binary file with the zone";
    frame->Core().LoadFactoryDefaults(false);
    ASSERT_TRUE(frame->Core().OpenFileInSource(0, media.File("demo.avi"), error)) << error;
    prompts.messages.clear();
    prompts.files.push_back(saved);
    Choose(cmd::kLoadSettings);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
    EXPECT_EQ(frame->Core().CurrentSettingsPath(), saved);
    const std::string again = dir.File("again.vqst");
    prompts.files.push_back(again);
    Choose(cmd::kSaveSettingsAs);
    EXPECT_EQ(Bytes(again), Bytes(saved));

    // A FIFO (no writer: opening it would wait for ever), a device and a folder are refused at
    // once, with the reason; the sources keep the settings they have.
    const std::string fifo = dir.File("fifo.vqst");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.File("folder.vqst");
    std::filesystem::create_directory(folder);
    const struct {
        std::string path;
        std::string box;
    } cases[] = {
        {fifo, "C741 Settings cannot be loaded from " + fifo + ": not a regular file"},
        {"/dev/zero", "C741 Settings cannot be loaded from /dev/zero: not a regular file"},
        {folder, "C741 Settings cannot be loaded from " + folder + ": is a folder"},
    };
    const std::string current = frame->Core().CurrentSettingsPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        prompts.messages.clear();
        prompts.files.push_back(c.path);
        Choose(cmd::kLoadSettings);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, c.box);
        EXPECT_EQ(frame->Core().CurrentSettingsPath(), current);
    }
    const std::string after = dir.File("after.vqst");
    prompts.files.push_back(after);
    Choose(cmd::kSaveSettingsAs);
    EXPECT_EQ(Bytes(after), Bytes(saved)) << "nothing of the refused files reached the sources";

    // A file cut inside a block: what came before is applied and shown, the user is told where the
    // file is damaged, and it does not become the file the next Save writes over.
    const std::vector<uint8_t> whole = Bytes(saved);
    const std::string cut = dir.Write("cut.vqst", std::string(whole.begin(), whole.begin() + whole.size() / 2));
    prompts.messages.clear();
    prompts.files.push_back(cut);
    Choose(cmd::kLoadSettings);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("C743 Settings file \"" + cut + "\" is damaged (offset ", 0), 0u)
        << prompts.messages[0].text;
    EXPECT_TRUE(frame->Core().CurrentSettingsPath().empty());
}

} // namespace
} // namespace kst
