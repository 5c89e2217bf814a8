#include "foundation/ProgramFolders.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/ProgramLauncher.h"

namespace kst {

namespace {

std::mutex settingMutex;
std::string systemInformationProgram;

bool IsExecutableFile(const std::string& path) { return IsOnlineFile(path) && access(path.c_str(), X_OK) == 0; }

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

std::string ModuleFilePath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string ExeBaseName() {
    std::string name = ModuleFilePath();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

bool IsOnlineDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsOnlineFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

std::string AppendSlash(const std::string& path) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
    return path + "/";
}

std::string GetConfigFolder(const std::string& name) {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "/tmp") + "/.config";
    }
    base = AppendSlash(base);
    mkdir(base.c_str(), 0700);
    const std::string morvane = base + "Morvane/";
    mkdir(morvane.c_str(), 0700);
    const std::string folder = morvane + "Config_" + name + "/";
    mkdir(folder.c_str(), 0700);
    return folder;
}

MorvPaths::MorvPaths() {
    modulePath_ = ModuleFilePath();
    const std::string folder = FolderOfPath(modulePath_);
    if (IsOnlineDirectory(folder)) moduleFolder_ = folder;
    systemInformationPath_ = SystemInformationProgram();
}

MorvPaths::MorvPaths(const Folders& folders)
    : moduleFolder_(folders.moduleFolder), companions_(folders.companions),
      systemInformationPath_(folders.systemInformationPath) {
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
    std::vector<std::string> folders{GetProgramFolder()};
    for (int i = 0; i < kCompanionCount; ++i) folders.push_back(GetCompanionFolder(i));
    for (const std::string& f : folders) {
        if (!f.empty() && IsOnlineFile(f + name)) return f + name;
    }
    // PATH last, and only its absolute entries: an empty or relative entry would mean the current folder.
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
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
    if (!arguments.empty()) args.push_back(arguments);
    return StartProcess(path, args);
}

bool MorvPaths::RunSystemInformation(const std::vector<std::string>& arguments) const {
    if (systemInformationPath_.empty()) return false;
    return StartProcess(systemInformationPath_, arguments);
}

} // namespace kst
