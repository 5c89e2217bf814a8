// Every door through which a settings file reaches the sources reads the file in the form its header
// announces, whatever form the selected experiment keeps: experiment selection in the camera
// configuration (its overlay), --settings with an experiment selected (the File menu's load) and
// without one, in either configuration. Each run writes the sources' settings back out, so what
// was loaded is read from a file, never assumed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "experiments/ByteCursor.h"
#include "experiments/DatabaseFiles.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentModel.h"
#include "shell/FrameExperimentFixture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

// Runs the real programs on files prepared once for the whole suite. The tests share one folder
// and one experiment database, so each must use experiment and file names of its own.
class SettingsDoorsRunTest : public ::testing::Test {
protected:
    // The order matters: the demo supplies the text settings and the video, the binary copy is
    // made from that text, and the two-source files need the video. A failed ASSERT leaves the
    // function at once, so later steps do not run on missing input.
    static void SetUpTestSuite()
    {
        dir_ = new test::TempFolder("kst-doors");
        std::filesystem::create_directories(Db());
        // The demo's settings hold an arena zone "Centre" and a tracking event "In centre": factory
        // settings hold neither.
        const test::ToolRun demo = test::RunTool(test::BuiltProgram("kst-run"), {"--make-demo", dir_->File("demo")});
        ASSERT_EQ(demo.status, 0) << demo.err;
        const test::ToolRun bin = test::RunTool(test::BuiltProgram("kst-settings"),
                                                {"to-binary", Text(), Binary()});
        ASSERT_EQ(bin.status, 0) << bin.err;
        // Settings made for two sources, in both forms.
        const test::ToolRun two = test::RunTool(test::BuiltProgram("kst-run"),
                                                {"--fast", "--save-settings", dir_->File("two.vqst"), Video(), Video()});
        // Giving the same video twice is enough to make a run with two sources, whose saved
        // settings then name two.
        ASSERT_EQ(two.status, 0) << two.err;
        const test::ToolRun twoBin = test::RunTool(test::BuiltProgram("kst-settings"),
                                                   {"to-binary", dir_->File("two.vqst"), dir_->File("two.bin")});
        ASSERT_EQ(twoBin.status, 0) << twoBin.err;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // These paths are built from dir_, so they can be used only between suite set-up and
    // tear-down.
    static std::string Db() { return dir_->File("db"); }
    static std::string Video() { return dir_->File("demo/demo.avi"); }
    static std::string Text() { return dir_->File("demo/demo.vqst"); }
    static std::string Binary() { return dir_->File("demo.bin"); }

    // An experiment of the given build (4.1.1 to 4.1.3) whose settings file, where that build
    // keeps it, holds the bytes of source. Its path.
    static std::string MakeExperiment(const std::string& name, int build, const std::string& source)
    {
        // The program creates the experiment in its own way; the steps below then turn it into the
        // wanted build. Failures are reported with EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        const test::ToolRun r = test::RunTool(test::BuiltProgram("kst-exper"), {"create", Db(), name});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string folder = Db() + "/" + name + "/";
        const std::string head = folder + name + ".vqxf";
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadDatabaseFile(head, 1 << 20, bytes).ok());
        KST_Experiment e;
        ByteCursor c(bytes);
        std::string error;
        EXPECT_TRUE(ParseExperimentHead(c, e, error)) << error;
        // Only the build number changes; the rest of the head goes back as it was parsed. The file
        // is made writable for its owner before it is overwritten.
        e.version.build = static_cast<uint16_t>(build);
        ::chmod(head.c_str(), 0644);
        EXPECT_TRUE(WriteDatabaseFile(head, EncodeExperimentHead(e)).ok());
        // Builds 2 and 3 keep the settings in the master overlay's folder, build 1 beside the
        // head. For "E3" of build 2 this gives E3/Overlays/0/E3.vqst inside the database folder.
        const std::string settings = build >= 2 ? folder + "Overlays/0/" + name + ".vqst" : folder + name + ".vqst";
        // copy_file without options fails when the target exists, so a settings file made by the
        // create step has to go first. Removing a file that is not there is no error.
        std::filesystem::remove(settings);
        std::filesystem::copy_file(source, settings);
        return settings;
    }

    // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite. It is static
    // because the fixture object is made anew for every test.
    static test::TempFolder* dir_;
};
test::TempFolder* SettingsDoorsRunTest::dir_ = nullptr;

// Looks for value, tab and label together, so the names count only when they stand in the zone's
// and the event's own name fields. Both must be present, which covers the arena and the events.
bool HoldsDemoSettings(const std::string& saved)
{
    const std::string text = test::ReadText(saved);
    return text.find("Centre\t//Zone ZS1.1 name") != std::string::npos &&
           text.find("In centre\t//Event EV1.2 name") != std::string::npos;
}

TEST_F(SettingsDoorsRunTest, EveryDoorLoadsWhatTheFileHoldsInEitherFormForEveryExperimentVersion)
{
    struct Form {
        const char* name;
        std::string path;
    };
    const Form forms[] = {{"text", Text()}, {"binary", Binary()}};
    const int builds[] = {1, 2, 3, 0}; // 0: no experiment selected
    // Two forms, four builds and two configurations make 16 runs, E1 to E16. The number keeps
    // experiments and saved files apart in the shared folder; runs without an experiment use it
    // for the saved file only.
    int made = 0;
    for (const Form& form : forms) {
        for (const int build : builds) {
            for (const bool cameras : {false, true}) {
                const std::string name = "E" + std::to_string(++made);
                SCOPED_TRACE(std::string(form.name) + " file, " +
                             (build == 0 ? std::string("no experiment") : "experiment 4.1." + std::to_string(build)) +
                             (cameras ? ", cameras" : ", files"));
                std::vector<std::string> args;
                // A camera run gets its source from the option and a time limit; a file run gets
                // the demo video, which is added as the last argument further down.
                if (cameras) {
                    args = {"--cameras", "1", "--seconds", "0.3"};
                } else {
                    args = {"--fast"};
                }
                if (build != 0) {
                    const std::string settings = MakeExperiment(name, build, form.path);
                    args.insert(args.end(), {"--select-experiment", Db(), name});
                    // In the camera configuration the selection loads the overlay itself; with files the
                    // experiment's file is loaded as the File menu loads one.
                    if (!cameras) {
                        args.insert(args.end(), {"--settings", settings});
                    }
                } else {
                    // Without an experiment there is no overlay to load, so both configurations
                    // take the file through --settings.
                    args.insert(args.end(), {"--settings", form.path});
                }
                const std::string saved = dir_->File(name + "-saved.vqst");
                args.insert(args.end(), {"--save-settings", saved});
                if (!cameras) {
                    args.push_back(Video());
                }
                const test::ToolRun run = test::RunTool(test::BuiltProgram("kst-run"), args, 120);
                // The exit status alone would not show which settings were used. The saved file
                // proves that the demo's were loaded, and the missing message proves that the run
                // did not fall back to defaults.
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_TRUE(HoldsDemoSettings(saved)) << run.err;
                EXPECT_EQ(run.err.find("Factory default settings have been applied"), std::string::npos) << run.err;
            }
        }
    }
}

TEST_F(SettingsDoorsRunTest, ChecksOfAnExperimentsFileReadTheFormItsHeaderAnnounces)
{
    // Settings for two sources with one camera: the source-count check names the count the file
    // holds, whichever form the experiment would keep.
    struct Case {
        const char* file;
        int build;
    };
    // The first two cases put a file into an experiment that keeps the other form: text in 4.1.3,
    // binary in 4.1.1. The last two use the form the build keeps, and the outcome must be the
    // same.
    const Case cases[] = {{"two.vqst", 3}, {"two.bin", 1}, {"two.vqst", 2}, {"two.bin", 3}};
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in 4.1." + std::to_string(c.build));
        const std::string name = "Two" + std::to_string(++made);
        MakeExperiment(name, c.build, dir_->File(c.file));
        const test::ToolRun run = test::RunTool(test::BuiltProgram("kst-run"),
                                                {"--cameras", "1", "--seconds", "0.3", "--select-experiment", Db(), name});
        // The 2 in the message can only come from the settings file, since the run itself has one
        // camera. Reading the file in the wrong form would not yield that count.
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("Cannot select this experiment, since it has been created for 2 video sources, current "
                               "version allows only one source."),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(SettingsDoorsRunTest, DamagedOrImpossibleFilesAreRefusedAtTheDoorWithTheirReason)
{
    const std::string text = test::ReadText(Text());
    const std::string binary = test::ReadText(Binary());
    // Changes the first match in a copy of the demo's text. If the pattern is missing, the check
    // fails by name, so an unchanged file cannot pass unnoticed for a damaged one.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = text;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Three files are cut short: text at half, text without its last 5 bytes, binary at two
    // thirds. The other two are well formed but hold impossible values: a negative source count,
    // and a width of 2147483647, the largest signed 32-bit number, which overflows 32 bits once
    // multiplied by the height of 480.
    const Case cases[] = {
        {"cut.vqst", text.substr(0, text.size() / 2), "is damaged (block "},
        {"cut-line.vqst", text.substr(0, text.size() - 5), "is damaged (block 10091 at byte "},
        {"cut.bin", binary.substr(0, binary.size() * 2 / 3), ": damaged block): only the settings before that point"},
        {"negative.vqst", replaced("1\t//Number of sources", "-5\t//Number of sources"),
         "is not applied: it names -5 sources"},
        {"huge.vqst", replaced("640\t//Frame W", "2147483647\t//Frame W"),
         "is not applied: it is made for a frame of 2147483647 x 480 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_->Write(c.name, c.bytes);
        const std::string saved = dir_->File(std::string(c.name) + "-saved.vqst");
        const test::ToolRun run = test::RunTool(test::BuiltProgram("kst-run"),
                                                {"--fast", "--settings", path, "--save-settings", saved, Video()});
        // A refused file must end the run with status 1 and a message naming the path and the
        // reason, and the log must not report the settings as loaded.
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("kst-run: Settings file \"" + path + "\" "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("C114 Settings loaded from"), std::string::npos) << run.err;
    }
}

TEST_F(SettingsDoorsRunTest, ANewExperimentKeepsItsTextBasisInTheBinaryFormAndRefusesABrokenOne)
{
    const std::string exper = test::BuiltProgram("kst-exper");
    const test::ToolRun made = test::RunTool(exper, {"create", Db(), "FromText", "--basis-settings", Text()});
    ASSERT_EQ(made.status, 0) << made.err;
    // The master overlay holds the basis's settings in the binary form, as kst-settings writes them.
    EXPECT_EQ(test::ReadText(Db() + "/FromText/Overlays/0/FromText.vqst"), test::ReadText(Binary()));

    const std::string text = test::ReadText(Text());
    // Nothing writes to this FIFO, so an ordinary open for reading would wait without end. The
    // program has to notice the file type and refuse it instead.
    const std::string fifo = dir_->File("basis.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One basis per kind of refusal: a settings file cut in half, 300 characters without a
    // settings header, and something that is not a regular file.
    const struct {
        const char* name;
        std::string path;
        std::string message;
    } cases[] = {
        {"Cut", dir_->Write("basis-cut.vqst", text.substr(0, text.size() / 2)), "basis-cut.vqst: damaged: block "},
        {"Noise", dir_->Write("basis-noise.vqst", std::string(300, 'x')), "basis-noise.vqst: not a settings file"},
        {"Fifo", fifo, "basis.fifo: not a regular file"},
    };
    // Each case uses a new experiment name, so a folder found afterwards could only come from the
    // refused create.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ToolRun r = test::RunTool(exper, {"create", Db(), c.name, "--basis-settings", c.path}, 30);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(Db() + "/" + c.name)) << "nothing of the experiment is made";
    }
}

} // namespace
} // namespace kst
