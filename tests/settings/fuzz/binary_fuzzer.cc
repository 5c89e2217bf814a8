// libFuzzer target: scripts/fuzz.sh builds and runs it over tests/settings/fuzz/corpus/settings_binary/.
// With KST_WRITE_SEEDS=FOLDER it writes that seed corpus instead (see WriteSeeds).
#include <cstdlib>

#include "SettingsFuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KST_WRITE_SEEDS"))
        std::exit(kst::fuzz::WriteSeeds("binary", folder, std::getenv("KST_SEED_TEXT"), std::getenv("KST_SEED_RECORDING")));
    static kst::fuzz::FuzzWorld world; // the sources live as long as the fuzzer
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kst::fuzz::FuzzBinarySettings(data, size);
    return 0;
}
