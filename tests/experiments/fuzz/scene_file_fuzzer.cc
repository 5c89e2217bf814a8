/*
 * Passes each input that libFuzzer makes to FuzzSceneFile.
 */
#include "ExperimentFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kst::fuzz::FuzzSceneFile(data, size);
    return 0;
}
