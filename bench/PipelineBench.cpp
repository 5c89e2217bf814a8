// The headless pipeline as fast as the frame threads go: a 10-minute 640 x 480 video at 25 frames
// per second (15,000 frames) through the object-contour tracker, the demonstration zone and event,
// with recording off and on. The counter "fps" is frames tracked per second of wall time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "shell/DemoMaterial.h"
#include "shell/HeadlessSession.h"

namespace {

constexpr int kFrames = 15000;

// The video is made once per run of the program and removed at exit.
struct BenchVideo {
    std::filesystem::path folder;
    std::string path;
    bool ok = false;
    BenchVideo()
    {
        folder = std::filesystem::temp_directory_path() / ("kst-pipeline-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "orbit.avi").string();
        kst::SynthScene scene = kst::DemoScene();
        // The animal circles the arena centre, crossing the zone twice a lap.
        scene.objects[0].x0 = 320.0f;
        scene.objects[0].y0 = 240.0f;
        scene.objects[0].vx = 0.0f;
        scene.objects[0].orbitRadius = 150.0f;
        scene.objects[0].angularStep = 0.02f;
        std::string error;
        ok = kst::WriteSyntheticAvi(kst::SyntheticVideo(scene), kFrames, path, error);
    }
    ~BenchVideo()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

BenchVideo& Video()
{
    static BenchVideo video;
    return video;
}

void RunPipeline(benchmark::State& state, bool record)
{
    BenchVideo& video = Video();
    if (!video.ok) {
        state.SkipWithError("the benchmark video could not be made (ffmpeg)");
        return;
    }
    uint64_t frames = 0;
    for (auto _ : state) {
        kst::HeadlessSession session;
        std::string error;
        if (!session.OpenVideoFiles({video.path}, error) || !kst::ApplyDemoSetup(session, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const std::filesystem::path out = video.folder / "recordings";
        if (record && !session.StartRecording(out.string(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (!session.Play(true, nullptr)) {
            state.SkipWithError("playback stopped");
            return;
        }
        session.StopRecording();
        const kst::SessionSummary s = session.Summary();
        frames += s.sources[0].framesTracked;
        state.counters["dropped"] = s.sources[0].droppedFrames;
        std::error_code ec;
        std::filesystem::remove_all(out, ec);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_PipelineFast(benchmark::State& state) { RunPipeline(state, false); }
void BM_PipelineFastRecording(benchmark::State& state) { RunPipeline(state, true); }

BENCHMARK(BM_PipelineFast)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PipelineFastRecording)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
