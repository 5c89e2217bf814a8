// A long camera recording: four simulated cameras at 60 frames per second, each recorded at
// 640 x 480, for 10 minutes of real time (KST_CAMERA_BENCH_SECONDS sets another length). The
// cameras are paced as real ones are, so what counts is whether the program keeps up: frames each
// camera delivered and recorded, the frames lost anywhere on the way (recorder queue full, frame
// records the synchronisation thread found no room for, frames not in the file), and the processor
// time the process used per second of recording.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/HeadlessSession.h"
#include "shell/MainFrameCameras.h"
#include "shell/RecorderLink.h"
#include "engine/SourceEngine.h"
#include "recording/RecorderWorker.h"

namespace {

constexpr int kCameras = 4;
constexpr int kRate = 60;

double Seconds()
{
    const char* text = std::getenv("KST_CAMERA_BENCH_SECONDS");
    const double s = text != nullptr ? std::atof(text) : 600.0;
    return s > 0.0 ? s : 600.0;
}

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_FourCamerasRecording(benchmark::State& state)
{
    const double seconds = Seconds();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kst-camera-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        kst::MainFrameCore core;
        kst::CameraSetup setup;
        setup.count = kCameras;
        setup.rate = kRate;
        setup.scene = kst::CameraSceneKind::kLeds;
        std::string error;
        if (!core.OpenCameras(setup, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (int i = 0; i < kCameras; ++i) {
            kst::RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
        }
        if (!core.StartRecording(folder.string(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double cpuBefore = ProcessCpuSeconds();
        const bool ran = core.RunCameras(seconds, false, nullptr);
        core.StopRecording();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        if (!ran) {
            state.SkipWithError("the cameras did not run");
            return;
        }
        const kst::CameraRunReport report = core.CameraReport();
        const kst::SessionSummary summary = core.Summary();
        double delivered = 0, recorded = 0, dropped = 0;
        double fewestDelivered = 1e18;
        for (int i = 0; i < kCameras; ++i) {
            const kst::CameraRunReport::Camera& c = report.cameras[static_cast<size_t>(i)];
            const kst::SessionSourceSummary& s = summary.sources[static_cast<size_t>(i)];
            delivered += static_cast<double>(c.delivered);
            fewestDelivered = std::min(fewestDelivered, static_cast<double>(c.delivered));
            recorded += s.framesRecorded;
            // A frame is lost when the camera lost it, the recorder had no room for it, or it was
            // delivered but is not in the file.
            dropped += static_cast<double>(c.lost) + s.droppedFrames +
                       std::max(0.0, static_cast<double>(c.delivered) - s.framesRecorded - s.droppedFrames);
        }
        state.counters["seconds"] = seconds;
        state.counters["expected_per_camera"] = std::floor(seconds * kRate + 0.5);
        state.counters["delivered"] = delivered;
        state.counters["fewest_delivered"] = fewestDelivered;
        state.counters["recorded"] = recorded;
        state.counters["dropped"] = dropped;
        state.counters["sync_skipped"] = static_cast<double>(report.skippedRecords);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct_of_one_core"] = 100.0 * cpu / std::max(core.Summary().seconds, 1e-9);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_FourCamerasRecording)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
