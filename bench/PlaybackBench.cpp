// Lock-step playback of 1, 3 and 9 sources of 640 x 480 video files with tracking mode 0: one
// benchmark iteration is one round (every source decodes its frame and runs its frame step on its
// own frame thread); items per second are rounds, that is frames per second of the whole group.
// BM_LockStepBarrierRound: the same rounds of sources whose frames cost nothing to read (the
// picture is left as it is): what remains is the round itself (the release of every frame thread,
// the barrier, the wake-ups), the share of the barrier in the rounds above.
// Also the 3-byte to 4-byte widening of one frame on 1 and 4 threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackClock.h"
#include "engine/playback/PlaybackControls.h"
#include "recording/MediaTimer.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kFrames = 200;

// One test video made by the ffmpeg tool, removed at exit.
struct Video {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kst-playback-bench-" + std::to_string(getpid()));
    std::string path = (dir / "testsrc.avi").string();
    bool ok = false;
    Video()
    {
        std::filesystem::create_directories(dir);
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -frames:v " +
                                std::to_string(kFrames) + " -c:v mjpeg -q:v 3 '" + path + "'";
        ok = std::system(cmd.c_str()) == 0;
    }
    ~Video()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Video& TestVideo()
{
    static Video v;
    return v;
}

// Frames that are read in no time: the working frame keeps its picture.
class FreeReader final : public kst::EngineFileReader {
public:
    int Width() const override { return kW; }
    int Height() const override { return kH; }
    bool HasFrameData() const override { return false; }
    bool ReadFrame(uint32_t, uint8_t*, int, int) override { return true; }
    bool FrameStamp(uint32_t, double&, uint32_t&) override { return false; }
    void ApplyStoredResults(uint32_t, kst::SourceEngine&) override {}
    double ExactFrameRate() const override { return 25.0; }
};

void LockStepRounds(benchmark::State& state, bool freeFrames)
{
    using namespace kst;
    const int sources = static_cast<int>(state.range(0));
    if (!freeFrames && !TestVideo().ok) {
        state.SkipWithError("ffmpeg could not make the test video");
        return;
    }
    DestroyAllSourceSlots();
    SourceCount = sources;
    VideoConfig = kConfigFiles;
    FileSlotInUse.fill(0);
    for (int i = 0; i < sources; ++i) {
        CreateSourceSlot(i, 0, 0, kW, kH);
        SourceSlots[static_cast<size_t>(i)]->SetKind(kSourceFile);
        FileSlotInUse[static_cast<size_t>(i)] = 1;
        SourceEngine* e = EngineOf(i);
        platform::ScopedLock g(e->Lock());
        e->trackingMode = kTrackNone;
        if (freeFrames) {
            e->SetFileReader(std::make_unique<FreeReader>());
            e->frameCount = 1u << 30;
            e->fileFrameRate = 25;
            e->playbackFrame = 0;
            e->currentFileFrame = -1;
            continue;
        }
        e->videoFilePath = TestVideo().path;
        if (!OpenVideoFile(*e)) {
            state.SkipWithError("the test video does not open");
            return;
        }
    }
    ActiveFileCount = sources;
    CMediaTimer timer;
    FilePlayback playback;
    FilePlaybackClock clock(playback, timer);
    clock.SetEndOfPlayback([] { return true; });
    playback.StartFileFrameThreads();
    PlayState = kPlaying;
    auto caughtUp = [&] {
        const uint32_t target = TargetFrame.load();
        for (int i = 0; i < sources; ++i) {
            SourceEngine* e = EngineOf(i);
            platform::ScopedLock g(e->Lock());
            if (e->playbackFrame != target && e->playbackFrame < e->frameCount) {
                return false;
            }
        }
        return true;
    };
    // Waited for as kst-run waits: on the barrier's round, not by polling the sources.
    for (auto _ : state) {
        uint64_t generation = playback.Barrier().Generation();
        clock.Step();
        playback.Barrier().WaitGenerationPast(generation, 2); // the frames hold their engine locks
        while (!caughtUp()) {
            playback.Barrier().WaitGenerationPast(generation, 2);
            generation = playback.Barrier().Generation();
        }
    }
    state.SetItemsProcessed(state.iterations());
    playback.StopFileFrameThreads();
    PlayState = kStopped;
    DestroyAllSourceSlots();
    SourceCount = 0;
    FileSlotInUse.fill(0);
    ActiveFileCount = 0;
    TargetFrame = 0;
    GlobalFrame = 0;
}
void BM_LockStepRound(benchmark::State& state) { LockStepRounds(state, false); }
void BM_LockStepBarrierRound(benchmark::State& state) { LockStepRounds(state, true); }
BENCHMARK(BM_LockStepRound)->Arg(1)->Arg(3)->Arg(9)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockStepBarrierRound)->Arg(1)->Arg(3)->Arg(9)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Widen24To32(benchmark::State& state)
{
    std::vector<uint8_t> src(kW * kH * 3, 7), dst(kW * kH * 4);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        kst::ConvertFrame24To32(dst.data(), src.data(), kW, kH, threads);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Widen24To32)->Arg(1)->Arg(4)->UseRealTime();

} // namespace
