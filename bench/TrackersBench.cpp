// Per-frame cost of the three trackers on synthetic 640 x 480 video (frames per second = the
// "fps" counter); the memory and start-up cost of the colour markers' tables, against flat byte
// tables built whole, one after another (as every source once built them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "../tests/support/ByteMarkerColorTable.h"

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
    Source(const SynthScene& scene, int workers, int frameCount = kFrames)
        : full(kW, kH), half(kW / 2, kH / 2), pixels(size_t(kW) * kH * 4)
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
        for (int n = 0; n < frameCount; ++n) {
            frames.push_back(video.Render(n));
        }
        StripeSetThreadCount(workers);
    }
    // The engine's part of a frame: the frame arrives in the working buffer, and the half-resolution
    // copy is made when the tracker asks for it.
    void Load(int n, bool halfNeeded)
    {
        // Forth and back, so that the objects never jump.
        const int count = static_cast<int>(frames.size());
        const int k = n % (2 * count);
        const std::vector<uint8_t>& f = frames[size_t(k < count ? k : 2 * count - 1 - k)];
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

// Resident memory of the process in bytes.
double ResidentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096.0;
}

// Twelve markers of the marker scene on one source, tracking mode 3. Kind 0: the reference, twelve
// flat byte tables built whole; kind 1: the shared tables after the source has tracked 64 frames
// (the cubes its video showed). Second argument: the scene's noise (+- grey levels per channel).
// "MiB": bytes of the tables; "RSS_MiB": growth of the process's resident memory.
void BM_TwelveMarkerTables(benchmark::State& state)
{
    const bool shared = state.range(0) == 1;
    SynthScene scene = SyntheticVideo::MarkerScene(kW, kH);
    scene.noise = static_cast<int>(state.range(1));
    double tables = 0.0, resident = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Source>(scene, 1);
        KST_TrackingFunctionMarkers markers;
        markers.Init(s->tools, nullptr);
        markers.SetFrames(&s->full, &s->half);
        const double before = ResidentBytes();
        state.ResumeTiming();
        if (!shared) {
            std::vector<std::vector<uint8_t>> bytes;
            for (int i = 0; i < 12; ++i) {
                const SynthObject& o = scene.objects[size_t(i)];
                bytes.push_back(test::ByteMarkerColorTable(o.red, o.green, o.blue));
            }
            tables = 12.0 * static_cast<double>(kMarkerColorTableSize);
            resident = ResidentBytes() - before;
            continue;
        }
        for (int i = 0; i < 12; ++i) {
            KST_Marker& m = s->rat.markers[size_t(i)];
            m.active = true;
            m.targetRed = scene.objects[size_t(i)].red;
            m.targetGreen = scene.objects[size_t(i)].green;
            m.targetBlue = scene.objects[size_t(i)].blue;
            BuildMarkerColorTable(m);
        }
        markers.CountActiveMarkers(s->rat);
        for (int n = 0; n < kFrames; ++n) {
            s->Load(n, markers.NeedsHalfResolution(s->rat));
            markers.TrackFrame(s->rat);
        }
        tables = static_cast<double>(MarkerColorTableBytesInUse());
        resident = ResidentBytes() - before;
        for (const KST_Marker& m : s->rat.markers) {
            if (!m.found) {
                state.SkipWithError("a marker was lost");
            }
        }
    }
    state.counters["MiB"] = tables / (1 << 20);
    state.counters["RSS_MiB"] = resident / (1 << 20);
}
BENCHMARK(BM_TwelveMarkerTables)
    ->ArgsProduct({{0, 1}, {0, 8, 16}})
    ->ArgNames({"shared", "noise"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Nine sources of twelve markers each, from their colours to the first frame tracked. Kind 0: the
// reference, 108 byte tables built one after another; kind 1: every source takes the shared tables
// of its colours and tracks its first frame (the cubes it shows are filled then), the sources one
// after another on this one thread. Second argument: 1 when the nine sources have the same twelve
// colours, 9 when every source has colours of its own (108 directions).
void BM_NineSourcesStart(benchmark::State& state)
{
    const bool shared = state.range(0) == 1;
    const int palettes = static_cast<int>(state.range(1));
    const SynthScene scene = SyntheticVideo::MarkerScene(kW, kH);
    auto colour = [&](int source, int i) {
        const SynthObject& o = scene.objects[size_t(i)];
        // Other palettes turn each colour a little: a direction of its own, still the scene's marker.
        const int shift = source % palettes;
        return std::array<uint8_t, 3>{static_cast<uint8_t>(std::max(0, o.red - shift)), o.green,
                                      static_cast<uint8_t>(std::min(255, o.blue + shift))};
    };
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<Source>> sources;
        std::vector<std::unique_ptr<KST_TrackingFunctionMarkers>> trackers;
        for (int k = 0; k < 9; ++k) {
            sources.push_back(std::make_unique<Source>(scene, 1, 1));
            trackers.push_back(std::make_unique<KST_TrackingFunctionMarkers>());
            trackers.back()->Init(sources.back()->tools, nullptr);
            trackers.back()->SetFrames(&sources.back()->full, &sources.back()->half);
        }
        state.ResumeTiming();
        if (!shared) {
            for (int k = 0; k < 9; ++k) {
                for (int i = 0; i < 12; ++i) {
                    const auto c = colour(k, i);
                    std::vector<uint8_t> t = test::ByteMarkerColorTable(c[0], c[1], c[2]);
                    benchmark::DoNotOptimize(t.data());
                }
            }
            continue;
        }
        for (int k = 0; k < 9; ++k) {
            Source& s = *sources[size_t(k)];
            for (int i = 0; i < 12; ++i) {
                KST_Marker& m = s.rat.markers[size_t(i)];
                const auto c = colour(k, i);
                m.active = true;
                m.targetRed = c[0];
                m.targetGreen = c[1];
                m.targetBlue = c[2];
                BuildMarkerColorTable(m);
            }
            trackers[size_t(k)]->CountActiveMarkers(s.rat);
            s.Load(0, trackers[size_t(k)]->NeedsHalfResolution(s.rat));
            trackers[size_t(k)]->TrackFrame(s.rat);
            if (!s.rat.markers[0].found) {
                state.SkipWithError("a marker was not found on the first frame");
            }
        }
        state.PauseTiming();
        sources.clear();
        trackers.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NineSourcesStart)
    ->ArgsProduct({{0, 1}, {1, 9}})
    ->ArgNames({"shared", "palettes"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
