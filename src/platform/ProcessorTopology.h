#pragma once
#include <string>

namespace kst::platform {

// What the system tells about its processors, counted as the Windows logical-processor table
// counts them: one core per distinct (package, core) pair, each cache instance once.
struct ProcessorTopology {
    int numaNodes = 0;
    int packages = 0;
    int cores = 0;
    int logicalProcessors = 0;
    int l1Caches = 0;
    int l2Caches = 0;
    int l3Caches = 0;
};

// Reads the topology from sysfs (sysRoot is "/sys" except in tests). False, with the reason in
// error, when no processor can be read. Missing cache or node information counts as none.
bool QueryProcessorTopology(ProcessorTopology& out, std::string* error = nullptr,
                            const std::string& sysRoot = "/sys");

} // namespace kst::platform
