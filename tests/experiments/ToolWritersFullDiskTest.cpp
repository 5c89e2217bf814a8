// The tools' writers on a full disk: kst-settings, kst-exper and kst-extract each run against a
// folder of a small file system that is full to its last byte. Every file there must keep its
// bytes (no file emptied, cut or left half-made, no temporary file left behind), the tool must
// end with a non-zero status, and its message must name the file it could not write and why.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/FullFileSystem.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file and folder under root but the full file system's filler, with the files' bytes.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).string();
        if (name == "filler") continue;
        tree[name] = e.is_regular_file() ? Slurp(e.path()) : std::string("(folder)");
    }
    return tree;
}

// Names whose bytes differ between two trees, or that one of them lacks.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    std::string names;
    for (const auto& [name, bytes] : a) {
        const auto it = b.find(name);
        if (it == b.end()) names += " " + name + " (gone)";
        else if (it->second != bytes) names += " " + name + " (changed)";
    }
    for (const auto& [name, bytes] : b) {
        if (a.count(name) == 0) names += " " + name + " (new)";
    }
    return names;
}

std::string Tool(const std::string& name)
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / name).string();
}

class ToolWritersFullDiskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new test::TempFolder("kst-full-tools");
        const test::ToolRun demo = test::RunTool(Tool("kst-run"), {"--make-demo", dir_->File("demo")});
        ASSERT_EQ(demo.status, 0) << demo.err;
        const test::ToolRun bin =
            test::RunTool(Tool("kst-settings"), {"to-binary", dir_->File("demo/demo.vqst"), dir_->File("demo.bin")});
        ASSERT_EQ(bin.status, 0) << bin.err;
        const test::ToolRun rec = test::RunTool(
            Tool("kst-run"), {"--fast", "--record", dir_->File("rec"), "--disk-reserve", "0", "--settings",
                              dir_->File("demo/demo.vqst"), dir_->File("demo/demo.avi")});
        ASSERT_EQ(rec.status, 0) << rec.err;
        for (const auto& e : fs::directory_iterator(dir_->File("rec"))) {
            if (e.path().extension() == ".AVI") recording_ = e.path().string();
        }
        ASSERT_FALSE(recording_.empty());
        // A session's video needs no frames to be appended.
        Put(dir_->File("small.avi"), "RIFF");
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static test::TempFolder* dir_;
    static std::string recording_;
};
test::TempFolder* ToolWritersFullDiskTest::dir_ = nullptr;
std::string ToolWritersFullDiskTest::recording_;

TEST_F(ToolWritersFullDiskTest, EveryFileKeepsItsBytesAndTheToolSaysWhichItCouldNotWrite)
{
    // "@" in an argument or a name stands for the full folder.
    const std::string earlier = "the earlier file, which must keep its bytes\n";
    const std::string db = "@/db";
    auto makeDatabase = [&](const std::string& folder) {
        const std::string root = folder + "/db";
        fs::create_directories(root);
        const std::string exper = Tool("kst-exper");
        return test::RunTool(exper, {"create", root, "Exp"}).status == 0 &&
               test::RunTool(exper, {"append", root, "Exp", dir_->File("small.avi")}).status == 0;
    };
    const struct Case {
        const char* what;
        const char* tool;
        std::vector<std::string> args;
        const char* earlierFile; // put there before the disk fills (null: none)
        bool database;           // an experiment "Exp" with one session, in @/db
        std::string named;       // the file the message names
        std::string copied = {}; // the earlier file's bytes come from this file (empty: the text above)
    } cases[] = {
        {"settings to binary", "kst-settings", {"to-binary", dir_->File("demo/demo.vqst"), "@/out.bin"}, "out.bin",
         false, "@/out.bin"},
        {"settings to text", "kst-settings", {"to-text", dir_->File("demo.bin"), "@/out.vqst"}, "out.vqst", false,
         "@/out.vqst"},
        // A block the file never had: the whole file is written again.
        {"a settings block", "kst-settings", {"update", "@/demo.bin", "10001", "--from", dir_->File("demo/demo.vqst")},
         "demo.bin", false, "@/demo.bin", dir_->File("demo.bin")},
        {"a new experiment", "kst-exper", {"create", db, "Second"}, nullptr, true, "@/db/Second"},
        {"a session appended", "kst-exper", {"append", db, "Exp", dir_->File("small.avi")}, nullptr, true, "@/db/Exp/"},
        {"a session excluded", "kst-exper", {"exclude", db, "Exp", "1"}, nullptr, true,
         "@/db/Exp/Overlays/0/Exp.vqes"},
        {"an analysis table", "kst-exper", {"analyze", db, "Exp", "--out", "@/table.csv"}, "table.csv", true,
         "@/table.csv"},
        {"extracted data", "kst-extract", {recording_, "--csv", "@/data.csv"}, "data.csv", false, "@/data.csv"},
        {"extracted positions", "kst-extract", {recording_, "--dvt", "@/data.dvt"}, "data.dvt", false, "@/data.dvt"},
        {"extracted settings", "kst-extract", {recording_, "--settings", "@/data.vqst"}, "data.vqst", false,
         "@/data.vqst"},
    };
    const test::TempFolder results("kst-full-results");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string earlierBytes = c.copied.empty() ? earlier : Slurp(c.copied);
        const std::string out = results.File(std::string(c.tool) + "-" + std::to_string(&c - cases));
        fs::create_directories(out);
        const int helper = test::RunOnFullFileSystem(
            [&](const std::string& folder) {
                if (c.earlierFile != nullptr) Put(folder + "/" + c.earlierFile, earlierBytes);
                if (c.database && !makeDatabase(folder)) ::_exit(203);
            },
            [&](const std::string& folder) {
                const auto before = Tree(folder);
                std::vector<std::string> args;
                for (std::string a : c.args) {
                    if (a.rfind("@", 0) == 0) a = folder + a.substr(1);
                    args.push_back(a);
                }
                const test::ToolRun r = test::RunTool(Tool(c.tool), args);
                Put(out + "/status", std::to_string(r.status));
                Put(out + "/err", r.err);
                Put(out + "/folder", folder);
                Put(out + "/changed", Differences(before, Tree(folder)));
                Put(out + "/earlier", c.earlierFile != nullptr ? Slurp(folder + "/" + c.earlierFile) : earlierBytes);
                return 0;
            });
        if (helper == -1) GTEST_SKIP() << "no small file system can be made here";
        ASSERT_EQ(helper, 0) << "the full file system could not be prepared";
        const std::string err = Slurp(out + "/err");
        const std::string folder = Slurp(out + "/folder");
        EXPECT_NE(Slurp(out + "/status"), "0") << err;
        EXPECT_EQ(Slurp(out + "/changed"), "") << err;
        EXPECT_EQ(Slurp(out + "/earlier"), earlierBytes);
        EXPECT_NE(err.find(folder + c.named.substr(1)), std::string::npos) << err;
        EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << err;
    }
}

} // namespace
} // namespace kst
