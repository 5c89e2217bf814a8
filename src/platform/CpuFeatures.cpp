/*
 * Reads the processor's feature bits into a plain record, then judges such a record separately.
 * The two checks take their input as arguments and never query the processor, so they can be run
 * on made-up values.
 */
#include "platform/CpuFeatures.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kst::platform {

CpuFeatures ReadCpuFeatures() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d) == 0) {
        return f;
    }
    // The highest basic leaf the processor answers; the later queries depend on it.
    const unsigned maxLeaf = a;
    char vendor[13] = {};
    // The vendor text is spread over the registers in the order b, d, c. The 13th byte stays zero
    // and ends the string.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    f.vendor = vendor;
    if (maxLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d) != 0) {
        f.mmx = (d >> 23) & 1u;
        f.sse = (d >> 25) & 1u;
        f.sse2 = (d >> 26) & 1u;
        f.sse3 = c & 1u;
        f.ssse3 = (c >> 9) & 1u;
        f.sse41 = (c >> 19) & 1u;
        f.sse42 = (c >> 20) & 1u;
        f.avx = (c >> 28) & 1u;
    }
    // __cpuid_count does not check the leaf itself, so this guard must stay in front of it.
    if (maxLeaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        f.avx2 = (b >> 5) & 1u;
    }
#endif
    return f;
}

std::string MissingProcessorFeatures(const CpuFeatures& f) {
    // The table's order is the order of the names in the result.
    const std::pair<bool, const char*> required[] = {
        {f.mmx, "MMX"}, {f.sse, "SSE"}, {f.sse2, "SSE2"}, {f.sse3, "SSE3"}, {f.ssse3, "SSSE3"}};
    std::string missing;
    for (const auto& [present, name] : required) {
        if (!present) {
            missing += missing.empty() ? "" : " ";
            missing += name;
        }
    }
    return missing;
}

ProcessorCheck CheckProcessorRequirements(int processorCount, const CpuFeatures& features) {
    // Tested first: a single processor that also lacks features is reported as too few processors.
    if (processorCount < 2) {
        return ProcessorCheck::kTooFewProcessors;
    }
    return MissingProcessorFeatures(features).empty() ? ProcessorCheck::kOk : ProcessorCheck::kMissingFeatures;
}

} // namespace kst::platform
