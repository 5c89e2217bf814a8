// libFuzzer target for longer runs of the AVI reader over damaged files:
//   fuzz_avi_reader -rss_limit_mb=1024 -max_len=200000 corpus/
#include <unistd.h>

#include <filesystem>
#include <string>

#include "AviReaderFuzz.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
// The one scratch file of this process, removed when the fuzzer ends.
struct ScratchFile {
    std::string path =
        (std::filesystem::temp_directory_path() / ("kst-avi-fuzz-" + std::to_string(getpid()) + ".AVI")).string();
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    static const ScratchFile scratch;
    kst::fuzz::RunAviReader(data, size, scratch.path);
    return 0;
}
