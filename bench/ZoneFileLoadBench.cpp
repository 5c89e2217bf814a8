// Loading a settings file whose zone is a hand-drawn outline of the most points a freehand shape may
// hold, crossing itself: the whole load through the tools' loader (read, apply, outline, zone
// layer). Should stay under a second. A zone of the most shapes is the second case: every shape
// folds into the outline once.
#include <cmath>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/SourceEngine.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsWorkspace.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace {

// One source of 640 x 480 with nothing in it.
const char* kEmptySettings = "//Kestrio Atelion Settings\r\nKST_1000\t//Common settings\r\n40\t//Version\r\n1\t//Num\r\n"
                             "25\t//Rate\r\n1\r\n1\r\n0\r\nKST_1039\t//Frame size\r\n640\r\n480\r\n";

// A loop around the frame's centre that runs twice round with a wobble: it crosses itself along
// the way, as a hand-drawn outline that was closed over its own start does.
std::unique_ptr<kst::KST_Shape> CrossingOutline(int points)
{
    auto f = std::make_unique<kst::KST_FreehandShape>(0, 0.0f, 3);
    for (int k = 0; k < points; ++k) {
        const double a = 2.0 * M_PI * k / points;
        const double r = 150.0 + 40.0 * std::sin(7.0 * a);
        f->AddPoint(static_cast<float>(320.0 + r * std::cos(2.0 * a)), static_cast<float>(240.0 + r * std::sin(2.0 * a)));
    }
    f->BuildOutline();
    return f;
}

// The settings text of one zone with the given shapes, written by the program's own writer.
std::string ZoneFile(int shapes, int points, std::string& error)
{
    kst::SettingsWorkspace ws;
    if (!ws.LoadBytes(kEmptySettings, error)) return {};
    if (kst::SourceEngine* e = ws.Loader().Host().GetEngine(0)) e->CreateArena();
    kst::KST_Arena* arena = ws.Loader().Host().GetArena(0);
    if (arena == nullptr || !arena->AddZone(std::make_unique<kst::KST_BasicZOI>(0))) {
        error = "no arena to add the zone to";
        return {};
    }
    kst::KST_BasicZOI* zone = arena->ZoneAt(0);
    for (int s = 0; s < shapes; ++s) {
        std::unique_ptr<kst::KST_Shape> shape = CrossingOutline(points);
        shape->shapeIndex = s;
        shape->owner = 1;
        shape->x += static_cast<float>(s % 10);
        shape->Recompute();
        zone->AddShape(std::move(shape));
    }
    return ws.TextBytes();
}

void LoadZoneFile(benchmark::State& state, int shapes, int points)
{
    std::string error;
    const std::string file = ZoneFile(shapes, points, error);
    if (file.empty()) {
        error = "the zone file could not be made: " + error;
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        kst::SettingsWorkspace ws;
        if (!ws.LoadBytes(file, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        kst::KST_Arena* arena = ws.Loader().Host().GetArena(0);
        const kst::KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(0) : nullptr;
        if (zone == nullptr || zone->ShapeCount() != shapes || zone->Outline().contours.empty()) {
            state.SkipWithError("the zone did not load");
            return;
        }
        benchmark::DoNotOptimize(zone->Outline().contours.size());
    }
    state.counters["bytes"] = static_cast<double>(file.size());
}

void BM_LoadLargestFreehandZoneFile(benchmark::State& state)
{
    LoadZoneFile(state, 1, kst::KST_FreehandShape::kMaxPoints);
}
BENCHMARK(BM_LoadLargestFreehandZoneFile)->Unit(benchmark::kMillisecond);

void BM_LoadHundredFreehandShapeZoneFile(benchmark::State& state)
{
    LoadZoneFile(state, kst::KST_BasicZOI::kMaxShapes, 2000);
}
BENCHMARK(BM_LoadHundredFreehandShapeZoneFile)->Unit(benchmark::kMillisecond);

} // namespace
