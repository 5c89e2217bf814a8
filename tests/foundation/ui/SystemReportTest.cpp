/*
 * Runs the system report dialog with scripted prompts in place of real ones. Answers for the file
 * dialog are queued in files, and what the dialog shows or asks is recorded in messages and
 * saveRequests. One test gives it no report program, the other a small shell script that writes
 * down the arguments it received.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "foundation/ui/CRunMSInfo.h"
#include "support/ScriptedUserPrompts.h"

using namespace kst;
namespace fs = std::filesystem;

namespace {

class SystemReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("kst_report_" + std::to_string(getpid()));
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    test::ScriptedUserPrompts prompts;
    // Declared after prompts, so it is destroyed first and never refers to a dead object.
    test::ScopedPrompts scoped{prompts};
};

TEST_F(SystemReportTest, WithoutAReportProgramBothChoicesSaySo) {
    for (bool toFile : {false, true}) {
        // Cleared for each round, so that the count of one below holds for each choice by itself.
        prompts.messages.clear();
        prompts.files.push_back((root / "r.txt").string());
        CRunMSInfo dialog(nullptr, MorvPaths(MorvPaths::Folders{}));
        dialog.ChooseSaveToFile(toFile);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, "Cannot generate the report: unable to find MSINFO.");
        EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Error);
    }
}

TEST_F(SystemReportTest, ReportToAFileWithSpacesPassesReportAndPathAsTwoArguments) {
    const fs::path out = root / "args.txt";
    const fs::path program = root / "report-program";
    // The script writes to a temporary name and then renames it, so the wait below never sees a
    // half-written file. The stream is closed at the end of this statement, before the program is
    // run.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > \"" << out.string() << ".tmp\"\nmv \""
                           << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    fs::permissions(program, fs::perms::owner_all);
    MorvPaths::Folders folders;
    folders.systemInformationPath = program.string();
    // Spaces and quotes in the path would change the argument count or the text if the command
    // line were split or quoted wrongly.
    const std::string target = (root / "my report \"x\".txt").string();
    prompts.files.push_back(target);
    CRunMSInfo dialog(nullptr, MorvPaths(folders));
    dialog.ChooseSaveToFile(true);
    dialog.accept();
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].defaultExtension, "txt");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "It will take about 1 minute to inspect your computer and save the report.");
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::None);
    // Waits at most 2000 times 10 ms, about 20 seconds, for the separate process.
    for (int i = 0; i < 2000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "2|/report|" + target);

    // A cancelled file dialog starts nothing.
    prompts.messages.clear();
    // The only queued file answer was used by the first dialog, and an empty queue counts as
    // cancelling.
    CRunMSInfo again(nullptr, MorvPaths(folders));
    again.ChooseSaveToFile(true);
    again.accept();
    EXPECT_TRUE(prompts.messages.empty());
}

} // namespace
