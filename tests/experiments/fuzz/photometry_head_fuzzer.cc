// libFuzzer target: scripts/fuzz.sh builds and runs it over tests/experiments/fuzz/corpus/experiments_photometry_head/.
// With KST_WRITE_SEEDS=FOLDER it writes that seed corpus instead (see SeedInputs).
#include <cstdlib>

#include "ExperimentFuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KST_WRITE_SEEDS")) std::exit(kst::fuzz::WriteSeeds("photometry_head", folder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kst::fuzz::FuzzPhotometryHead(data, size);
    return 0;
}
