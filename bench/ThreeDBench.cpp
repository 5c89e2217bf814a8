// Hot paths of the 3D code: one frame's triangulation of twelve markers seen by four cameras (the
// synchronisation thread does it for every camera frame), and a whole two-camera calibration.
#include <map>

#include <benchmark/benchmark.h>

#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationSounds.h"
#include "threed/SimulatedRig.h"
#include "threed/StillFrameCalibration.h"

namespace {

using namespace kst;

// The projections are computed once before the loop, so a pass pays for the lock, handing over
// four position lists, the reconstruction and one result read.
void BM_TriangulateTwelveMarkersFourCameras(benchmark::State& state) {
    SimulatedRig rig(4);
    RigSourceView view(4);
    CMetr3D metr;
    CVistrel manager(640, 480, false);
    manager.SetSourceView(&view);
    manager.SetTriangulation(&metr);
    metr.SetSourceView(&view);
    rig.FillCalibration(manager, 10);
    manager.SetCalibrated(true);
    std::vector<std::vector<float>> xy(4);
    for (int c = 0; c < 4; ++c) {
        for (int p = 0; p < 12; ++p) {
            metr.SetPointMapping(c, p, true);
            cv::Point2d px;
            // The markers differ in all three coordinates along the row: p = 5 lies at (50, 40,
            // 23).
            rig.Project(c, cv::Vec3d(10.0 * p, 15.0 + 5.0 * p, 20.0 + 3.0 * (p % 4)), px);
            // Each camera's list is flat, x then y, so marker p sits at 2p and 2p + 1 and twelve
            // markers make 24 floats.
            xy[static_cast<size_t>(c)].push_back(static_cast<float>(px.x));
            xy[static_cast<size_t>(c)].push_back(static_cast<float>(px.y));
        }
    }
    int visible = 0;
    for (auto _ : state) {
        // One lock spans setting the positions, reconstructing and reading the result, so another
        // holder of this lock cannot change the positions in between. It is released at the end of
        // each pass.
        platform::ScopedLock guard(metr.Lock());
        for (int c = 0; c < 4; ++c) metr.SetPositions(c, xy[static_cast<size_t>(c)], true);
        metr.ReconstructFrame();
        visible += metr.GetResult(11).visible ? 1 : 0;
    }
    benchmark::DoNotOptimize(visible);
}
BENCHMARK(BM_TriangulateTwelveMarkersFourCameras)->Unit(benchmark::kMicrosecond);

// The rig's pictures, rendered once before the clock runs.
class RenderedFrames final : public StillFrames {
public:
    explicit RenderedFrames(SimulatedRig& rig) : source_(rig) {}
    bool Frame(int source, SnapshotKind kind, int index, cv::Mat& bgra) override {
        // The cache fills on demand: the first request for a source, kind and index goes to
        // source_, and later ones are answered from the map.
        const auto key = std::make_tuple(source, static_cast<int>(kind), index);
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            cv::Mat m;
            // A failure is not cached, so the same key is tried again at the next request, and
            // bgra stays untouched.
            if (!source_.Frame(source, kind, index, m)) return false;
            it = cache_.emplace(key, m).first;
        }
        // Assigning a cv::Mat shares its pixels, so a caller that draws into bgra in place would
        // change the cached picture.
        bgra = it->second;
        return true;
    }

private:
    RigFrames source_;
    std::map<std::tuple<int, int, int>, cv::Mat> cache_;
};

class Silent final : public CalibrationSounds {
public:
    void Play(SoundCue) override {}
};

void BM_CalibrateTwoCamerasTenSnapshotPairs(benchmark::State& state) {
    SimulatedRig rig(2);
    RigSourceView view(2);
    RenderedFrames frames(rig);
    Silent sounds;
    for (auto _ : state) {
        // A new manager and triangulation in each pass keep one calibration from starting with the
        // results of the last. They are built with the clock stopped, while the picture cache
        // lives on across the passes.
        state.PauseTiming();
        CMetr3D metr;
        CVistrel manager(640, 480);
        manager.SetSourceView(&view);
        manager.SetTriangulation(&metr);
        manager.SetSounds(&sounds);
        state.ResumeTiming();
        const StillCalibrationResult r = RunStillCalibration(manager, view, frames, "/tmp/kst-bench-3d.zkl");
        if (r.outcome != 1) state.SkipWithError("calibration failed");
    }
}
BENCHMARK(BM_CalibrateTwoCamerasTenSnapshotPairs)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
