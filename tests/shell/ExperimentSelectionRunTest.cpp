// kst-run --select-experiment: the experiment is opened as the experiments view opens it, with the
// checks that it fits the cameras; a refusal shows its box text in the log and ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/SyntheticVideo.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameExperimentFixture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

// The suite builds one temporary folder with videos and an experiment database by running the
// project's own command line programs. The tests then start kst-run as a separate process and
// check its exit status, its error text for the outcome of the selection and its standard output
// for what was played or listed. They share the folder through a static pointer that is set before
// the first test and deleted after the last. One test adds an experiment of its own to the shared
// database, and no test needs another to have run before it.
class ExperimentSelectionRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is static because googletest builds a new fixture object for each test. It
        // has to exist before the next line, since Db() reads dir_.
        dir_ = new test::TempFolder("kst-select-run");
        std::filesystem::create_directories(Db());
        std::string error;
        SynthScene small = DemoScene();
        small.width = 320;
        small.height = 240;
        // A failed ASSERT leaves this function at once, so the steps that need the missing file
        // are not tried.
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(small), 4, dir_->File("small.avi"), error)) << error;
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, dir_->File("demo.avi"), error)) << error;
        const std::string exper = test::BuiltProgram("kst-exper");
        for (const auto& [name, sources] : {std::pair<const char*, const char*>{"Three", "3"}, {"Two", "2"}}) {
            const test::ToolRun r = test::RunTool(exper, {"create", Db(), name, "--sources", sources});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        // An experiment made from the settings of a 320 x 240 video.
        const test::ToolRun saved =
            test::RunTool(test::BuiltProgram("kst-run"), {"--fast", "--save-settings", dir_->File("small.vqst"),
                                                          dir_->File("small.avi")});
        ASSERT_EQ(saved.status, 0) << saved.err;
        // The experiments of this version keep binary settings files.
        const test::ToolRun binary = test::RunTool(test::BuiltProgram("kst-settings"),
                                                   {"to-binary", dir_->File("small.vqst"), dir_->File("small.bin")});
        ASSERT_EQ(binary.status, 0) << binary.err;
        // "Small" takes its frame size from these settings, which is what makes it clash with the
        // 640x480 cameras in the first test. "Three" and "Two" get only a source count.
        const test::ToolRun r =
            test::RunTool(exper, {"create", Db(), "Small", "--basis-settings", dir_->File("small.bin")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        // Db() dereferences the pointer, so it may be called only between SetUpTestSuite and this
        // point.
        dir_ = nullptr;
    }
    static std::string Db() { return dir_->File("db"); }
    static test::TempFolder* dir_;
};
test::TempFolder* ExperimentSelectionRunTest::dir_ = nullptr;

TEST_F(ExperimentSelectionRunTest, CamerasOpenOnlyAnExperimentThatFitsThem)
{
    struct Case {
        const char* cameras;
        const char* experiment;
        int status;
        // A std::string rather than a literal, because the last case builds its text from Db() at
        // run time.
        std::string line; // in the run's console output
    };
    // One case for each outcome: a source count that differs (3 against 2 cameras), a frame size
    // that differs, a fit, and a name the database does not have. The three failures must all end
    // with status 1.
    const Case cases[] = {
        {"2", "Three", 1,
         "C401 No window to ask: Cannot select this experiment, since it has been created for 3 video sources, "
         "current version allows only one source."},
        {"1", "Small", 1,
         "C401 No window to ask: Cannot load this experiment, since it has been created with a different frame "
         "resolution (320x240) than current camera(s) (640x480)."},
        {"2", "Two", 0, "kst-run: experiment \"Two\" selected"},
        {"2", "Nothing", 1, "kst-run: no experiment \"Nothing\" in " + Db()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.experiment);
        // A new process for each case, so no selection carries over from the case before.
        const test::ToolRun run = test::RunTool(test::BuiltProgram("kst-run"),
                                                {"--cameras", c.cameras, "--seconds", "0.3", "--select-experiment",
                                                 Db(), c.experiment});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        if (c.status != 0) {
            // The two positions are equal only when both searches find nothing: inside "was not
            // selected\n" the shorter text starts 8 characters later. A failed run must therefore
            // print no line that ends in "selected".
            EXPECT_EQ(run.err.find("selected\n"), run.err.find("was not selected\n")) << run.err;
        }
    }
}

// "Three" was made for three sources and is refused with two cameras, yet it has to open here with
// a single file.
TEST_F(ExperimentSelectionRunTest, FilesAreOpenedAgainAfterTheSelectionClosedThem)
{
    // Files are not checked against the experiment; opening it closes them, the run plays them again.
    const test::ToolRun run = test::RunTool(test::BuiltProgram("kst-run"),
                                            {"--fast", "--select-experiment", Db(), "Three", dir_->File("demo.avi")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("kst-run: experiment \"Three\" selected"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("C109 "), std::string::npos) << run.err;
    // SetUpTestSuite wrote 4 frames to demo.avi, so this count shows that the file was played to
    // its end after the selection.
    EXPECT_NE(run.out.find("source 1: 4 frames played"), std::string::npos) << run.out;
}

// Opened for adding sessions, the experiment's analysis elements (source 1's zones) become the
// analysis events of every source, also of a source whose settings brought no zone.
TEST_F(ExperimentSelectionRunTest, EverySourceTakesTheAnalysisEventsOfTheFirstSourcesZones)
{
    const std::string demo = dir_->File("demo-material");
    // This run has to come first: it writes the demo.vqst and demo.avi that the next two commands
    // read.
    ASSERT_EQ(test::RunTool(test::BuiltProgram("kst-run"), {"--make-demo", demo}).status, 0);
    const test::ToolRun made = test::RunTool(test::BuiltProgram("kst-exper"),
                                             {"create", Db(), "Demo", "--basis-settings", demo + "/demo.vqst"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The same video given twice makes two sources.
    const test::ToolRun run =
        test::RunTool(test::BuiltProgram("kst-run"),
                      {"--fast", "--select-experiment", Db(), "Demo", demo + "/demo.avi", demo + "/demo.avi"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("C240 "), std::string::npos) << "opened for adding sessions: " << run.err;
    std::vector<std::string> lines;
    // Each search starts one character after the last hit, so the loop moves on and ends at npos.
    // If the last line has no newline, the length passed to substr is larger than what remains and
    // is cut to the end of the text.
    for (size_t at = run.out.find("analysis event "); at != std::string::npos; at = run.out.find("analysis event ", at + 1)) {
        lines.push_back(run.out.substr(at, run.out.find('\n', at) - at));
    }
    const std::vector<std::string> expected = {
        "analysis event \"Event 1.1\" of source 1: zone 0, averaged centre on, LED -1, marker -1",
        "analysis event \"Event 2.1\" of source 2: zone 0, averaged centre on, LED -1, marker -1",
    };
    // Comparing whole vectors makes a missing, extra or reordered event fail, not just a wrong
    // text.
    EXPECT_EQ(lines, expected) << run.out;
}

} // namespace
} // namespace kst
