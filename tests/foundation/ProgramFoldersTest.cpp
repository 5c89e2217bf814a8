/*
 * Runs real shell scripts from a temporary folder to check how programs are found and started, how
 * arguments reach them, and how the path helpers treat edge cases. The fixture creates the folder,
 * Script puts executables in it, and a MorvPaths whose Folders point there searches for them or
 * starts them. A started script answers through a file that WaitForFile polls for. The current
 * folder and the environment belong to the whole process, so a test that changes them puts them
 * back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "foundation/ProgramFolders.h"
#include "foundation/ProgramLauncher.h"
#include "foundation/UserTools.h"
#include "support/ScriptedUserPrompts.h"

using namespace kst;
namespace fs = std::filesystem;

namespace {

class ProgramFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs that happen side by side out of each other's
        // folder.
        root = fs::temp_directory_path() / ("kst_paths_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root);
    }
    void TearDown() override {
        // With an error_code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Writes an executable shell script and returns its path. The unnamed ofstream is closed at
    // the end of its statement, so the text is on file before the permissions change and before a
    // caller starts the script.
    fs::path Script(const fs::path& folder, const std::string& name, const std::string& body) {
        fs::create_directories(folder);
        const fs::path p = folder / name;
        std::ofstream(p) << "#!/bin/sh\n" << body;
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    // The launched program runs detached; it writes its report and renames it when complete.
    std::string WaitForFile(const fs::path& p) {
        // Polls up to 2000 times, 10 ms apart, so about 20 seconds at most. If the file never
        // appears the result is an empty string and the caller's comparison fails instead of
        // hanging.
        for (int i = 0; i < 2000 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path root;
};

TEST_F(ProgramFoldersTest, LaunchedProgramGetsTheArgumentsAsOneArgument) {
    const fs::path out = root / "out.txt";
    // The script reports its argument count on the first line and its first argument after it.
    Script(root / "bin", "report-args",
           "printf '%s\\n' \"$#\" > \"" + out.string() + ".tmp\"\nprintf '%s' \"$1\" >> \"" + out.string() +
               ".tmp\"\nmv \"" + out.string() + ".tmp\" \"" + out.string() + "\"\n");
    MorvPaths::Folders folders;
    folders.moduleFolder = (root / "bin").string();
    MorvPaths paths(folders);
    // Holds quotes, a semicolon and a command substitution, which a shell would act on. The
    // expected count of 1 and the unchanged text show that they arrive literally.
    const std::string file = "/data/odd \"name\"; rm -rf x $(id).avi";
    CToolRec tool("Report", "report-args");
    tool.arguments = "-open %1";
    test::ScriptedUserPrompts prompts;
    ASSERT_TRUE(RunUserTool(tool, file, paths, prompts));
    EXPECT_EQ(WaitForFile(out), "1\n-open " + file);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ProgramFoldersTest, ProgramIsSearchedInProgramThenCompanionFoldersNeverTheCurrentFolder) {
    Script(root / "cwd", "kst-planted", "exit 0\n");
    Script(root / "companion", "kst-companion", "exit 0\n");
    const fs::path old = fs::current_path();
    fs::current_path(root / "cwd");
    MorvPaths::Folders folders;
    folders.moduleFolder = (root / "bin").string();
    folders.companions[2] = (root / "companion").string();
    folders.companions[3] = (root / "missing").string();
    MorvPaths paths(folders);
    // A bare name is not looked up in the current folder, but a name with a slash is joined to it
    // as written, which leaves the "/./" in the next result.
    EXPECT_EQ(paths.FindProgramFile("kst-planted"), "");
    EXPECT_EQ(paths.FindProgramFile("./kst-planted"), (root / "cwd").string() + "/./kst-planted");
    EXPECT_EQ(paths.FindProgramFile("kst-companion"), (root / "companion").string() + "/kst-companion");
    // A configured folder that does not exist is reported as empty; bin has not been created yet
    // either.
    EXPECT_EQ(paths.GetCompanionFolder(3), "");
    EXPECT_EQ(paths.GetProgramFolder(), "");
    Script(root / "bin", "kst-planted", "exit 0\n");
    // The same folders again; the difference is that bin now exists on disk, so it is reported,
    // with a slash at the end.
    MorvPaths withBin(folders);
    EXPECT_EQ(withBin.GetProgramFolder(), (root / "bin").string() + "/");
    EXPECT_EQ(withBin.FindProgramFile("kst-planted"), (root / "bin").string() + "/kst-planted");
    EXPECT_EQ(withBin.FindProgramFile("sh"), fs::exists("/usr/bin/sh") ? "/usr/bin/sh" : "/bin/sh"); // from PATH
    EXPECT_FALSE(withBin.LaunchProgram("kst-nothing-by-this-name", ""));
    // The current folder lies inside root, which TearDown removes, so the process has to leave it
    // first.
    fs::current_path(old);
}

TEST_F(ProgramFoldersTest, SystemInformationNeedsAConfiguredProgram) {
    MorvPaths none(MorvPaths::Folders{});
    EXPECT_FALSE(none.RunSystemInformation({"/report", "/tmp/a b.txt"}));
    const fs::path out = root / "report.txt";
    MorvPaths::Folders folders;
    // The script prints its argument count and its first two arguments. The count of 2 shows that
    // the space in the report path did not split it.
    folders.systemInformationPath =
        Script(root, "sysinfo", "printf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > \"" + out.string() + ".tmp\"\nmv \"" +
                                    out.string() + ".tmp\" \"" + out.string() + "\"\n")
            .string();
    MorvPaths paths(folders);
    ASSERT_TRUE(paths.RunSystemInformation({"/report", "/tmp/my report.txt"}));
    EXPECT_EQ(WaitForFile(out), "2|/report|/tmp/my report.txt");
}

TEST_F(ProgramFoldersTest, StartFailureIsReported) {
    const fs::path notExecutable = root / "plain.txt";
    std::ofstream(notExecutable) << "text";
    // Covers a file without execute permission, a missing file and an empty path; each must come
    // back as false to the caller.
    EXPECT_FALSE(StartProcess(notExecutable.string(), {}));
    EXPECT_FALSE(StartProcess((root / "absent").string(), {}));
    EXPECT_FALSE(StartProcess("", {}));
}

TEST_F(ProgramFoldersTest, ConfigFolderAndPathPieces) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards old only
    // tells whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (root / "xdg").string().c_str(), 1);
    const std::string folder = GetConfigFolder("prog");
    EXPECT_EQ(folder, (root / "xdg").string() + "/Morvane/Config_prog/");
    // The test never creates this folder, so GetConfigFolder must have done it.
    EXPECT_TRUE(IsOnlineDirectory(folder));
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");

    // The slash stays with the folder, so a file in the root gives "/" and a bare name gives
    // nothing.
    EXPECT_EQ(FolderOfPath("/data/a.avi"), "/data/");
    EXPECT_EQ(FolderOfPath("/a"), "/");
    EXPECT_EQ(FolderOfPath("a.avi"), "");
    EXPECT_EQ(AppendSlash("/x"), "/x/");
    EXPECT_EQ(AppendSlash("/x/"), "/x/");
    // Empty stays empty; adding a slash would turn it into the root folder.
    EXPECT_EQ(AppendSlash(""), "");
    EXPECT_EQ(ExeBaseName(), "kst_foundation_tests");
    EXPECT_FALSE(IsOnlineFile(folder));
    EXPECT_FALSE(IsOnlineDirectory(""));
}

} // namespace
