#include "SettingsFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kst::fuzz::FuzzBinarySettings(data, size);
    return 0;
}
