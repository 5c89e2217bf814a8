// libFuzzer target: scripts/fuzz.sh builds and runs it over tests/threed/fuzz/corpus/threed_zkl/.
// With KST_WRITE_SEEDS=FOLDER it writes that seed corpus instead (see WriteSeeds).
#include <cstdlib>

#include "ZklFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KST_WRITE_SEEDS")) std::exit(kst::fuzz::WriteSeeds(folder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kst::fuzz::FuzzCalibrationFile(data, size);
    return 0;
}
