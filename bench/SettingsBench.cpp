// Per-frame cost of the side data (filled and copied out on every recorded frame) and the cost of
// the lookups that single-setting updates and record-set appliers make.
#include <benchmark/benchmark.h>

#include <vector>

#include "recording/DynValueBuffer.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsRecordSet.h"

namespace {

// The layout is built once outside the clock, so a pass covers filling the entries and storing the
// frame.
void BM_SideDataFrame(benchmark::State& state) {
    kst::DynValueBuffer buffer;
    kst::SideDataLayoutSource source;
    source.trackingMode = 4;
    source.markersInUse = 12;
    source.eventTargets = std::vector<int>(static_cast<size_t>(state.range(0)), 2);
    source.globalCombinations = 4;
    kst::BuildSideDataLayout(buffer, source);
    std::vector<uint8_t> slot(static_cast<size_t>(buffer.GetBufferSize()));
    int frame = 0;
    for (auto _ : state) {
        buffer.SetTimestamp(frame / 30.0);
        buffer.SetFrameNumber(frame);
        // The loop bounds repeat the counts given to the layout (12, range(0) and 4); change both
        // together, or an index may have no entry.
        for (int i = 0; i < 12; ++i) buffer.SetObjectCoords({static_cast<float>(i), static_cast<float>(frame)}, i);
        for (int i = 0; i < state.range(0); ++i) buffer.SetSpeedEventEntry({1, 3.0f, 4.0f}, i);
        for (int i = 0; i < 4; ++i) buffer.SetGlobalCombEntry({1, 0.0f, 0.0f}, i);
        buffer.StoreFrame(slot);
        benchmark::DoNotOptimize(slot.data());
        ++frame;
    }
}
BENCHMARK(BM_SideDataFrame)->Arg(0)->Arg(16)->Arg(64);

void BM_ChunkIndexFind(benchmark::State& state) {
    kst::SettingsChunkIndex index;
    const int n = static_cast<int>(state.range(0));
    // i % 100 and i / 100 together determine i, so no two keys are equal: i = 150 gives 10050, 6,
    // 1, -1.
    for (int i = 0; i < n; ++i) index.Add({static_cast<uint16_t>(10000 + i % 100), i % 9, i / 100, -1, i * 64, 32});
    index.Sort();
    int i = 0;
    for (auto _ : state) {
        // For i below n this asks for the key of entry i. Later keys need not exist: with n = 200,
        // i = 250 asks for 10050, 7, 2, -1, which was never added, so misses are timed too.
        benchmark::DoNotOptimize(index.Find(static_cast<uint16_t>(10000 + i % 100), i % 9, (i / 100) % (n / 100 + 1), -1));
        ++i;
    }
}
BENCHMARK(BM_ChunkIndexFind)->Arg(200)->Arg(5000);

void BM_RecordSetRead(benchmark::State& state) {
    kst::SettingsMemFile file;
    for (int i = 0; i < state.range(0); ++i) {
        kst::SettingsRecord::MakeFixed(1083)->Write(file);
        kst::SettingsRecord::MakeVariable(1020, 3)->Write(file);
    }
    const std::vector<uint8_t> blob = kst::MakeSettingsBlob(file);
    for (auto _ : state) {
        // A new file and set in each pass keep records from piling up; constructing them is part
        // of the time.
        kst::SettingsMemFile in(blob);
        kst::SettingsRecordSet set;
        benchmark::DoNotOptimize(set.ReadAll(in));
    }
}
BENCHMARK(BM_RecordSetRead)->Arg(10)->Arg(200);

} // namespace
