#include "settings/SettingsFileOrder.h"

#include <gtest/gtest.h>

#include "SettingsStandIns.h"
#include "foundation/SettingsLineReaders.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsBytes.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"

namespace kst {
namespace {

// Source 0: a tracking source with a GuppyPro camera, one LED connection, an arena with a freehand
// shape, one zone with a circle, a sequence of two steps and one event. Source 1: the photometry
// source, a video file, with an empty arena and two fibres. One global combination, one input event.
class FakeLayout : public SettingsLayoutQuery {
public:
    int GetActiveSourceCount() const override { return 2; }
    // Records are given as text block numbers, and the binary order has to translate them: 1094
    // comes out as 10096 there. The 0 for source 1 means that no camera block is written.
    int GetCameraRecord(int s) const override { return s == 0 ? 1094 : 0; }
    bool IsTrackingSource(int s) const override { return s == 0; }
    bool IsPhotometrySource(int s) const override { return s == 1; }
    int GetLEDConnectionCount(int s) const override { return s == 0 ? 1 : 0; }
    int GetMarkerConnectionCount(int) const override { return 0; }
    bool HasArena(int) const override { return true; }
    int GetZoneCount(int s) const override { return s == 0 ? 1 : 0; }
    int GetShapeCount(int s, int) const override { return s == 0 ? 1 : 0; }
    // Zone -1 is the arena, so its shape is the freehand 1028, and the shape in zone 0 is the
    // circle 1025.
    int GetShapeRecord(int, int zone, int) const override { return zone == -1 ? 1028 : 1025; }
    int GetZoneRecord(int, int) const override { return 1077; }
    int GetFibreCount(int s) const override { return s == 1 ? 2 : 0; }
    int GetZoneSequenceCount(int s) const override { return s == 0 ? 1 : 0; }
    // The two steps give two 10090 blocks in the binary order, while the text order has just the
    // 1030 block of the sequence.
    int GetSequenceStepCount(int, int) const override { return 2; }
    int GetEventCount(int s) const override { return s == 0 ? 1 : 0; }
    int GetSourceCombinationCount(int) const override { return 0; }
    int GetGlobalCombinationCount() const override { return 1; }
    int GetInputEventCount() const override { return 1; }
    int Get3DConnectionCount() const override { return 0; }
    bool HasExternalDataSender() const override { return false; }
};

TEST(SettingsFileOrder, BinaryWholeFile) {
    // Key parts that are not given stay at their defaults. The shared blocks come first, then
    // source 0 completely, then source 1, and finally the blocks that belong to no source. The
    // frame size block 10039 is near the front here, but its text counterpart 1039 is near the
    // end.
    const std::vector<SettingsBlockRequest> expected = {
        {10000}, {10095}, {10037}, {10039}, {10003}, {10094}, {10085},
        {10004, 0}, {10096, 0}, {10008, 0}, {10009, 0}, {10041, 0}, {10010, 0}, {10011, 0}, {10012, 0}, {10087, 0},
        {10072, 0}, {10034, 0}, {10073, 0}, {10016, 0}, {10032, 0}, {10063, 0, 0}, {10092, 0}, {10018, 0}, {10043, 0},
        {10065, 0}, {10093, 0}, {10033, 0}, {10102, 0}, {10020, 0}, {10021, 0}, {10022, 0}, {10028, 0, -1, 0},
        {10077, 0, 0}, {10025, 0, 0, 0}, {10030, 0, 0}, {10090, 0, 0, 0}, {10090, 0, 0, 1}, {10083, 0, 0},
        {10004, 1}, {10008, 1}, {10009, 1}, {10022, 1}, {10098, 1, 0}, {10098, 1, 1}, {10099, 1},
        {10101, -1, 0}, {10071}, {10075}, {10086, -1, 0}, {10091},
    };
    EXPECT_EQ(BinaryFileOrder(FakeLayout()), expected);
}

TEST(SettingsFileOrder, TextWholeFile) {
    // A freehand shape takes two text blocks, 1028 and 1029, where the binary form has one.
    const std::vector<SettingsBlockRequest> expected = {
        {1000}, {1093}, {1003}, {1080}, {1085},
        {1004, 0}, {1094, 0}, {1008, 0}, {1009, 0}, {1041, 0}, {1010, 0}, {1011, 0}, {1012, 0}, {1087, 0},
        {1072, 0}, {1034, 0}, {1073, 0}, {1016, 0}, {1032, 0}, {1063, 0, 0}, {1088, 0}, {1018, 0}, {1043, 0},
        {1065, 0}, {1089, 0}, {1033, 0}, {1100, 0}, {1020, 0}, {1021, 0}, {1022, 0}, {1028, 0, -1, 0},
        {1029, 0, -1, 0}, {1077, 0, 0}, {1025, 0, 0, 0}, {1030, 0, 0}, {1083, 0, 0},
        // The photometry source: its arena and fibre windows as in the binary form, nothing of a tracker.
        {1004, 1}, {1008, 1}, {1009, 1}, {1022, 1}, {1096, 1, 0}, {1096, 1, 1},
        {1098, -1, 0}, {1037}, {1039}, {1071}, {1092}, {10091},
    };
    EXPECT_EQ(TextFileOrder(FakeLayout()), expected);
}

// Structs of the right size whose key fields hold the key they were asked for.
class KeyedStructWriter : public BinaryBlockWriter {
public:
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t a, int32_t b, int32_t c) override {
        const BinaryBlockInfo* info = FindBinaryBlock(id);
        // Fields not set below stay zero, counts included, so blocks with a variable tail are
        // written without one.
        std::vector<uint8_t> s(static_cast<size_t>(info->fixedSize), 0);
        auto put = [&](size_t at, int32_t v) {
            // Stores the low byte first. Going through uint32_t keeps the shift well defined for
            // negative values: 420 becomes a4 01 00 00 and -1 becomes four ff bytes.
            for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        };
        if (id == 10000) {
            put(0, 420);
            // Matches the two sources of FakeLayout and is the count that ReadCommonBlock returns
            // further down.
            put(4, 2);
            return s;
        }
        switch (info->key) {
        case BlockKey::A: put(static_cast<size_t>(info->sourceOffset), a); break;
        // Stores c and then continues with a and b in the next case. The key 0, 0, 1 of the second
        // sequence step puts the 1 at offset 8.
        case BlockKey::ABC: put(8, c); [[fallthrough]];
        case BlockKey::AB:
            put(0, a);
            put(4, b);
            break;
        // In these two cases a is not stored in the struct, and b sits at offset 0 or 4 depending
        // on the block.
        case BlockKey::MinusOneA: put(0, b); break;
        case BlockKey::MinusOneB: put(4, b); break;
        case BlockKey::None: break;
        }
        return s;
    }
};

// Writes the tag and one plain value, so the file contains lines that are not tags and the parsing
// loop has something to skip.
class TagOnlyWriter : public TextBlockWriter {
public:
    void Write(std::FILE* file, int number, int source) override {
        settings_text::WriteTagLine(file, number);
        settings_text::WriteInt(file, source, "//Source");
    }
};

TEST(SettingsFileOrder, WholeBinaryFileIsIndexedAsAScanFindsIt) {
    test::TempFolder tmp;
    const std::string path = tmp.File("whole.vqst");
    SettingsChunkIndex index;
    SettingsBinaryWriter writer(index);
    auto keyed = std::make_shared<KeyedStructWriter>();
    const auto order = BinaryFileOrder(FakeLayout());
    for (const auto& r : order) writer.RegisterBlockWriter(static_cast<uint16_t>(r.number), keyed);
    ASSERT_TRUE(WriteWholeBinaryFile(path, order, writer, index));
    EXPECT_EQ(index.Entries().size(), order.size());
    EXPECT_TRUE(index.DescribesFile(path));
    SettingsChunkIndex scanned;
    ASSERT_TRUE(BuildChunkIndex(path, scanned));
    ASSERT_EQ(scanned.Entries().size(), index.Entries().size());
    for (size_t i = 0; i < scanned.Entries().size(); ++i) {
        // The index filled while writing must equal one gained by parsing the file. A key field at
        // the wrong offset, or a struct of the wrong length, would show up here as a different key
        // or position.
        const auto& x = scanned.Entries()[i];
        const auto& y = index.Entries()[i];
        EXPECT_EQ(std::tie(x.id, x.a, x.b, x.c, x.position), std::tie(y.id, y.a, y.b, y.c, y.position)) << x.id;
    }
    EXPECT_NE(index.Find(10090, 0, 0, 1), nullptr);
    EXPECT_NE(index.Find(10086, -1, 0, -1), nullptr);
    test::FakeSettingsEnvironment env;
    // Has to agree with the source count in the file for the common block to be accepted as
    // fitting.
    env.activeSources = 2;
    SettingsChunkIndex readIndex;
    SettingsBinaryReader reader(env, readIndex);
    test::FilePtr f(std::fopen(path.c_str(), "rb"));
    int mode = 0;
    EXPECT_EQ(reader.ReadCommonBlock(f.get(), mode), 2);
    // No block readers are registered, so nothing is applied; the blocks are still walked to the
    // end and indexed, 10000 included.
    EXPECT_TRUE(reader.ReadAll(f.get()));
    EXPECT_EQ(readIndex.Entries().size(), order.size());
}

TEST(SettingsFileOrder, WholeTextFileDispatchesEveryBlockInOrder) {
    test::TempFolder tmp;
    const std::string path = tmp.File("whole.txt");
    SettingsTextWriter writer;
    auto tag = std::make_shared<TagOnlyWriter>();
    const auto order = TextFileOrder(FakeLayout());
    for (const auto& r : order) writer.RegisterBlockWriter(r.number, tag);
    ASSERT_TRUE(WriteWholeTextFile(path, order, writer));
    // The parent folder does not exist, so the file cannot be created and the writer has to report
    // that.
    ASSERT_FALSE(WriteWholeTextFile(tmp.File("no/such/folder.txt"), order, writer));
    test::FilePtr f(std::fopen(path.c_str(), "r"));
    std::vector<int> numbers;
    std::string line;
    while (ReadSettingsLine(f.get(), line))
        if (const int n = ParseBlockTag(line); n != 0) numbers.push_back(n);
    // Must hold before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(numbers.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(numbers[i], order[i].number);
}

} // namespace
} // namespace kst
