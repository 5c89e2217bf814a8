// Stripe operations at 1 to 6 workers on a 640 x 480 frame, and one whole frame step without a
// tracker (the floor every tracker adds to).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/StripeOps.h"

namespace {

// Times single stripe operations on shared 640 x 480 buffers, and a complete engine frame step on
// a source slot of its own. Each stripe benchmark first fixes the worker count from its argument,
// then runs one operation repeatedly over the same input, so its six results differ only in that
// count. The frame-step benchmark creates its slot before the loop and destroys it afterwards,
// leaving no source behind for the next run.
constexpr int kW = 640;
constexpr int kH = 480;

// Input and output for all the stripe benchmarks. The output has room for 4 bytes per pixel, the
// widest result written here; narrower results use only its beginning.
struct Frames {
    std::vector<uint8_t> colour = std::vector<uint8_t>(kW * kH * 4);
    std::vector<uint8_t> rgb = std::vector<uint8_t>(kW * kH * 3);
    std::vector<uint8_t> a = std::vector<uint8_t>(kW * kH);
    std::vector<uint8_t> b = std::vector<uint8_t>(kW * kH);
    std::vector<uint8_t> out = std::vector<uint8_t>(kW * kH * 4);
    Frames()
    {
        // A fixed seed gives the same pixels in every run, so timings of operations that depend on
        // the data stay comparable.
        std::mt19937 rng(7);
        for (auto* v : {&colour, &rgb, &a, &b}) {
            for (auto& p : *v) p = static_cast<uint8_t>(rng());
        }
    }
};

// The worker count exactly as asked, whatever the size would pay for: the cost of each count.
void FixedWorkers(int workers)
{
    // These settings are not tied to a buffer or a call and outlast the benchmark that makes them,
    // so every stripe benchmark sets them again before its loop.
    kst::StripeSetBytesPerWorker(0);
    kst::StripeSetCoreCount(64);
    kst::StripeSetActiveSources(1);
    kst::StripeSetThreadCount(workers);
}

Frames& Data()
{
    static Frames f;
    return f;
}

void BM_StripeColorToGray(benchmark::State& state)
{
    FixedWorkers(static_cast<int>(state.range(0)));
    Frames& f = Data();
    // The usual luma weights in blue, green, red order. They add up to 1, so a pixel with three
    // equal channels keeps its value as grey.
    const float k[3] = {0.114f, 0.587f, 0.299f};
    for (auto _ : state) {
        kst::StripeColorToGray(f.colour.data(), kW * 4, f.out.data(), kW, kW, kH, k);
        benchmark::ClobberMemory();
    }
    // Counts input bytes, 1,228,800 per pass here, not the one byte per pixel written.
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_StripeColorToGray)->DenseRange(1, 6);

void BM_StripeThreshold(benchmark::State& state)
{
    FixedWorkers(static_cast<int>(state.range(0)));
    Frames& f = Data();
    for (auto _ : state) {
        kst::StripeThreshold(f.a.data(), kW, f.out.data(), kW, kW, kH, 40, 255, kst::kStripeGreater);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_StripeThreshold)->DenseRange(1, 6);

void BM_StripeAndInPlace4(benchmark::State& state)
{
    FixedWorkers(static_cast<int>(state.range(0)));
    Frames& f = Data();
    for (auto _ : state) {
        kst::StripeAndInPlace4(f.colour.data(), kW * 4, f.out.data(), kW * 4, kW, kH);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_StripeAndInPlace4)->DenseRange(1, 6);

void BM_StripeSum(benchmark::State& state)
{
    FixedWorkers(static_cast<int>(state.range(0)));
    Frames& f = Data();
    double sum = 0;
    for (auto _ : state) {
        kst::StripeSum(f.a.data(), kW, kW, kH, sum);
        // The result is a number and not a buffer, so it is this value that must be kept alive for
        // the call not to be optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_StripeSum)->DenseRange(1, 6);

void BM_StripeRGBToHSV(benchmark::State& state)
{
    FixedWorkers(static_cast<int>(state.range(0)));
    Frames& f = Data();
    for (auto _ : state) {
        kst::StripeRGBToHSV(f.colour.data(), kW * 4, f.out.data(), kW * 4, kW, kH);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_StripeRGBToHSV)->DenseRange(1, 6);

void BM_StripeToYCbCr422(benchmark::State& state)
{
    FixedWorkers(static_cast<int>(state.range(0)));
    Frames& f = Data();
    for (auto _ : state) {
        // Reads 3 bytes and writes 2 per pixel, hence row strides of 1920 and 1280.
        kst::StripeToYCbCr422(f.rgb.data(), kW * 3, f.out.data(), kW * 2, kW, kH);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 3);
}
BENCHMARK(BM_StripeToYCbCr422)->DenseRange(1, 6);

// One frame step in tracking mode 0 of a file source with no neighbours: fetch bookkeeping,
// time stamps, the noise meter on displayed frames, loss report.
void BM_FrameStepModeNone(benchmark::State& state)
{
    kst::SourceCount = 1;
    kst::VideoSourceSlot* slot = kst::CreateSourceSlot(0, 0, 0, kW, kH);
    kst::SourceEngine* e = slot->Engine();
    // A length of about a billion frames, so the rising frame number stays inside the file however
    // many iterations are run.
    e->frameCount = 1u << 30;
    e->trackingMode = kst::kTrackNone;
    uint32_t f = 0;
    for (auto _ : state) {
        // Taken anew for each step, so the cost of locking is part of the measured time.
        kst::platform::ScopedLock g(e->Lock());
        e->FrameStep(f++, state.range(0) != 0);
    }
    kst::DestroyAllSourceSlots();
    kst::SourceCount = 0;
}
BENCHMARK(BM_FrameStepModeNone)->Arg(0)->Arg(1);

} // namespace
