#pragma once
// Runs one of the command-line tools as a user does, with its standard output and error stream kept
// apart, and waits for it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace kst::test {

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ToolPath(const std::string& name) { return std::string(KST_TOOLS_DIR) + "/" + name; }

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Spawns the tool; returns its pid (or -1). Output goes to outFile and errFile.
inline pid_t SpawnTool(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> a = args;
    a[0] = ToolPath(a[0]);
    std::vector<char*> argv;
    for (std::string& s : a) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline int WaitTool(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// args[0] is the tool's name; scratch is a folder for the two output files.
inline ToolResult RunTool(const std::vector<std::string>& args, const std::string& scratch)
{
    ToolResult r;
    const std::string out = scratch + "/tool.out", err = scratch + "/tool.err";
    r.exitCode = WaitTool(SpawnTool(args, out, err));
    r.out = ReadTextFile(out);
    r.err = ReadTextFile(err);
    return r;
}

// The "camera k: N frames delivered, L lost" lines of kst-run's summary: (delivered, lost) by camera.
inline std::map<int, std::pair<int, int>> CameraLines(const std::string& out)
{
    std::map<int, std::pair<int, int>> cameras;
    std::stringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int k = 0, delivered = 0, lost = 0;
        if (std::sscanf(line.c_str(), "camera %d: %d frames delivered, %d lost", &k, &delivered, &lost) == 3) {
            cameras[k] = {delivered, lost};
        }
    }
    return cameras;
}

} // namespace kst::test
