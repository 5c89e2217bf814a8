// kst-run --make-demo where its folder cannot be made: the folder and the real reason, and a
// non-zero status; an awkward but possible name works.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "shell/FrameExperimentFixture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

TEST(KstRunMakeDemo, AFolderThatCannotBeMadeIsNamedWithItsReason)
{
    test::TempFolder dir("kst-demo");
    const std::string file = dir.Write("plain-file", "x");
    const std::string locked = dir / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    struct Case {
        std::string folder;
        std::string reason;
    };
    std::vector<Case> cases = {
        {file, "Not a directory"},
        {file + "/below", "Not a directory"},
        {dir / std::string(NAME_MAX + 1, 'n'), "File name too long"},
    };
    if (::geteuid() != 0) {
        cases.push_back({locked + "/demo", "Permission denied"}); // root is not stopped by permissions
    }
    const std::string kstRun = test::BuiltProgram("kst-run");
    for (const Case& c : cases) {
        const test::ToolRun r = test::RunTool(kstRun, {"--make-demo", c.folder}, 60);
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "kst-run: " + c.folder + ": " + c.reason + " (the demonstration folder cannot be made)\n");
    }
    EXPECT_EQ(test::ReadText(file), "x");

    const std::string odd = dir / "two\nlines";
    const test::ToolRun made = test::RunTool(kstRun, {"--make-demo", odd}, 300);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(odd + "/demo.avi"));
}

} // namespace
} // namespace kst
