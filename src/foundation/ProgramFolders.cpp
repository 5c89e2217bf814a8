/*
 * Finds the program's own folder, its companion folders and other programs on disk, and starts
 * programs through StartProcess. A MorvPaths object copies its folders at construction, but
 * whether a folder or file exists is tested again at each lookup. The report program's path is a
 * process-wide setting behind a mutex, and the default constructor takes a copy of it. Folder
 * texts carry a trailing slash, which lets the lookup join folder and name directly.
 */
#include "foundation/ProgramFolders.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "foundation/ProgramLauncher.h"
#include "platform/FileAttributes.h"
#include "platform/Folders.h"

namespace kst {

namespace {

std::mutex settingMutex;
std::string systemInformationProgram;

bool IsExecutableFile(const std::string& path) { return IsOnlineFile(path) && access(path.c_str(), X_OK) == 0; }

// Only puts the current folder in front and does not normalize: "./tool" in /home/u becomes
// "/home/u/./tool". If the current folder cannot be read, the path comes back as it was.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

} // namespace

void SetSystemInformationProgram(const std::string& path) {
    std::lock_guard<std::mutex> lock(settingMutex);
    systemInformationProgram = path;
}

std::string SystemInformationProgram() {
    std::lock_guard<std::mutex> lock(settingMutex);
    return systemInformationProgram;
}

std::string ModuleFilePath() { return platform::ExecutablePath(); }

std::string ExeBaseName() { return platform::ExecutableBaseName(); }

bool IsOnlineDirectory(const std::string& path) { return !path.empty() && platform::IsFolder(path); }

bool IsOnlineFile(const std::string& path) { return !path.empty() && platform::PathExists(path) && !platform::IsFolder(path); }

// The slash is kept: "/usr/bin/tool" gives "/usr/bin/", and a path that ends in a slash comes back
// whole.
std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

std::string AppendSlash(const std::string& path) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
    return path + "/";
}

std::string GetConfigFolder(const std::string& name) { return platform::ConfigurationFolder(name); }

MorvPaths::MorvPaths() {
    modulePath_ = ModuleFilePath();
    const std::string folder = FolderOfPath(modulePath_);
    if (IsOnlineDirectory(folder)) moduleFolder_ = folder;
    // Copied here, so a later SetSystemInformationProgram affects only objects constructed after
    // it. The companion folders stay empty in this constructor.
    systemInformationPath_ = SystemInformationProgram();
}

MorvPaths::MorvPaths(const Folders& folders)
    : moduleFolder_(folders.moduleFolder), companions_(folders.companions),
      systemInformationPath_(folders.systemInformationPath) {
    // FindProgramFile appends bare names to these folders, so the slash must be there. modulePath_
    // stays empty in this constructor.
    moduleFolder_ = AppendSlash(moduleFolder_);
    for (std::string& c : companions_) c = AppendSlash(c);
}

std::string MorvPaths::GetProgramFolder() const { return IsOnlineDirectory(moduleFolder_) ? moduleFolder_ : std::string(); }

std::string MorvPaths::GetCompanionFolder(int i) const {
    if (i < 0 || i >= kCompanionCount) return std::string();
    const std::string& f = companions_[static_cast<size_t>(i)];
    return IsOnlineDirectory(f) ? f : std::string();
}

std::string MorvPaths::FindProgramFile(const std::string& name) const {
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) return IsOnlineFile(name) ? Absolute(name) : std::string();
    // The order decides which of several equally named files wins: the program folder first, then
    // companions 0 to 5. Missing folders appear as empty strings and are skipped below. An
    // existing file is enough here, whereas a PATH entry must also be executable.
    std::vector<std::string> folders{GetProgramFolder()};
    for (int i = 0; i < kCompanionCount; ++i) folders.push_back(GetCompanionFolder(i));
    for (const std::string& f : folders) {
        if (!f.empty() && IsOnlineFile(f + name)) return f + name;
    }
    // PATH last, and only its absolute entries: an empty or relative entry would mean the current folder.
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
    // The last field sets start to size + 1, which ends the loop: for "/a:/b" start goes 0, 3, 6.
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        const std::string dir = rest.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/' && IsExecutableFile(AppendSlash(dir) + name)) return AppendSlash(dir) + name;
        start = end + 1;
    }
    return std::string();
}

bool MorvPaths::LaunchProgram(const std::string& name, const std::string& arguments) const {
    const std::string path = FindProgramFile(name);
    if (path.empty()) return false;
    std::vector<std::string> args;
    // Empty arguments add no element, so the program does not receive an empty argv[1].
    if (!arguments.empty()) args.push_back(arguments);
    return StartProcess(path, args);
}

bool MorvPaths::RunSystemInformation(const std::vector<std::string>& arguments) const {
    if (systemInformationPath_.empty()) return false;
    return StartProcess(systemInformationPath_, arguments);
}

} // namespace kst
