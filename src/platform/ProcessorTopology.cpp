/*
 * Counts processors by collecting identities in sets: each online cpuN folder adds its package,
 * its (package, core) pair and its caches, so whatever several logical processors share is counted
 * once. Missing topology, cache or node entries have fallbacks. The query fails only when the cpu
 * folder cannot be opened or lists no online processor.
 */
#include "platform/ProcessorTopology.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace kst::platform {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened leaves out untouched, so a caller may preset a default in it; an
// empty file also returns false, but clears it.
bool ReadFirstLine(const fs::path& p, std::string& out) {
    std::ifstream in(p);
    if (!in || !std::getline(in, out)) {
        return false;
    }
    // The values are compared as text later, where "0 " would not equal "0".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return true;
}

// "cpu12" -> true; "cpufreq", "cpuidle" -> false.
bool IsNumberedEntry(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool QueryProcessorTopology(ProcessorTopology& out, std::string* error, const std::string& sysRoot) {
    // Cleared first, so both failing returns leave every count at 0.
    out = ProcessorTopology{};
    const fs::path cpuDir = fs::path(sysRoot) / "devices/system/cpu";
    std::error_code ec;
    fs::directory_iterator it(cpuDir, ec);
    if (ec) {
        if (error != nullptr) {
            *error = cpuDir.string() + ": " + ec.message();
        }
        return false;
    }
    std::set<std::string> packages;
    std::set<std::pair<std::string, std::string>> cores;
    std::set<std::tuple<std::string, std::string, std::string>> caches; // level, type, sharing cpus
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!IsNumberedEntry(name, "cpu")) {
            continue;
        }
        std::string online;
        // Only a stated "0" excludes a processor; one without an online file is counted.
        if (ReadFirstLine(entry.path() / "online", online) && online == "0") {
            continue;
        }
        ++out.logicalProcessors;
        std::string package = "0";
        std::string core = name; // without topology, each logical processor is its own core
        ReadFirstLine(entry.path() / "topology/physical_package_id", package);
        std::string coreId;
        if (ReadFirstLine(entry.path() / "topology/core_id", coreId)) {
            core = coreId;
        }
        packages.insert(package);
        // Core ids may repeat in another package, so the pair is the key: two packages with cores
        // 0 and 1 give four cores, while two threads of package 0, core 0 give one.
        cores.emplace(package, core);
        fs::directory_iterator cit(entry.path() / "cache", ec);
        if (ec) {
            ec.clear();
            continue;
        }
        for (const auto& c : cit) {
            if (!IsNumberedEntry(c.path().filename().string(), "index")) {
                continue;
            }
            std::string level, type, shared;
            if (!ReadFirstLine(c.path() / "level", level)) {
                continue;
            }
            ReadFirstLine(c.path() / "type", type);
            // Without the list the cache is taken as this processor's own; its folder name keeps
            // the entry distinct from those of other processors.
            if (!ReadFirstLine(c.path() / "shared_cpu_list", shared)) {
                shared = name;
            }
            // If cpu0 and cpu1 both report a level 1 Data cache shared by "0-1", the set holds one
            // entry. A level 1 Instruction cache differs in type, so it adds a second to l1Caches.
            caches.emplace(level, type, shared);
        }
    }
    if (out.logicalProcessors == 0) {
        if (error != nullptr) {
            *error = cpuDir.string() + ": no processors listed";
        }
        return false;
    }
    out.packages = static_cast<int>(packages.size());
    out.cores = static_cast<int>(cores.size());
    for (const auto& [level, type, shared] : caches) {
        (void)type;
        (void)shared;
        if (level == "1") {
            ++out.l1Caches;
        } else if (level == "2") {
            ++out.l2Caches;
        } else if (level == "3") {
            ++out.l3Caches;
        }
    }
    fs::directory_iterator nit(fs::path(sysRoot) / "devices/system/node", ec);
    if (!ec) {
        for (const auto& n : nit) {
            if (IsNumberedEntry(n.path().filename().string(), "node")) {
                ++out.numaNodes;
            }
        }
    }
    if (out.numaNodes == 0) {
        out.numaNodes = 1; // a machine without NUMA information is one node
    }
    return true;
}

} // namespace kst::platform
