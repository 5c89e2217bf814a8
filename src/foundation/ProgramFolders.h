#pragma once
#include <array>
#include <string>
#include <vector>

namespace kst {

// Where the program and its companion programs live, and how to find and start a program.
// Filled once at construction; never changes afterwards.
class MorvPaths {
public:
    static constexpr int kCompanionCount = 6;

    // What the record is filled from; the default constructor asks the system.
    struct Folders {
        std::string moduleFolder;                          // the running program's folder
        std::array<std::string, kCompanionCount> companions; // configuration data; empty is valid
        std::string systemInformationPath;                 // the report program; none by default
    };

    MorvPaths();
    explicit MorvPaths(const Folders& folders);

    // The program's folder (with a trailing '/') when it exists, else empty.
    std::string GetProgramFolder() const;
    // Companion folder i (0 … 5) when it exists, else empty.
    std::string GetCompanionFolder(int i) const;
    // The full path of a program: a name with a '/' is taken as the user wrote it (relative to the
    // current folder or absolute); a bare name is looked up in the program folder, the companion
    // folders and then the absolute folders of PATH, never in the current folder. Empty when none.
    std::string FindProgramFile(const std::string& name) const;
    // Finds the program and starts it without a shell; non-empty arguments reach it as one argument.
    bool LaunchProgram(const std::string& name, const std::string& arguments) const;
    // Starts the report program with the given arguments; false when none is configured or it fails.
    bool RunSystemInformation(const std::vector<std::string>& arguments) const;

    const std::string& ModulePath() const { return modulePath_; }

private:
    std::string modulePath_;
    std::string moduleFolder_;
    std::array<std::string, kCompanionCount> companions_;
    std::string systemInformationPath_;
};

// The report program that the System Report dialog runs (a setting; empty: none).
void SetSystemInformationProgram(const std::string& path);
std::string SystemInformationProgram();

// The per-user configuration folder of a program (platform::ConfigurationFolder).
std::string GetConfigFolder(const std::string& name);
// The running program's file name without folder and extension.
std::string ExeBaseName();
// The running program's full path; empty when it cannot be read.
std::string ModuleFilePath();
bool IsOnlineDirectory(const std::string& path);
bool IsOnlineFile(const std::string& path);
// The path without its last element, with a trailing '/'; empty for a bare name.
std::string FolderOfPath(const std::string& path);
// Appends '/' unless the path is empty or already ends with '/' or '\'.
std::string AppendSlash(const std::string& path);

} // namespace kst
