// libFuzzer target for longer runs of the AVI reader over damaged files:
//   fuzz_avi_reader -rss_limit_mb=1024 -max_len=200000 corpus/
#include <unistd.h>

#include <filesystem>
#include <string>

#include "AviReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("kst-avi-fuzz-" + std::to_string(getpid()) + ".AVI")).string();
    kst::fuzz::RunAviReader(data, size, path);
    return 0;
}
