// The stripe worker policy against six workers for every call: the per-pixel work of one frame
// step (grey conversion, threshold, mask, sum over the whole frame) on 1 to 9 sources stepping at
// the same time, each source on a thread of its own, from 320 x 240 to 1280 x 1024. The figure
// is frames per second over all sources (items_per_second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "engine/StripeOps.h"

namespace {

constexpr int kFramesPerSource = 20;

struct SourceImages {
    int w, h;
    std::vector<uint8_t> colour, grey, mask, out;
    SourceImages(int width, int height, unsigned seed)
        : w(width), h(height), colour(static_cast<size_t>(width) * height * 4), grey(static_cast<size_t>(width) * height),
          mask(static_cast<size_t>(width) * height), out(static_cast<size_t>(width) * height)
    {
        std::mt19937 rng(seed);
        for (auto& p : colour) p = static_cast<uint8_t>(rng());
        for (auto& p : mask) p = static_cast<uint8_t>(rng() & 1 ? 0xFF : 0);
    }
    void Step()
    {
        static const float k[3] = {0.114f, 0.587f, 0.299f};
        kst::StripeColorToGray(colour.data(), w * 4, grey.data(), w, w, h, k);
        kst::StripeThreshold(grey.data(), w, out.data(), w, w, h, 100, 255, kst::kStripeGreater);
        kst::StripeAndInPlace(mask.data(), w, out.data(), w, w, h);
        double sum = 0.0;
        kst::StripeSum(out.data(), w, w, h, sum);
        benchmark::DoNotOptimize(sum);
    }
};

// range(0) width, range(1) height, range(2) sources, range(3): 0 six workers per call, 1 the policy.
void BM_FrameStripeWork(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int sources = static_cast<int>(state.range(2));
    const bool policy = state.range(3) != 0;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    kst::StripeSetThreadCount(std::min(cores, kst::kStripeMaxThreads));
    kst::StripeSetCoreCount(cores);
    kst::StripeSetBytesPerWorker(policy ? kst::kStripeBytesPerWorker : 0);
    kst::StripeSetActiveSources(policy ? sources : 1);
    std::vector<SourceImages> images;
    for (int i = 0; i < sources; ++i) {
        images.emplace_back(width, height, static_cast<unsigned>(i + 1));
    }
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < sources; ++i) {
            threads.emplace_back([&images, i] {
                for (int f = 0; f < kFramesPerSource; ++f) {
                    images[static_cast<size_t>(i)].Step();
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * sources * kFramesPerSource);
    state.SetLabel(policy ? "policy" : "six workers");
    kst::StripeSetBytesPerWorker(kst::kStripeBytesPerWorker);
    kst::StripeSetActiveSources(1);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    const int sizes[][2] = {{320, 240}, {640, 480}, {1024, 768}, {1280, 1024}};
    for (const auto& s : sizes) {
        for (int sources : {1, 2, 4, 9}) {
            // Interleaved: the old rule and the policy side by side under the same load.
            b->Args({s[0], s[1], sources, 0});
            b->Args({s[0], s[1], sources, 1});
        }
    }
}
BENCHMARK(BM_FrameStripeWork)->Apply(Sizes)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
