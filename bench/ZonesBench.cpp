// Hot paths of the zones: the point-in-zone test that tracking events run every frame, and the
// rasterising of the arena and zone layers after an edit.
#include <memory>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "zones/ArenaLayers.h"

namespace {

// Lays the shapes out in rows of ten, 56 apart across and 40 apart down: k = 57 lands at (432,
// 240).
std::unique_ptr<kst::KST_BasicZOI> HundredShapeZone() {
    auto zone = std::make_unique<kst::KST_BasicZOI>(0);
    for (int k = 0; k < kst::KST_BasicZOI::kMaxShapes; ++k) {
        const auto x = static_cast<float>(40 + (k % 10) * 56);
        const auto y = static_cast<float>(40 + (k / 10) * 40);
        // Every third shape is a circle, and those whose k is also divisible by 7 (0, 21, 42, ...)
        // take 0 instead of 3 as their last argument.
        if (k % 3 == 0)
            zone->AddShape(std::make_unique<kst::KST_CircleShape>(0, x, y, 30.0f, 30.0f, 0.0f, k % 7 == 0 ? 0 : 3));
        else
            zone->AddShape(std::make_unique<kst::KST_RectangleShape>(0, x, y, 25.0f, 18.0f, 0.3f, 3));
    }
    return zone;
}

void BM_PointInHundredShapeZone(benchmark::State& state) {
    const auto zone = HundredShapeZone();
    int x = 0, y = 0, inside = 0;
    for (auto _ : state) {
        inside += zone->ContainsPoint(x, y) ? 1 : 0;
        // 37 shares no factor with 640 and 23 none with 480, so x passes through all columns and y
        // through all rows; the pair repeats only after 1920 points. This spreads the tests over
        // the frame instead of asking for one point again and again.
        x = (x + 37) % 640;
        y = (y + 23) % 480;
    }
    benchmark::DoNotOptimize(inside);
    state.counters["contours"] = static_cast<double>(zone->Outline().contours.size());
}
BENCHMARK(BM_PointInHundredShapeZone);

void BM_RebuildHundredShapeOutline(benchmark::State& state) {
    const auto zone = HundredShapeZone();
    for (auto _ : state)
        zone->RebuildOutline();
}
BENCHMARK(BM_RebuildHundredShapeOutline)->Unit(benchmark::kMillisecond);

// Builds an arena of two shapes and ten zones in two rows of five, each zone a circle and a
// rectangle on the same centre: k = 7 lies at (320, 360).
std::unique_ptr<kst::KST_Arena> TenZoneArena() {
    auto arena = std::make_unique<kst::KST_Arena>(0, "Arena");
    arena->AddShape(std::make_unique<kst::KST_RectangleShape>(0, 320.0f, 240.0f, 300.0f, 220.0f, 0.0f, 3));
    arena->AddShape(std::make_unique<kst::KST_CircleShape>(0, 320.0f, 240.0f, 60.0f, 60.0f, 0.0f, 0));
    for (int k = 0; k < 10; ++k) {
        auto zone = std::make_unique<kst::KST_BasicZOI>(0);
        const auto x = static_cast<float>(80 + (k % 5) * 120);
        const auto y = static_cast<float>(k < 5 ? 120 : 360);
        zone->AddShape(std::make_unique<kst::KST_CircleShape>(0, x, y, 50.0f, 50.0f, 0.0f, 3));
        zone->AddShape(std::make_unique<kst::KST_RectangleShape>(0, x, y, 20.0f, 20.0f, 0.0f, 0));
        // The arena takes ownership here and zone is null afterwards, so its shapes have to be
        // added before this line.
        arena->AddZone(std::move(zone));
    }
    // The bounds are computed last, when all shapes and zones are in place, for the same 640 x 480
    // size that the layers below use.
    arena->ComputeBounds(640, 480);
    return arena;
}

void BM_ArenaLayer640x480(benchmark::State& state) {
    const auto arena = TenZoneArena();
    // cv::Mat takes rows before columns, hence 480 first. Both images are allocated once, so a
    // pass does not pay for creating them here.
    cv::Mat mask(480, 640, CV_8UC1);
    cv::Mat colour(480, 640, CV_8UC4);
    bool inUse = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(kst::DrawArenaLayer(arena.get(), mask, colour, inUse));
}
BENCHMARK(BM_ArenaLayer640x480)->Unit(benchmark::kMicrosecond);

void BM_ZoneLayerTenZones640x480(benchmark::State& state) {
    const auto arena = TenZoneArena();
    cv::Mat layer(480, 640, CV_8UC1);
    for (auto _ : state)
        benchmark::DoNotOptimize(kst::DrawZoneLayer(arena.get(), layer));
}
BENCHMARK(BM_ZoneLayerTenZones640x480)->Unit(benchmark::kMicrosecond);

void BM_DrawTenFilledZonesOverlay640x480(benchmark::State& state) {
    const auto arena = TenZoneArena();
    std::vector<uint32_t> pixels(640 * 480);
    // The layer below holds a bare pointer into this vector, so the vector must outlive it and
    // must not be resized. A row is 640 * 4 = 2560 bytes.
    const kst::PixelLayer layer{pixels.data(), 640 * 4, 640, 480};
    for (int k = 0; k < arena->ZoneCount(); ++k)
        arena->ZoneAt(k)->fillOn = true;
    const kst::ZoneDrawStyle style;
    for (auto _ : state) {
        for (const auto& zone : arena->Zones())
            zone->Draw(layer, style, false);
        // Makes the compiler treat the pixel writes as used. The pixels are not cleared between
        // passes, so each pass draws over the one before.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTenFilledZonesOverlay640x480)->Unit(benchmark::kMicrosecond);

} // namespace
