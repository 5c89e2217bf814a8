#pragma once
#include <string>

namespace kst::platform {

// Instruction-set features of the processor (cpuid leaves 0, 1 and 7); all false off x86.
struct CpuFeatures {
    std::string vendor; // "GenuineIntel", "AuthenticAMD", ...
    bool mmx = false;
    bool sse = false;
    bool sse2 = false;
    bool sse3 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool sse42 = false;
    bool avx = false;
    bool avx2 = false;
};

CpuFeatures ReadCpuFeatures();

// The start-up requirement: at least two processors and MMX, SSE, SSE2, SSE3 and SSSE3. The vendor
// is not looked at.
enum class ProcessorCheck {
    kOk = 0,
    kTooFewProcessors = 1,
    kMissingFeatures = 3,
};
ProcessorCheck CheckProcessorRequirements(int processorCount, const CpuFeatures& features);
// The required features that are missing, e.g. "SSE3 SSSE3"; empty when none is.
std::string MissingProcessorFeatures(const CpuFeatures& features);

} // namespace kst::platform
