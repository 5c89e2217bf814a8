/*
 * Runs a program with its output and error output sent to two temporary files, polls until it ends
 * or its time is up, then reads both files back into a ToolRun. With files instead of pipes, a
 * tool that prints a lot cannot block on a full pipe while this side only waits. LineTransitions
 * turns such output into numbers for a test to compare.
 */
#include "support/ToolRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace kst::test {

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, int limitSeconds)
{
    ToolRun run;
    char outName[] = "/tmp/kst-tool-out-XXXXXX";
    char errName[] = "/tmp/kst-tool-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The tools' parallel loops wait passively between frames: spinning waiters of a test run would
    // take the processors that the other tests of a parallel run need.
    std::vector<std::string> env;
    // An inherited setting is dropped, so that the one added below is the only entry of that name.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("OMP_WAIT_POLICY=", 0) != 0) env.emplace_back(*e);
    env.emplace_back("OMP_WAIT_POLICY=passive");
    std::vector<char*> envp;
    // envp points into the strings of env, so env must not change from here until the spawn.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // The program is given as a path, as posix_spawn does not search PATH. If the start fails, the
    // wait is skipped and status stays -1.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        int status = 0;
        for (;;) {
            // WNOHANG returns at once while the tool still runs, which lets the loop check the
            // deadline every 5 ms or so.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                // Death by a signal, such as a crash, also gives -1, so it cannot pass for an exit
                // status.
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                // Set before the captured text is appended, so the note comes first in err.
                run.err = "(killed: still running after " + std::to_string(limitSeconds) + " s)\n";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::close(outFd);
    ::close(errFd);
    run.out = Slurp(outName);
    run.err += Slurp(errName);
    ::unlink(outName);
    ::unlink(errName);
    return run;
}

std::vector<std::pair<int, int>> LineTransitions(const std::string& out, const std::string& line)
{
    std::vector<std::pair<int, int>> t;
    // The line name goes into the pattern unescaped, so regex characters in it keep their special
    // meaning.
    const std::regex re("line " + line + ": level ([01]) at frame ([0-9]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it) {
        // The groups are swapped: "line A: level 1 at frame 120" gives (120, 1).
        t.emplace_back(std::stoi((*it)[2]), std::stoi((*it)[1]));
    }
    return t;
}

} // namespace kst::test
