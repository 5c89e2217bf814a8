/*
 * Finds where the running program lies, from the /proc/self/exe link, and where its per-user
 * settings go, from the environment with the account database behind it. Folder results end with a
 * slash, so callers can append a file name directly.
 */
#include "platform/Folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>
#include <filesystem>
#include <system_error>

namespace kst::platform {

namespace fs = std::filesystem;

std::string ExecutablePath() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ProgramFolder() {
    const std::string exe = ExecutablePath();
    if (exe.empty()) {
        return {};
    }
    // parent_path drops the slash, so "/opt/kst/prog" gives "/opt/kst" and the slash is put back.
    return fs::path(exe).parent_path().string() + "/";
}

std::string ExecutableBaseName() { return fs::path(ExecutablePath()).stem().string(); }

namespace {

// $HOME, else the home folder of the account (a service started without HOME must not end up
// writing into the root folder).
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    // getpwuid_r stores the strings of pw in this buffer, so it must live until pw_dir has been
    // copied into the result.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "/tmp";
}

} // namespace

std::string ConfigurationFolder(const std::string& name) {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') { // the XDG rule: a relative value is ignored
        base = xdg;
    } else {
        base = HomeFolder() + "/.config";
    }
    // An XDG value may already end with a slash; base is not empty here, so back() is valid.
    if (base.back() != '/') {
        base += '/';
    }
    std::string safe = name;
    for (char& c : safe) {
        if (c == '/') {
            c = '_';
        }
    }
    const std::string folder = base + "Morvane/Config_" + safe + "/";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

} // namespace kst::platform
