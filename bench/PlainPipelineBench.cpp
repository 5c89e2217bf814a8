// The references the pipeline is measured against, on one thread each, for the video file named
// by KST_BENCH_VIDEO (a 640 x 480 MPEG-4 file; skipped without it):
//   BM_PlainDecode: decode only, each frame converted to 3-byte pixels;
//   BM_PlainThresholdContours: decode, grey, threshold and outer contours with OpenCV, the plain
//   form of what the object-contour tracker does per frame;
//   BM_PlainMedianBackground: the same against a background, the per-pixel median of the first
//   kBackgroundFrames grey frames (built while those frames play): grey, absolute difference,
//   threshold, outer contours.
// The counter "fps" is frames per second of wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "recording/AviReader.h"

namespace {

const char* VideoPath() { return std::getenv("KST_BENCH_VIDEO"); }

template <typename PerFrame>
void PlayFile(benchmark::State& state, PerFrame perFrame)
{
    const char* path = VideoPath();
    if (path == nullptr) {
        state.SkipWithError("KST_BENCH_VIDEO names no video file");
        return;
    }
    cv::setNumThreads(1);
    int64_t frames = 0;
    for (auto _ : state) {
        kst::AviReader reader(path);
        if (reader.GetOpenStatus().file != 0 || reader.GetOpenStatus().decoder != 0) {
            state.SkipWithError("the video file cannot be opened");
            return;
        }
        const int w = reader.GetWidth();
        const int h = reader.GetHeight();
        std::vector<uint8_t> bgr(reader.GetFrameBytes());
        while (reader.DecodeNextFrame(bgr) == 0) {
            perFrame(bgr.data(), w, h);
            ++frames;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_PlainDecode(benchmark::State& state)
{
    PlayFile(state, [](const uint8_t* p, int, int) { benchmark::DoNotOptimize(p[0]); });
}

void BM_PlainThresholdContours(benchmark::State& state)
{
    cv::Mat grey, binary;
    std::vector<std::vector<cv::Point>> contours;
    PlayFile(state, [&](const uint8_t* p, int w, int h) {
        const cv::Mat frame(h, w, CV_8UC3, const_cast<uint8_t*>(p));
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        cv::threshold(grey, binary, 100, 255, cv::THRESH_BINARY);
        cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        benchmark::DoNotOptimize(contours.size());
    });
}

void BM_PlainMedianBackground(benchmark::State& state)
{
    constexpr int kBackgroundFrames = 15;
    std::vector<cv::Mat> first;
    cv::Mat grey, background, difference, binary;
    std::vector<std::vector<cv::Point>> contours;
    PlayFile(state, [&](const uint8_t* p, int w, int h) {
        const cv::Mat frame(h, w, CV_8UC3, const_cast<uint8_t*>(p));
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        if (background.empty()) {
            first.push_back(grey.clone());
            if (static_cast<int>(first.size()) < kBackgroundFrames) {
                return;
            }
            background.create(h, w, CV_8UC1);
            std::array<uint8_t, kBackgroundFrames> v{};
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int i = 0; i < kBackgroundFrames; ++i) {
                        v[static_cast<size_t>(i)] = first[static_cast<size_t>(i)].at<uint8_t>(y, x);
                    }
                    std::nth_element(v.begin(), v.begin() + kBackgroundFrames / 2, v.end());
                    background.at<uint8_t>(y, x) = v[kBackgroundFrames / 2];
                }
            }
            first.clear();
        }
        cv::absdiff(grey, background, difference);
        cv::threshold(difference, binary, 30, 255, cv::THRESH_BINARY);
        cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        benchmark::DoNotOptimize(contours.size());
    });
}

BENCHMARK(BM_PlainDecode)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlainThresholdContours)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlainMedianBackground)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
