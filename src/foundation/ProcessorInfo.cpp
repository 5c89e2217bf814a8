/*
 * Turns the processor topology reported by the platform layer into the counts and thread numbers
 * that callers need. GetProcessorInfo is the logged query; the core count, the stripe thread count
 * and the start-up check build on it. GetProcessorCount queries the topology itself and has a
 * fallback of its own.
 */
#include "foundation/ProcessorInfo.h"

#include <bit>
#include <string>
#include <thread>

#include "foundation/MorvLog.h"
#include "platform/ProcessorTopology.h"

namespace kst {

int GetProcessorInfo(int* numaNodes, int* packages, int* cores, int* logicalProcessors, int* l1Caches,
                     int* l2Caches, int* l3Caches) {
    platform::ProcessorTopology t;
    std::string error;
    const bool ok = platform::QueryProcessorTopology(t, &error);
    if (!ok) {
        KST_LOG(1, "C448", "Processor information not available: %s", error.c_str());
        // A failed query may have filled some fields; the reset makes the outputs uniformly 0.
        t = platform::ProcessorTopology{};
    }
    // Callers pass nullptr for counts they do not want.
    auto put = [](int* p, int v) {
        if (p != nullptr) {
            *p = v;
        }
    };
    put(numaNodes, t.numaNodes);
    put(packages, t.packages);
    put(cores, t.cores);
    put(logicalProcessors, t.logicalProcessors);
    put(l1Caches, t.l1Caches);
    put(l2Caches, t.l2Caches);
    put(l3Caches, t.l3Caches);
    return ok ? 0 : 3;
}

int CountSetBits(uint32_t mask) { return std::popcount(mask); }

int CoreCountForStripes(int cores, int logicalProcessors) {
    // 8 cores with 16 logical processors give 8, while 4 cores with only 2 logical processors give
    // 1.
    if (cores > 2 && logicalProcessors > 2) {
        return cores;
    }
    return cores == 2 ? 2 : 1;
}

int GetProcessorCoreCount() {
    int cores = 0;
    int logical = 0;
    if (GetProcessorInfo(nullptr, nullptr, &cores, &logical, nullptr, nullptr, nullptr) != 0) {
        return 1;
    }
    return CoreCountForStripes(cores, logical);
}

int GetStripeThreadCount() { return GetProcessorCoreCount(); }

platform::ProcessorCheck CheckProcessorForStartup() {
    return platform::CheckProcessorRequirements(GetProcessorCoreCount(), platform::ReadCpuFeatures());
}

int GetProcessorCount() {
    platform::ProcessorTopology t;
    if (platform::QueryProcessorTopology(t) && t.logicalProcessors > 0) {
        return t.logicalProcessors;
    }
    // The standard library returns 0 when it cannot tell, hence the final minimum of 1.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

} // namespace kst
