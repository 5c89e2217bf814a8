#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"
#include "shell/DemoMaterial.h"
#include "shell/SingleInstance.h"
#include "support/TempFolder.h"

extern char** environ;

namespace kst {
namespace {

namespace fs = std::filesystem;

// The programs beside the test programs' folder.
std::string Program(const std::string& name)
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / name).string();
}

using test::ReadText;

// A program started with its own configuration and runtime folders, offscreen, its message boxes
// written to its error output.
// With real boxes, the program's message boxes are the toolkit's modal ones, which wait for a
// person (nobody answers them offscreen).
enum class Boxes { kWrittenOut, kReal };

class Running {
public:
    Running(const std::vector<std::string>& args, const test::TempFolder& home, const std::string& tag,
            Boxes boxes = Boxes::kWrittenOut)
    {
        out_ = home.File(tag + ".out");
        err_ = home.File(tag + ".err");
        // The exit codes are what these tests look at: the toolkit's allocations that live to the
        // process's end are not leaks of the program, so the sanitizer's leak check stays off here.
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home.File("config"), "XDG_RUNTIME_DIR=" + home.File("run"),
                                        "QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
        if (boxes == Boxes::kWrittenOut) {
            env.push_back("KST_PROMPTS=stderr");
        }
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            if (v.rfind("XDG_", 0) != 0 && v.rfind("QT_QPA", 0) != 0 && v.rfind("KST_PROMPTS", 0) != 0 &&
                v.rfind("ASAN_OPTIONS", 0) != 0) {
                env.push_back(v);
            }
        }
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args;
        for (std::string& s : a) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        for (std::string& s : env) {
            envp.push_back(s.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        spawned_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Running()
    {
        if (spawned_ && !reaped_) {
            kill(pid_, SIGKILL);
            Wait(10);
        }
    }
    bool Spawned() const { return spawned_; }
    pid_t Pid() const { return pid_; }
    // The exit code (128 + signal when a signal ended it), -1 when it still runs after seconds.
    int Wait(int seconds)
    {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!reaped_) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > guard) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return code_;
    }
    std::string Errors() const { return ReadText(err_); }
    std::string Output() const { return ReadText(out_); }

private:
    pid_t pid_ = 0;
    bool spawned_ = false;
    bool reaped_ = false;
    int code_ = -1;
    std::string out_, err_;
};

bool WaitFor(const std::function<bool()>& done, int seconds)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The process's main thread waits in the toolkit's event loop (poll or ppoll), at several looks in
// a row: a program whose only loop so far is a box's is then showing that box.
bool WaitsInItsEventLoop(pid_t pid)
{
    int looks = 0;
    return WaitFor(
        [&] {
            std::istringstream in(ReadText("/proc/" + std::to_string(pid) + "/syscall"));
            std::string call;
            in >> call;
            looks = call == "7" || call == "271" ? looks + 1 : 0;
            return looks >= 10;
        },
        60);
}

// The instance lock names its holder once the program runs.
bool HoldsLock(const test::TempFolder& home, pid_t pid)
{
    return ReadText(home.File("run") + "/KestrioAtelion.lock") == std::to_string(pid) + "\n";
}

class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(Program("kestrio-atelion")) || !fs::exists(Program("kst-run"))) {
            GTEST_SKIP() << "the programs are not built";
        }
        fs::create_directories(home.File("run"));
        fs::permissions(home.File("run"), fs::perms::owner_all);
        fs::create_directories(home.File("config"));
    }
    const std::string& Demo()
    {
        if (demo.empty()) {
            demo = home.File("demo.avi");
            std::string error;
            EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kDemoFrames, demo, error)) << error;
        }
        return demo;
    }
    test::TempFolder home{"kst-program"};
    std::string demo;
};

TEST_F(ProgramRunTest, ASecondInstanceEndsWithItsMessageAndAKilledOnesLockIsTakenOver)
{
    Running first({Program("kestrio-atelion")}, home, "first");
    ASSERT_TRUE(first.Spawned());
    ASSERT_TRUE(WaitFor([&] { return HoldsLock(home, first.Pid()); }, 60)) << first.Errors();
    {
        Running second({Program("kestrio-atelion")}, home, "second");
        EXPECT_EQ(second.Wait(60), 1);
        EXPECT_NE(second.Errors().find("An instance of Kestrio Atelion is already running.\nOnly one instance of "
                                       "Kestrio Atelion can run."),
                  std::string::npos)
            << second.Errors();
    }
    EXPECT_EQ(first.Wait(0), -1) << "the first instance runs on";
    kill(first.Pid(), SIGKILL);
    EXPECT_EQ(first.Wait(30), 128 + SIGKILL);
    // The dead instance's lock does not keep a new one out.
    Running third({Program("kestrio-atelion")}, home, "third");
    ASSERT_TRUE(WaitFor([&] { return HoldsLock(home, third.Pid()); }, 60)) << third.Errors();
    kill(third.Pid(), SIGTERM);
    EXPECT_EQ(third.Wait(60), 0) << third.Errors();
}

// A termination signal ends the program whatever box holds it: the second instance's box before
// any window exists, and a box of the main window (a file that cannot be opened), which the
// window then closes as its close command does, its layout saved on the way out.
TEST_F(ProgramRunTest, ATerminationSignalEndsTheProgramWhileABoxWaitsForAnAnswer)
{
    struct Case {
        const char* name;
        bool otherInstance;
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {"second instance", true, {Program("kestrio-atelion")}, 1},
        {"window box", false, {Program("kestrio-atelion"), "--open", home.File("missing.avi")}, 0},
    };
    const std::string layout = home.File("config") + "/Morvane/Config_kestrio-atelion/kestrio-atelion_gui.xml";
    for (const Case& c : cases) {
        // A live process holds the instance lock, as a first instance does.
        std::unique_ptr<SingleInstanceLock> first;
        if (c.otherInstance) {
            first = std::make_unique<SingleInstanceLock>();
            ASSERT_EQ(first->Acquire("KestrioAtelion", home.File("run")), SingleInstanceLock::Result::kAcquired);
        }
        std::error_code ec;
        fs::remove(layout, ec);
        Running program(c.args, home, c.name, Boxes::kReal);
        ASSERT_TRUE(program.Spawned());
        ASSERT_TRUE(WaitsInItsEventLoop(program.Pid())) << c.name << ": " << program.Errors();
        ASSERT_EQ(program.Wait(0), -1) << c.name << ": the box holds the program until someone answers it";
        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Wait(60), c.exitCode) << c.name << ": " << program.Errors();
        EXPECT_EQ(fs::exists(layout), !c.otherInstance) << c.name;
    }
}

// The recording of the window's program and kst-run: SIGTERM while the file is being recorded ends
// the recording in order, and the video's index and frame data are complete.
TEST_F(ProgramRunTest, SigtermWhileRecordingLeavesCompleteFilesAndTheLayout)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::string recWindow = home.File("rec-window"), recRun = home.File("rec-run");
    const Case cases[] = {
        {"window", {Program("kestrio-atelion"), "--open", Demo(), "--record", recWindow}},
        {"kst-run", {Program("kst-run"), "--record", recRun, Demo()}},
    };
    for (const Case& c : cases) {
        const std::string folder = c.args[0] == Program("kst-run") ? recRun : recWindow;
        Running program(c.args, home, c.name);
        ASSERT_TRUE(program.Spawned());
        // Some twenty frames are written (the demo compresses to about a kilobyte a frame).
        auto avi = [&]() -> std::string {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->path().extension() == ".AVI" && it->file_size(ec) > 40000) {
                    return it->path().string();
                }
            }
            return std::string();
        };
        ASSERT_TRUE(WaitFor([&] { return !avi().empty(); }, 60)) << c.name << ": " << program.Errors();
        const std::string video = avi();
        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Wait(60), 0) << c.name << ": " << program.Errors();
        AviReader reader(video);
        const int64_t frames = reader.GetTotalFrames();
        EXPECT_GT(frames, 0) << c.name;
        EXPECT_LT(frames, kDemoFrames) << c.name << ": the signal came before the end of the file";
        test::ProgramResult probe = test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                                      "v:0", "-show_entries", "stream=nb_read_frames", "-of",
                                                      "csv=p=0", video});
        EXPECT_EQ(std::atoi(probe.output.c_str()), frames) << c.name;
        ASSERT_TRUE(reader.HasFrameData()) << c.name;
        std::vector<uint8_t> data(1 << 16);
        int64_t got = 0;
        EXPECT_EQ(reader.ReadFrameData(data, &got, frames - 1), 0) << c.name << ": the last frame's data";
        if (std::string(c.name) == "window") {
            EXPECT_TRUE(fs::exists(home.File("config") + "/Morvane/Config_kestrio-atelion/kestrio-atelion_gui.xml"))
                << "the layout is saved on the way out";
        } else {
            EXPECT_NE(program.Output().find("== summary"), std::string::npos) << "kst-run prints its summary";
        }
    }
}

} // namespace
} // namespace kst
