// libFuzzer target of the AVI reader over damaged files: scripts/fuzz.sh builds it and runs it over
// tests/recording/fuzz/corpus/avi_reader/. With KST_WRITE_SEEDS=FOLDER it writes that seed corpus
// instead, with the program's own writer: a closed recording of several segments and one that was
// never closed.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AviReaderFuzz.h"
#include "recording/AviTestMedia.h"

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

int WriteSeeds(const std::filesystem::path& dir) {
    using namespace kst;
    std::filesystem::create_directories(dir);
    test::RecordingPlan plan;
    plan.width = 64;
    plan.height = 48;
    plan.frames = 24;
    plan.settingsSize = 21; // odd blobs and data: their padding is part of what is read
    plan.headerSize = 12;
    plan.frameDataSize = 9;
    plan.segmentLimit = 6000;
    const std::string closed = (dir / "closed.AVI").string();
    std::filesystem::remove(closed);
    if (!test::WriteRecording(closed, plan)) return 1;

    // A recording as a killed program leaves it: header, frames, no indexes.
    const std::string scratch = (dir / "open-scratch.AVI").string();
    std::filesystem::remove(scratch);
    AviWriter w;
    AviEncoderParams p;
    p.layout = AviInputLayout::Bgr24;
    p.width = plan.width;
    p.height = plan.height;
    if (!w.Open(scratch, p, test::MakeBlob(21, 1), test::MakeBlob(12, 2), 9).Ok()) return 1;
    for (int i = 0; i < 10; ++i)
        if (!w.WriteFrame(test::MakeBgrFrame(64, 48, i), test::MakeFrameData(9, i)).Ok()) return 1;
    test::WriteAll((dir / "open.AVI").string(), test::ReadAll(scratch));
    (void)w.Close();
    std::filesystem::remove(scratch);
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KST_WRITE_SEEDS")) std::exit(WriteSeeds(folder));
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    kst::fuzz::RunAviReader(data, size, scratch.path);
    return 0;
}
