// The Extractor's exports of a 15,000-frame recording (object contour with motion measure, a zone,
// a speed and an angle event and a global combination), compared with reading every frame's
// per-frame data, which any export must do.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "experiments/extractor/ExtractExport.h"
#include "experiments/extractor/ExtractItems.h"
#include "experiments/extractor/ExtractRecording.h"
#include "experiments/extractor/ExtractSource.h"
#include "experiments/extractor/SettingsTextExporter.h"
#include "recording/AviWriter.h"
#include "recording/DynValueBuffer.h"
#include "settings/SettingsMemFile.h"

namespace {

using namespace kst;

// Writes one synthetic recording with settings and per-frame data, then times reading that data
// alone and exporting it to three files. The recording is made on first use, before the timed
// loops, and both benchmarks share it. The settings records and the layout of the per-frame data
// are built separately but have to describe the same events, as the exports use both. Row counts
// are checked against the number of frames, so an incomplete export ends in an error instead of a
// fast result.
constexpr int kFrames = 15000;
constexpr int kW = 320;
constexpr int kH = 240;

std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("kst-extractbench-" + std::to_string(getpid()) + name)).string();
}

// Stores the value with its low byte first: 1000 becomes E8 03 00 00. The conversion to unsigned
// makes the shifts well defined for negative values. The caller must leave four bytes from the
// given position.
void PutI32(std::vector<uint8_t>& p, size_t at, int32_t v)
{
    for (size_t k = 0; k < 4; ++k) p[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// Made once for all benchmarks of the program.
const std::string& Recording()
{
    // Runs once and returns an empty path if opening, writing or closing fails. That result is
    // kept too, so each benchmark tests for it and skips instead of trying again.
    static const std::string path = [] {
        const std::string p = TempPath("-rec.AVI");
        SettingsMemFile mem;
        auto common = SettingsRecord::MakeFixed(1000);
        PutI32(common->Payload(), 16, 1);
        common->Write(mem);
        auto view = SettingsRecord::MakeFixed(1004);
        PutI32(view->Payload(), 20, 3);
        view->Write(mem);
        for (int i = 0; i < 3; ++i) {
            auto e = SettingsRecord::MakeFixed(1083);
            PutI32(e->Payload(), 0, i);
            // Yields 0, 2 and 4 for the three events, the same values in the same order as
            // eventTargets in the layout below.
            PutI32(e->Payload(), 60, i == 0 ? 0 : (i == 1 ? 2 : 4));
            e->Write(mem);
        }
        std::vector<uint8_t> blob = mem.Bytes();
        // Pads an odd length by one zero byte, so 1001 bytes would become 1002.
        if (blob.size() % 2 != 0) blob.push_back(0);
        DynValueBuffer values;
        SideDataLayoutSource s;
        s.trackingMode = 1;
        s.motionMeasure = true;
        s.eventTargets = {0, 2, 4};
        s.globalCombinations = 1;
        // The layout must be built before the header and the buffer size are asked for, as both
        // depend on the fields chosen here.
        BuildSideDataLayout(values, s);
        AviWriter w;
        AviEncoderParams params;
        params.layout = AviInputLayout::Bgr24;
        params.width = kW;
        params.height = kH;
        params.frameRate = 25.0f;
        if (!w.Open(p, params, blob, values.BuildHeader(), static_cast<size_t>(values.GetBufferSize()))) return std::string();
        // Every frame has the same grey picture; only the data attached to it changes, which is
        // what the exports read.
        const std::vector<uint8_t> picture(static_cast<size_t>(kW) * kH * 3, 100);
        std::vector<uint8_t> data(static_cast<size_t>(values.GetBufferSize()));
        for (int n = 0; n < kFrames; ++n) {
            // Time starts at 0 and numbering at 1, so n = 25 is stamped 1.0 s and has frame number
            // 26.
            values.SetTimestamp(n / 25.0);
            values.SetFrameNumber(n + 1);
            // The object runs from column 0 to 319 and starts again, staying inside the picture.
            values.SetObjectCoords({static_cast<float>(n % kW), 120.0f}, 0);
            values.SetMotionMeasure(static_cast<uint16_t>(n));
            values.SetZoneEventEntry({static_cast<uint8_t>(n % 2), 3.5f, 0.0f}, 0);
            values.SetSpeedEventEntry({1, 12.25f, 40.0f}, 0);
            values.SetAngleEventEntry({0, 45.0f, 40.0f}, 0);
            // Copies the values set above into the frame's buffer, so it has to follow all the
            // setters and precede WriteFrame.
            values.StoreFrame(data);
            if (!w.WriteFrame(picture, data)) return std::string();
        }
        return w.Close() ? p : std::string();
    }();
    return path;
}

void BM_ReadAllFrameData(benchmark::State& state)
{
    if (Recording().empty()) {
        state.SkipWithError("recording not written");
        return;
    }
    for (auto _ : state) {
        std::string error;
        // Opening the recording is inside the loop and counts towards each pass, as it does in the
        // export benchmark, so the two times can be compared.
        auto r = ExtractRecording::Open(Recording(), error);
        for (int64_t n = 0; n < r->FrameCount(); ++n) benchmark::DoNotOptimize(r->LoadFrame(n));
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ReadAllFrameData)->Unit(benchmark::kMillisecond);

void BM_ExportAllThreeFiles(benchmark::State& state)
{
    if (Recording().empty()) {
        state.SkipWithError("recording not written");
        return;
    }
    const std::string csv = TempPath("Dat.csv"), dvt = TempPath("Dat.dvt"), set = TempPath("Set.txt");
    for (auto _ : state) {
        std::string error;
        auto r = ExtractRecording::Open(Recording(), error);
        const ExtractSource source = SourceOfRecording(*r);
        SettingsTextExporter exporter;
        exporter.SetVersion(r->Version());
        // SkipWithError does not leave the loop body: the rest of this pass still runs, and the
        // loop ends at its next check.
        if (!WriteSettingsTextFile(set, exporter, r->Settings(), 0)) state.SkipWithError("settings not written");
        std::vector<ExtractDataItem> items;
        // Takes every item on offer for this recording, so the data file is written with its full
        // set of columns.
        for (const ExtractListEntry& e : AvailableItems(0, source.trackingMode, &r->SideData(), r->Settings()))
            items.push_back(e.item);
        auto data = ExtractExport::ForData(*r, std::make_unique<CsvRowWriter>(items, source.units, r->Version(),
                                                                              r->Settings(), true));
        // Run is called only if Begin succeeded, and a row count other than 15,000 is treated as a
        // failure.
        if (!data->Begin(csv) || data->Run({}).rows != kFrames) state.SkipWithError("data file not written");
        auto lines = ExtractExport::ForDvt(*r, std::make_unique<DvtRowWriter>(1, source.coordScale, r->Settings()));
        if (!lines->Begin(dvt) || lines->Run({}).rows != kFrames) state.SkipWithError("DVT file not written");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    // Only the three exported files go; the recording stays for other benchmarks.
    for (const std::string& p : {csv, dvt, set}) std::filesystem::remove(p);
}
BENCHMARK(BM_ExportAllThreeFiles)->Unit(benchmark::kMillisecond);

// Removes the recording when the program ends.
struct Cleanup {
    // Builds the name again instead of calling Recording(), which would write the whole file at
    // exit if no benchmark had needed it. Removing a file that does not exist is not an error.
    ~Cleanup() { std::filesystem::remove(TempPath("-rec.AVI")); }
} cleanup;

} // namespace
