#include "SettingsFuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../SettingsStandIns.h"
#include "foundation/SettingsLineReaders.h"
#include "settings/DynValueBuffer.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"

namespace kst::fuzz {

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// A read stream over the input, without touching the disk.
test::FilePtr Stream(const uint8_t* data, size_t size) {
    static const uint8_t empty = 0;
    std::FILE* f = fmemopen(const_cast<uint8_t*>(size > 0 ? data : &empty), size > 0 ? size : 1, "rb");
    if (f != nullptr && size == 0) std::fgetc(f); // an empty input is a stream at its end
    return test::FilePtr(f);
}

// Reads a count and then that many lines, as list blocks do; the loop ends at the end of the file.
class CountedLinesReader : public TextBlockReader {
public:
    void Read(SettingsTextReader& reader, std::FILE* file, int) override {
        int n = ReadInt(file);
        if (n < 0) n = 0;
        if (n > 100000) n = 100000;
        std::string s;
        for (int i = 0; i < n && ReadSettingsLine(file, s); ++i) {
        }
        if (reader.ShouldApply(SettingsScope::PerSource)) reader.SetEventCount(n);
    }
};

class TouchingBinaryReader : public BinaryBlockReader {
public:
    void Apply(SettingsBinaryReader& reader, const BinaryBlock& block) override {
        if (BinaryBlockScope(*block.info) != SettingsScope::Global && block.source != -1)
            Require(block.source >= 0 && block.source < reader.Environment().GetActiveSourceCount());
        volatile uint32_t sum = 0;
        for (uint8_t b : block.data) sum = sum + b;
    }
};

} // namespace

void FuzzTextSettings(const uint8_t* data, size_t size) {
    test::FakeSettingsEnvironment env;
    env.activeSources = 2;
    SettingsTextReader reader(env);
    auto counted = std::make_shared<CountedLinesReader>();
    for (int number : {1004, 1008, 1016, 1022, 1083}) reader.RegisterBlockReader(number, counted);
    {
        auto f = Stream(data, size);
        CheckTextSettingsHeader(f.get());
    }
    {
        auto f = Stream(data, size);
        reader.Reset();
        int mode = 0;
        const int sources = reader.ReadCommonBlock(f.get(), mode);
        Require(sources >= 0 && sources <= env.activeSources);
        Require(mode >= 0 && mode <= 4);
        reader.ReadAll(f.get());
    }
    for (int check = 0; check < 4; ++check) {
        auto f = Stream(data, size);
        reader.Reset();
        reader.SetCheckOnly(true);
        const int r = check == 0   ? reader.CheckFrameSize(f.get())
                      : check == 1 ? reader.CheckCameraFrameSize(f.get())
                                   : reader.CheckTrackingSettings(f.get(), check == 2 ? 1 : 2);
        Require(r >= 0 && r <= 2);
    }
}

void FuzzBinarySettings(const uint8_t* data, size_t size) {
    test::FakeSettingsEnvironment env;
    env.activeSources = 2;
    SettingsChunkIndex index;
    SettingsBinaryReader reader(env, index);
    auto touch = std::make_shared<TouchingBinaryReader>();
    for (const BinaryBlockInfo& b : AllBinaryBlocks()) reader.RegisterBlockReader(b.id, touch);
    {
        auto f = Stream(data, size);
        CheckBinarySettingsHeader(f.get());
        SettingsBinaryReader::ReadSourceCount(f.get());
        SettingsBinaryReader::ReadFrameRate(f.get());
    }
    {
        auto f = Stream(data, size);
        reader.Reset();
        int mode = 0;
        if (reader.ReadCommonBlock(f.get(), mode) >= 0) reader.ReadAll(f.get());
        for (const ChunkIndexEntry& e : index.Entries()) Require(e.position >= 0 && e.position + e.size <= static_cast<int64_t>(size));
    }
    for (int check = 0; check < 4; ++check) {
        auto f = Stream(data, size);
        reader.Reset();
        reader.SetCheckOnly(true);
        int mode = 0;
        reader.ReadCommonBlock(f.get(), mode);
        const int r = check == 0 ? reader.CheckFrameSize(f.get()) : reader.CheckTrackingSettings(f.get(), check);
        Require(r >= 0 && r <= 3);
    }
}

void FuzzRecordSet(const uint8_t* data, size_t size) {
    SettingsMemFile file(std::span<const uint8_t>(data, size));
    SettingsRecordSet set;
    set.ReadAll(file);
    // Every record read writes back to exactly the bytes it came from.
    SettingsMemFile again;
    for (const auto& r : set.InFileOrder()) r->Write(again);
    Require(again.Length() <= size);
    for (size_t i = 0; i < again.Length(); ++i) Require(again.Bytes()[i] == data[i]);
    for (int id = 999; id <= 1101; ++id)
        for (int i = 0; i < set.GetCount(id); ++i) Require(set.GetRecord(id, i) != nullptr && set.GetRecord(id, i)->Id() == id);
    if (!set.InFileOrder().empty()) {
        set.GetRecordAfter(set.InFileOrder().front().get(), 3);
        set.FindNth(1022, 0, 1076, 1077, 2);
    }
}

void FuzzSideData(const uint8_t* data, size_t size) {
    if (size == 0) return;
    // First byte: the header's length; then the header; the rest is one frame's data chunk.
    const size_t h = data[0] < size - 1 ? data[0] : size - 1;
    const std::span<const uint8_t> header(data + 1, h);
    const std::span<const uint8_t> frame(data + 1 + h, size - 1 - h);
    DynValueBuffer buffer;
    if (!buffer.DecodeDynHeader(header)) return;
    Require(buffer.GetBufferSize() == buffer.GetLayoutSize());
    // A header built from a decoded layout with its time stamp and frame number decodes to a
    // layout of the same size.
    if (buffer.GetCount(DynValueBuffer::kTimestamp) == 1 && buffer.GetCount(DynValueBuffer::kFrameNumber) == 1) {
        const std::vector<uint8_t> rebuilt = buffer.BuildHeader();
        DynValueBuffer again;
        Require(again.DecodeDynHeader(rebuilt));
        Require(again.GetBufferSize() == buffer.GetBufferSize());
    }
    const bool loaded = buffer.LoadFrame(frame);
    Require(loaded == (frame.size() == static_cast<size_t>(buffer.GetBufferSize())));
    buffer.GetTimestamp();
    buffer.GetFrameNumber();
    for (int i = -1; i < 20; ++i) {
        buffer.GetObjectCoords(i);
        buffer.GetZoneEventEntry(i);
        buffer.GetSpeedEventEntry(i);
        buffer.GetAngleEventEntry(i);
    }
}

} // namespace kst::fuzz
