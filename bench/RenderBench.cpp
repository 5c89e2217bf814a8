// The display's hot path: composing the four layers of every view and presenting each into its
// window, after the frame threads uploaded a new frame with its track and contour layers. The
// counter ms_per_view is the time of one view's compose and present. Times are the rendering
// thread's processor time: the machines the figures come from are shared, and what the goal
// bounds is the share of a core the display takes.
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/CViewsD3DWnd.h"
#include "render/LayerBlend.h"
#include "render/RenderViewWindow.h"

namespace {

// Copies the presented picture, as the video view does.
class CopyingWindow final : public kst::RenderViewWindow {
public:
    void Present(const uint8_t* pixels, int width, int height, int strideBytes) override
    {
        picture.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (int y = 0; y < height; ++y) {
            std::memcpy(picture.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
                        pixels + static_cast<size_t>(y) * static_cast<size_t>(strideBytes), static_cast<size_t>(width) * 4);
        }
    }
    std::vector<uint8_t> picture;
};

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<uint32_t> Layer(int w, int h, uint32_t colour, int every)
{
    std::vector<uint32_t> v(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (size_t i = 0; i < v.size(); i += static_cast<size_t>(every)) {
        v[i] = colour;
    }
    return v;
}

void BM_ComposeAndPresent(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const int views = static_cast<int>(state.range(2));
    const int side = views > 1 ? 3 : 1;
    kst::CViewsD3DWnd r(views, side);
    r.SetTileSize(w, h);
    std::vector<CopyingWindow> windows(static_cast<size_t>(views));
    for (int v = 0; v < views; ++v) {
        r.SetViewWindow(v, &windows[static_cast<size_t>(v)]);
        r.SetViewEnabled(v, true);
    }
    r.InitRenderer(0);
    for (int v = 0; v < views; ++v) {
        r.SetViewWindowRect(v, 0, 0, w, h);
    }
    const auto video = Layer(w, h, 0xFF646464u, 1);
    const auto track = Layer(w, h, 0xFF00FF00u, 7);   // a sparse track
    const auto contour = Layer(w, h, 0xFF0000FFu, 13);
    const auto arena = Layer(w, h, 0xFFFF0000u, 3);
    auto bytes = [](const std::vector<uint32_t>& v) { return reinterpret_cast<const uint8_t*>(v.data()); };
    for (int v = 0; v < views; ++v) {
        r.UploadArena(v, bytes(arena), w, h);
    }
    r.RenderAndPresent(true);
    double seconds = 0.0;
    for (auto _ : state) {
        for (int v = 0; v < views; ++v) {
            r.UploadVideo(v, bytes(video), w, h);
            r.UploadTrack(v, bytes(track), w, h);
            r.UploadContour(v, bytes(contour), w, h);
        }
        const double start = ThreadSeconds();
        r.RenderAndPresent(false);
        const double took = ThreadSeconds() - start;
        seconds += took;
        state.SetIterationTime(took);
    }
    state.counters["ms_per_view"] = seconds * 1e3 / static_cast<double>(state.iterations()) / views;
}
BENCHMARK(BM_ComposeAndPresent)
    ->Args({320, 240, 1})
    ->Args({640, 480, 1})
    ->Args({1280, 1024, 1})
    ->Args({320, 240, 9})
    ->Args({640, 480, 9})
    ->Args({1280, 1024, 9})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The frame threads' share: one upload of a frame and its two overlay layers.
void BM_UploadFrameAndLayers(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const int c = static_cast<int>(state.range(2));
    kst::CViewsD3DWnd r(1, 1);
    r.SetTileSize(w / c, h / c);
    r.SetDecimation(c);
    CopyingWindow window;
    r.SetViewWindow(0, &window);
    r.InitRenderer(0);
    const auto video = Layer(w, h, 0xFF646464u, 1);
    auto bytes = reinterpret_cast<const uint8_t*>(video.data());
    for (auto _ : state) {
        r.UploadVideo(0, bytes, w, h);
        r.UploadTrack(0, bytes, w, h);
        r.UploadContour(0, bytes, w, h);
    }
}
BENCHMARK(BM_UploadFrameAndLayers)->Args({640, 480, 1})->Args({1280, 1024, 1})->Args({1280, 1024, 4})->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The picture of a view at its window's size: a 640 x 480 tile scaled up, down, and at its own size,
// with the widest vector units the processor has and (third argument) with each narrower set.
void BM_ScalePicture(benchmark::State& state)
{
    const int outW = static_cast<int>(state.range(0));
    const int outH = static_cast<int>(state.range(1));
    const auto units = static_cast<kst::PixelUnits>(state.range(2));
    if (!kst::PixelUnitsAvailable(units)) {
        state.SkipWithError("the processor lacks these units");
        return;
    }
    const auto tile = Layer(640, 480, 0xFF646464u, 1);
    std::vector<uint32_t> out(static_cast<size_t>(outW) * static_cast<size_t>(outH));
    kst::PictureScaler scaler;
    scaler.SetSizes(640, 480, outW, outH);
    for (auto _ : state) {
        scaler.Scale(reinterpret_cast<const uint8_t*>(tile.data()), 640 * 4, reinterpret_cast<uint8_t*>(out.data()),
                     outW * 4, 0, 0, outW, outH, units);
        benchmark::DoNotOptimize(out.data());
    }
}
constexpr int kWidest = static_cast<int>(kst::PixelUnits::kWidest);
BENCHMARK(BM_ScalePicture)
    ->Args({960, 720, kWidest})
    ->Args({480, 360, kWidest})
    ->Args({1280, 960, kWidest})
    ->Args({960, 720, static_cast<int>(kst::PixelUnits::kSse2)})
    ->Args({960, 720, static_cast<int>(kst::PixelUnits::kPlain)})
    ->Args({480, 360, static_cast<int>(kst::PixelUnits::kSse2)})
    ->Unit(benchmark::kMillisecond);

} // namespace
