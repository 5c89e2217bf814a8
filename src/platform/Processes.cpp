/*
 * Walks the numeric folders of procRoot and resolves each one's exe link to a program name. An
 * entry that fails a step is skipped, and a root that cannot be opened gives an empty list.
 */
#include "platform/Processes.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace kst::platform {

namespace fs = std::filesystem;

std::vector<ProcessEntry> EnumerateProcesses(size_t maxCount, const std::string& procRoot) {
    std::vector<ProcessEntry> out;
    std::error_code ec;
    fs::directory_iterator it(procRoot, ec);
    if (ec) {
        return out;
    }
    for (const auto& entry : it) {
        if (out.size() >= maxCount) {
            break;
        }
        const std::string name = entry.path().filename().string();
        // Nine digits at most, so std::stol below cannot overflow: "4711" passes, "self" and a
        // ten-digit name do not.
        bool numeric = !name.empty() && name.size() < 10;
        for (char c : name) {
            numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
        }
        if (!numeric) {
            continue;
        }
        // A process may exit between the listing and this read; the error code turns that into a
        // skipped entry instead of an exception.
        std::error_code linkError;
        std::string target = fs::read_symlink(entry.path() / "exe", linkError).string();
        if (linkError || target.empty()) {
            continue;
        }
        // A program file replaced while running (an update) is still that program.
        constexpr const char kDeleted[] = " (deleted)";
        constexpr size_t kDeletedLen = sizeof kDeleted - 1;
        // "/opt/app (deleted)" is cut to "/opt/app", which gives the base name "app".
        if (target.size() > kDeletedLen && target.compare(target.size() - kDeletedLen, kDeletedLen, kDeleted) == 0) {
            target.resize(target.size() - kDeletedLen);
        }
        out.push_back(ProcessEntry{static_cast<pid_t>(std::stol(name)), fs::path(target).filename().string()});
    }
    return out;
}

} // namespace kst::platform
