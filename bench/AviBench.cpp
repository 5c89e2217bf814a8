// Encode and decode speed of recordings at 640 x 480 (frames per second = items per second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "recording/AviReader.h"
#include "recording/AviWriter.h"

namespace {

using namespace kst;

// Measures encoding, sequential decoding, picture conversion and random reads of AVI recordings.
// The encode benchmarks build their raw frames in memory before timing starts and cycle through
// them. The decode, conversion and random-read benchmarks share one recording, which is written on
// its first use and deleted when the program ends, while each opens its own reader on it. Setup
// stays outside the timed loops or is bracketed by PauseTiming and ResumeTiming.
constexpr int kW = 640;
constexpr int kH = 480;
constexpr size_t kDataSize = 256;

// The process id in the name keeps two simultaneous runs apart, and the suffix passed in keeps the
// encoded file and the shared recording of one run apart.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("kst-avibench-") + std::to_string(getpid()) + name))
        .string();
}

// A textured scene with a moving square, as a camera sees an arena with an animal: UYVY or BGR.
std::vector<uint8_t> Scene(int i, AviInputLayout layout) {
    // Sets both the buffer size and the pixel step: 921,600 bytes for a BGR frame, 614,400 for a
    // UYVY frame.
    const int bpp = layout == AviInputLayout::Bgr24 ? 3 : 2;
    std::vector<uint8_t> f(size_t(kW) * kH * bpp);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // A 60 x 60 square that moves 4 pixels to the right per frame: columns 100 to 159 at i
            // = 0, columns 496 to 555 at i = 99.
            const bool animal = x >= 100 + 4 * i && x < 160 + 4 * i && y >= 200 && y < 260;
            // The background runs from 120 to 159 in a slanted pattern; x = 3, y = 2 gives 47 % 40
            // = 7, so 127. The square is a flat 30.
            const uint8_t luma = animal ? 30 : uint8_t(120 + ((x * 7 + y * 13) % 40));
            uint8_t* p = &f[(size_t(y) * kW + x) * bpp];
            if (bpp == 3) {
                p[0] = luma;
                p[1] = luma;
                p[2] = uint8_t(luma + 10);
            } else {
                p[0] = 128; // neutral U or V, then Y
                p[1] = luma;
            }
        }
    return f;
}

// Scenes are generated before the loop, so the measured time holds WriteFrame and not the drawing.
// Close also runs after the loop, which leaves the cost of finishing the file out of the result.
void Encode(benchmark::State& state, AviInputLayout layout) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 24; ++i) frames.push_back(Scene(i, layout));
    const std::vector<uint8_t> data(kDataSize, 7);
    const std::string path = TempPath("-enc.AVI");
    AviWriter w;
    AviEncoderParams p;
    p.layout = layout;
    p.width = kW;
    p.height = kH;
    if (!w.Open(path, p, std::vector<uint8_t>(4096, 1), std::vector<uint8_t>(64, 2), kDataSize)) {
        state.SkipWithError("open failed");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        // Reuses the 24 scenes in turn; at each wrap the square jumps back by 92 pixels, from
        // column 192 to column 100.
        if (!w.WriteFrame(frames[i++ % frames.size()], data)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    (void)w.Close();
    std::filesystem::remove(path);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_EncodeUyvy640x480(benchmark::State& state) { Encode(state, AviInputLayout::Uyvy); }
void BM_EncodeBgr640x480(benchmark::State& state) { Encode(state, AviInputLayout::Bgr24); }

// Owns the file on disk for as long as the object lives. The path is a default member initializer,
// so it is set before the constructor body opens the writer with it.
struct Recording {
    std::string path = TempPath("-dec.AVI");
    static constexpr int kFrames = 240;
    Recording() {
        AviWriter w;
        AviEncoderParams p;
        p.layout = AviInputLayout::Bgr24;
        p.width = kW;
        p.height = kH;
        const std::vector<uint8_t> data(kDataSize, 7);
        if (!w.Open(path, p, std::vector<uint8_t>(4096, 1), std::vector<uint8_t>(64, 2), kDataSize)) return;
        // The scene number restarts after 100 frames, because the square would be wholly outside
        // the picture from i = 135 on (100 + 4 * 135 = 640).
        for (int i = 0; i < kFrames; ++i) (void)w.WriteFrame(Scene(i % 100, AviInputLayout::Bgr24), data);
        (void)w.Close();
    }
    ~Recording() { std::filesystem::remove(path); }
};

Recording& SharedRecording() {
    // Constructed on the first call and kept until program exit, so repeated calls of the
    // benchmark functions do not write the recording again, and a run of the encode benchmarks
    // alone does not write it at all.
    static Recording r;
    return r;
}

// A nonzero result is first taken as the end of the 240 frames: the file is reopened with the
// clock stopped and the read tried once more. Only a failure on the fresh reader counts as an
// error. The buffers keep their size because the same file is opened again.
void BM_DecodeSequential640x480(benchmark::State& state) {
    auto reader = std::make_unique<AviReader>(SharedRecording().path);
    std::vector<uint8_t> bgr(reader->GetFrameBytes()), data(kDataSize);
    int64_t size = 0;
    for (auto _ : state) {
        if (reader->DecodeNextFrameWithData(bgr, data, &size) != 0) {
            state.PauseTiming();
            reader = std::make_unique<AviReader>(SharedRecording().path);
            state.ResumeTiming();
            // This read is timed, so an iteration that had to reopen the file still delivers one
            // decoded frame, as its item count claims.
            if (reader->DecodeNextFrameWithData(bgr, data, &size) != 0) {
                state.SkipWithError("decode failed");
                break;
            }
        }
        benchmark::DoNotOptimize(bgr.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The two stages of the file sources' read-ahead apart, in the engine's 4-byte layout: the decode
// alone (the picture left unconverted), and the conversion of one decoded picture.
void BM_DecodePictureOnly640x480(benchmark::State& state) {
    auto reader = std::make_unique<AviReader>(SharedRecording().path);
    reader->UseEngineLayout();
    DecodedPicture picture;
    for (auto _ : state) {
        if (reader->DecodeNextPicture(picture) != 0) {
            state.PauseTiming();
            reader = std::make_unique<AviReader>(SharedRecording().path);
            // The layout is chosen on the reader object, so the replacement needs the same call
            // before its first decode.
            reader->UseEngineLayout();
            state.ResumeTiming();
            if (reader->DecodeNextPicture(picture) != 0) {
                state.SkipWithError("decode failed");
                break;
            }
        }
        benchmark::DoNotOptimize(picture.Get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Decodes a single picture before the loop and converts that same picture in every iteration, so
// no decoding time enters the result.
void BM_ConvertPictureToEngineLayout640x480(benchmark::State& state) {
    AviReader reader(SharedRecording().path);
    reader.UseEngineLayout();
    DecodedPicture picture;
    PictureConverter converter;
    // Sized after UseEngineLayout, so the buffer length is asked for under the same layout as the
    // bytes per pixel given to Convert.
    std::vector<uint8_t> frame(reader.GetFrameBytes());
    if (reader.DecodeNextPicture(picture) != 0) {
        state.SkipWithError("decode failed");
        return;
    }
    for (auto _ : state) {
        if (converter.Convert(picture, frame, reader.GetWidth(), reader.GetHeight(), reader.BytesPerPixel()) != 0) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Random access: each read seeks to the key frame before the frame and decodes up to it.
void BM_ReadFrameRandom640x480(benchmark::State& state) {
    AviReader reader(SharedRecording().path);
    std::vector<uint8_t> bgr(reader.GetFrameBytes()), data(kDataSize);
    int64_t size = 0;
    int64_t n = 0;
    for (auto _ : state) {
        // 97 and 240 have no common factor, so the steps visit all 240 frames before one repeats:
        // 97, 194, 51, 148, 5 and so on. The jumps keep successive reads from being neighbours.
        n = (n + 97) % Recording::kFrames;
        if (reader.ReadFrame(bgr, data, &size, n) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(bgr.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_EncodeUyvy640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBgr640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSequential640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrameRandom640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePictureOnly640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPictureToEngineLayout640x480)->Unit(benchmark::kMillisecond);
