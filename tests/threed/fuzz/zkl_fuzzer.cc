#include "ZklFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kst::fuzz::FuzzCalibrationFile(data, size);
    return 0;
}
