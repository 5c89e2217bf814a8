/*
 * Checks that one video source's settings can be copied to the other open sources. Two tests run
 * the kst-run program on generated demonstration material and judge it by its exit status, its
 * output and the settings file it saves; the third drives a MainFrameCore in the same process. The
 * saved file is cut into one section per source and normalised, so that sections can be compared
 * as plain strings. A single source, which has nothing to copy to, is covered both ways.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "events/GlobalEvents.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCore.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

// The text settings file's source sections (each from its view-info block), with what may differ
// between copies put the same: the view number and the names of the naming table.
std::vector<std::string> SourceSections(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<size_t> starts;
    // Text before the first marker belongs to no section and is dropped. Searching again from at +
    // 1 finds the next marker instead of the same one for ever.
    for (size_t at = text.find("KST_1004\t"); at != std::string::npos; at = text.find("KST_1004\t", at + 1)) {
        starts.push_back(at);
    }
    std::vector<std::string> sections;
    for (size_t i = 0; i < starts.size(); ++i) {
        // A section ends where the next begins; the last has no successor and runs to the end of
        // the file, so it also holds whatever follows the sources.
        std::string s = text.substr(starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : std::string::npos);
        s = std::regex_replace(s, std::regex("\n[0-9]+\t//View num"), "\nN\t//View num");
        // Only the number before the dot is masked: "Zone 2.1" and "Zone 3.1" both become "Zone
        // N.1", while "Zone 2.2" becomes "Zone N.2", so a mix-up between items of one source still
        // shows.
        s = std::regex_replace(s, std::regex("(Zone|Event|Sequence|Comb|Connection) [0-9]+\\.([0-9]+)"), "$1 N.$2");
        s = std::regex_replace(s, std::regex("(ZS|ZD|EV|SQ|EC)[0-9]+\\.([0-9]+)"), "$1N.$2");
        sections.push_back(s);
    }
    return sections;
}

TEST(DuplicateSettingsTest, FileOneGoesToTheOtherSourcesUnderTheirOwnNames)
{
    test::TempFolder dir("kst-duplicate");
    const std::string kstRun = test::BuiltProgram("kst-run");
    ASSERT_EQ(test::RunTool(kstRun, {"--make-demo", dir.File("d")}).status, 0);
    const std::string video = dir.File("d/demo.avi");
    // The same video given three times makes three sources, hence the three sections expected
    // below.
    const test::ToolRun run = test::RunTool(kstRun, {"--fast", "--settings", dir.File("d/demo.vqst"),
                                                     "--duplicate-settings", "1", "--save-settings",
                                                     dir.File("out.vqst"), video, video, video});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> sections = SourceSections(dir.File("out.vqst"));
    // Fatal on a mismatch, as sections 0 to 2 are indexed from here on.
    ASSERT_EQ(sections.size(), 3u);
    // The origin keeps its own names; the copies carry theirs.
    std::string origin = sections[0];
    // The leading newline and closing tab make the pattern match a whole first field, not the word
    // inside a longer name. The replacement is the form a copy's "Zone 2.1" takes after masking.
    origin = std::regex_replace(origin, std::regex("\nCentre\t"), "\nZone N.1\t");
    origin = std::regex_replace(origin, std::regex("\nIn centre\t"), "\nEvent N.2\t");
    // What goes to the acquisition system is sent by the first source alone.
    origin = std::regex_replace(origin, std::regex("KST_103[234]\t//MMF data[^K]*"), "");
    EXPECT_EQ(origin, sections[1]);
    EXPECT_EQ(sections[2].substr(0, sections[1].size()), sections[1]) << "the last section goes on with the globals";
    std::ifstream in(dir.File("out.vqst"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The raw text is searched here because masking hid the source numbers: two copies both named
    // "Zone 2.1" would have passed the comparisons above.
    for (const char* name : {"Zone 2.1", "Zone 3.1", "Event 2.2", "Event 3.2"}) {
        EXPECT_NE(text.find(name), std::string::npos) << name;
    }
    const std::string log = run.err;
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("C232 Source parameters for Source 1 have been applied to all available sources"), 2);
    EXPECT_EQ(count("C236 Tracking events parameters for Source 1 have been applied to all available sources"), 1);
    EXPECT_EQ(count("C238 "), 0) << "files take no combinations";
}

// With one video the program answers the command with its information box and nothing else: the
// run goes on and tracks the video as set up. An origin that is not in use among several videos is
// an error of the command line.
TEST(DuplicateSettingsTest, KstRunWithASingleVideoLogsTheBoxAndRunsOn)
{
    test::TempFolder dir("kst-duplicate-one");
    const std::string kstRun = test::BuiltProgram("kst-run");
    ASSERT_EQ(test::RunTool(kstRun, {"--make-demo", dir.File("d")}).status, 0);
    const std::string video = dir.File("d/demo.avi");
    struct Case {
        std::vector<std::string> videos;
        const char* origin;
        int status;
        const char* message;
    };
    // The second case shows that a lone video gets the box and status 0 even when the origin named
    // does not exist; the third names a missing origin among two videos and ends with status 1.
    const Case cases[] = {
        {{video}, "1", 0, "Cannot copy file settings to themselves"},
        {{video}, "2", 0, "Cannot copy file settings to themselves"},
        {{video, video}, "3", 1, "kst-run: the settings of source 3 were not duplicated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.videos.size() << " video(s), origin " << c.origin);
        std::vector<std::string> args = {"--fast", "--settings", dir.File("d/demo.vqst"), "--duplicate-settings",
                                         c.origin};
        args.insert(args.end(), c.videos.begin(), c.videos.end());
        const test::ToolRun run = test::RunTool(kstRun, args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Only a run that goes on has tracking results to look at; the event count shows the video
        // was really tracked.
        if (c.status == 0) {
            EXPECT_NE(run.out.find("event \"In centre\" of source 1: count 1"), std::string::npos) << run.out;
            EXPECT_EQ(run.err.find("C232 "), std::string::npos) << "nothing was copied";
        }
    }
}

TEST(DuplicateSettingsTest, GlobalCombinationsStayAndASingleSourceIsRefused)
{
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    test::TempFolder dir("kst-duplicate-core");
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, video, error)) << error;
    {
        // Lives in its own block, so this core is destroyed before the two-source core is built.
        MainFrameCore one;
        ASSERT_TRUE(one.OpenVideoFiles({video}, error)) << error;
        EXPECT_FALSE(one.DuplicateFromFile(0));
        // Fatal, since messages[0] is read next; the exact count also rules out a second box.
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, "Cannot copy file settings to themselves");
        EXPECT_EQ(prompts.messages[0].caption, "Kestrio Atelion");
        EXPECT_FALSE(one.IsDuplicateMenuEnabled());
    }
    MainFrameCore core;
    ASSERT_TRUE(core.OpenVideoFiles({video, video}, error)) << error;
    ASSERT_TRUE(ApplyDemoSetup(core, error)) << error;
    ASSERT_GE(core.AddGlobalCombination(), 0);
    EXPECT_TRUE(core.IsDuplicateMenuEnabled());
    // Taken after the set-up, so the loop below examines only lines logged from the duplication
    // on.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    EXPECT_TRUE(core.DuplicateFromFile(1));
    EXPECT_EQ(core.GlobalEventModel().Combinations().size(), 1u) << "the global combinations belong to no source";
    for (const std::string& line : test::LogLinesSince(mark)) {
        // With a start position of 0, rfind can match only at the beginning of the line, so the
        // code appearing later in a message does not count.
        EXPECT_NE(line.rfind("C205 ", 0), 0u) << line;
    }
    EXPECT_EQ(core.FileDataMode(), 1);
}

} // namespace
} // namespace kst
