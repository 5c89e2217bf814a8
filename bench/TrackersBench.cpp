// Per-frame cost of the three trackers on synthetic 640 x 480 video (frames per second = the
// "fps" counter), and the build of one marker's colour table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/DrawTools.h"
#include "engine/Frame.h"
#include "engine/OneRat.h"
#include "engine/StripeOps.h"
#include "engine/SyntheticVideo.h"
#include "engine/trackers/ContourTracker.h"
#include "engine/trackers/LedTracker.h"
#include "engine/trackers/MarkerColorTable.h"
#include "engine/trackers/MarkerTracker.h"

namespace {

using namespace kst;

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kFrames = 64;

// One source's tracking state over pre-rendered frames.
struct Source {
    Source(const SynthScene& scene, int workers) : full(kW, kH), half(kW / 2, kH / 2), pixels(size_t(kW) * kH * 4)
    {
        full.ComputeDerived();
        half.ComputeDerived();
        full.largeBlobArea = full.pixels64; // a camera source
        tools.Allocate(kW, kH, 4);
        tools.fullSet.AttachFrame(pixels.data());
        rat.ResetBodyGeometry(0, 0, kW, kH);
        rat.ResetLEDGeometry(0, 0, kW, kH);
        rat.ResetMarkerGeometry(0, 0, kW, kH);
        rat.SetFrameInterval(1.0 / 25.0);
        rat.SetHistoryLength(2);
        const SyntheticVideo video(scene);
        for (int n = 0; n < kFrames; ++n) {
            frames.push_back(video.Render(n));
        }
        StripeSetThreadCount(workers);
    }
    // The engine's part of a frame: the frame arrives in the working buffer, and the half-resolution
    // copy is made when the tracker asks for it.
    void Load(int n, bool halfNeeded)
    {
        // Forth and back, so that the objects never jump.
        const int k = n % (2 * kFrames);
        const std::vector<uint8_t>& f = frames[size_t(k < kFrames ? k : 2 * kFrames - 1 - k)];
        std::memcpy(pixels.data(), f.data(), f.size());
        if (!halfNeeded) {
            return;
        }
        cv::Mat& h = tools.halfSet.frame.mat;
        for (int y = 0; y < h.rows; ++y) {
            const auto* s = reinterpret_cast<const uint32_t*>(pixels.data() + size_t(2 * y) * full.stride32);
            auto* d = h.ptr<uint32_t>(y);
            for (int x = 0; x < h.cols; ++x) {
                d[x] = s[2 * x];
            }
        }
    }

    KST_Frame full, half;
    std::vector<uint8_t> pixels;
    std::vector<std::vector<uint8_t>> frames;
    KST_DrawTools tools;
    KST_OneRat rat;
};

void Rate(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ContourTracker(benchmark::State& state)
{
    SynthScene scene = SyntheticVideo::DarkDiscScene(kW, kH);
    const bool large = state.range(0) != 0;
    if (large) {
        // A blob whose window exceeds half the frame moves the search to the half-resolution images.
        scene.objects[0].radius = 130.0f;
        scene.objects[0].x0 = 320.0f;
        scene.objects[0].vx = 0.5f;
    }
    Source s(scene, static_cast<int>(state.range(1)));
    KST_TrackingFunctionBody body;
    body.Init(s.tools);
    body.SetFrames(&s.full, &s.half);
    int n = 0;
    for (auto _ : state) {
        s.Load(n++, body.NeedsHalfResolution(s.rat));
        body.Track(s.rat);
        benchmark::DoNotOptimize(s.rat.body.full.x);
    }
    // The first frame is always searched over the whole frame (at half resolution).
    if (n > 2 && (!s.rat.body.found || s.rat.body.halfResolution != large)) {
        state.SkipWithError("the body was not tracked at the intended resolution");
    }
    Rate(state);
}
// Second argument: the stripe worker count.
BENCHMARK(BM_ContourTracker)->ArgsProduct({{0, 1}, {1, 4}})->ArgNames({"half", "workers"})->Unit(benchmark::kMicrosecond);

void BM_LedTracker(benchmark::State& state)
{
    Source s(SyntheticVideo::LedScene(kW, kH), static_cast<int>(state.range(0)));
    KST_TrackingFunctionLED leds;
    leds.Init(s.tools, nullptr);
    leds.SetFrames(&s.full, &s.half);
    const SynthScene& scene = SyntheticVideo::LedScene(kW, kH);
    for (int i = 0; i < 3; ++i) {
        KST_LED& l = s.rat.leds[size_t(i)];
        l.active = true;
        l.threshold = 60;
        l.targetRed = scene.objects[size_t(i)].red;
        l.targetGreen = scene.objects[size_t(i)].green;
        l.targetBlue = scene.objects[size_t(i)].blue;
    }
    ComputeLedTargetVectors(s.rat);
    leds.CountActiveLeds(s.rat);
    int n = 0;
    for (auto _ : state) {
        s.Load(n++, leds.NeedsHalfResolution(s.rat));
        leds.TrackFrame(s.rat);
        benchmark::DoNotOptimize(s.rat.leds[0].full.x);
    }
    for (const KST_LED& l : s.rat.leds) {
        if (!l.found) {
            state.SkipWithError("an LED was lost");
        }
    }
    Rate(state);
}
BENCHMARK(BM_LedTracker)->Arg(1)->Arg(4)->ArgName("workers")->Unit(benchmark::kMicrosecond);

void BM_MarkerTracker(benchmark::State& state)
{
    const bool extended = state.range(0) == 4;
    const SynthScene scene = SyntheticVideo::MarkerScene(kW, kH);
    Source s(scene, static_cast<int>(state.range(1)));
    KST_TrackingFunctionMarkers markers;
    markers.Init(s.tools, nullptr);
    markers.SetFrames(&s.full, &s.half);
    markers.SetStripeCount(static_cast<int>(state.range(1)));
    markers.extendedMode = extended;
    for (int i = 0; i < 12; ++i) {
        KST_Marker& m = s.rat.markers[size_t(i)];
        m.active = true;
        m.targetRed = scene.objects[size_t(i)].red;
        m.targetGreen = scene.objects[size_t(i)].green;
        m.targetBlue = scene.objects[size_t(i)].blue;
        m.SetHSVFromTarget();
        if (!extended) {
            BuildMarkerColorTable(m);
        }
    }
    markers.CountActiveMarkers(s.rat);
    int n = 0;
    for (auto _ : state) {
        s.Load(n++, markers.NeedsHalfResolution(s.rat));
        markers.TrackFrame(s.rat);
        benchmark::DoNotOptimize(s.rat.markers[0].full.x);
    }
    for (const KST_Marker& m : s.rat.markers) {
        if (!m.found) {
            state.SkipWithError("a marker was lost");
        }
    }
    Rate(state);
}
BENCHMARK(BM_MarkerTracker)->ArgsProduct({{3, 4}, {1, 4}})->ArgNames({"mode", "workers"})->Unit(benchmark::kMicrosecond);

void BM_MarkerColorTableBuild(benchmark::State& state)
{
    KST_Marker m;
    m.targetRed = 230;
    m.targetGreen = 40;
    m.targetBlue = 90;
    for (auto _ : state) {
        BuildMarkerColorTable(m);
        benchmark::DoNotOptimize(m.lookup[12345]);
    }
    state.counters["MiB"] = static_cast<double>(kMarkerColorTableSize >> 20);
}
BENCHMARK(BM_MarkerColorTableBuild)->Unit(benchmark::kMillisecond);

} // namespace
