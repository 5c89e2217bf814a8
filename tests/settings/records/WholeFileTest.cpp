// Whole settings files of the running program: the binary file's blocks in file order at the
// offsets their struct sizes give, and the round trip text -> engines -> binary -> engines -> text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "WholeFileWorld.h"
#include "events/KST_TrackEvent.h"
#include "events/KST_ZoneSeq.h"
#include "events/SourceEventSet.h"
#include "settings/SettingsFileOrder.h"
#include "support/TempFolder.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace kst {
namespace {

using test::EngineWorld;
using test::TempFolder;

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Both files line for line; the first difference is reported with its line number.
void ExpectSameText(const std::string& want, const std::string& got)
{
    const std::vector<std::string> a = Lines(want), b = Lines(got);
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ASSERT_EQ(a[i], b[i]) << "line " << i + 1;
    }
    EXPECT_EQ(a.size(), b.size());
}

struct Block {
    uint16_t id;
    size_t structSize;
};

// The blocks of a whole binary file of one tracking file source without arena, events or
// combinations, with the struct sizes of their layouts (variable structs at 3 LEDs, 12 markers).
std::vector<Block> ExpectedBlocks(bool emptyArena)
{
    std::vector<Block> b = {
        {10000, 20}, {10095, 4},  {10037, 8},   {10039, 8},  {10003, 8},  {10094, 8},  {10085, 40},
        {10004, 24},
        {10008, 8},  {10009, 28}, {10041, 12},  {10010, 16}, {10011, 32}, {10012, 56}, {10087, 8},  {10072, 40},
        {10034, 8},  {10073, 20}, {10016, 56},  {10032, 11}, {10092, 16}, {10018, 212}, {10043, 20}, {10065, 92},
        {10093, 104}, {10033, 20}, {10102, 48}, {10020, 11}, {10021, 20},
    };
    if (emptyArena) b.push_back({10022, 80});
    // The armed-events flag after the sources' blocks and the program-wide ones.
    b.push_back({10075, 1});
    b.push_back({10091, 8});
    return b;
}

std::string WriteBinary(EngineWorld& world, const std::string& path)
{
    SettingsLoader& l = *world.loader;
    EXPECT_TRUE(WriteWholeBinaryFile(path, BinaryFileOrder(l.Layout()), l.BinaryWriter(), l.ChunkIndex()));
    return path;
}

std::string WriteText(EngineWorld& world, const std::string& path)
{
    EXPECT_TRUE(WriteWholeTextFile(path, TextFileOrder(world.loader->Layout()), world.loader->TextWriter()));
    return path;
}

// Applies a whole binary file the way a load does: sources emptied, every block applied, operands
// relinked.
void ApplyBinary(EngineWorld& world, const std::string& path)
{
    SettingsLoader& l = *world.loader;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    ASSERT_TRUE(file);
    SettingsBinaryReader& reader = l.BinaryReader();
    reader.Reset();
    int mode = 0;
    const int n = reader.ReadCommonBlock(file.get(), mode);
    ASSERT_GT(n, 0);
    l.ResetSourceSettings(n, false);
    l.Families().BeginLoad();
    EXPECT_TRUE(reader.ReadAll(file.get()));
    l.Families().EndLoad();
}

TEST(WholeFile, BinaryBlocksFollowInFileOrderAtTheirStructOffsets)
{
    for (bool emptyArena : {false, true}) {
        TempFolder folder("kst_whole");
        EngineWorld world;
        if (!emptyArena) world.Engine(0).DeleteArena();
        const std::vector<uint8_t> bytes = Bytes(WriteBinary(world, folder / "one.vqst"));
        const std::vector<Block> blocks = ExpectedBlocks(emptyArena);
        size_t at = 29;
        ASSERT_GE(bytes.size(), at);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Quessan Application Settings");
        for (const Block& b : blocks) {
            ASSERT_LE(at + 6, bytes.size()) << "block " << b.id << " missing";
            EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4),
                      "KST_")
                << b.id;
            const int id = bytes[at + 4] | (bytes[at + 5] << 8);
            ASSERT_EQ(id, b.id) << "at offset " << at;
            at += 6 + b.structSize;
        }
        EXPECT_EQ(at, bytes.size());
        // The armed-events block (6 + 1 bytes) comes on top of the 1175 bytes without it.
        EXPECT_EQ(bytes.size(), emptyArena ? 1182u + 86u : 1182u);
    }
}

StoredTrackingEvent ZoneEvent(int id, int zone)
{
    StoredTrackingEvent e;
    e.id = id;
    e.name = "InZone" + std::to_string(id);
    e.rgb[0] = 200;
    e.rgb[1] = 10;
    e.rgb[2] = 30;
    e.target = kTargetZone;
    e.zone = zone;
    e.timeFrames = 5;
    e.condition = 1;
    e.outputLine = 2;
    e.signalType = 1;
    e.pulseDuration = 0.5;
    return e;
}

// Source 0: an arena with two shapes, a static zone with a circle, a dynamic zone with a five-point
// polygon, a sequence of both zones, two events and a combination of them; source 1: one event; a
// global combination of an event of each source.
void BuildConfiguration(EngineWorld& world)
{
    // Every load switches the tracking-data file on: a file written by the program has it on.
    for (int s = 0; s < SourceCount; ++s) world.Engine(s).SetOutputDvt(true);
    KST_Arena& a = *world.Arena(0);
    a.name = "OpenField";
    a.AddShape(std::make_unique<KST_RectangleShape>(0, 320.0f, 240.0f, 300.0f, 200.0f, 0.0f, 3));
    a.AddShape(std::make_unique<KST_EllipseShape>(0, 320.0f, 240.0f, 100.0f, 50.0f, 0.3f, 0));
    auto zs = std::make_unique<KST_BasicZOI>(0);
    zs->id = 0;
    zs->name = "LeftCorner";
    zs->shortName = "ZS1.1";
    zs->timeThreshold = 12;
    zs->AddShape(std::make_unique<KST_CircleShape>(0, 100.0f, 120.0f, 40.0f, 40.0f, 0.0f, 3));
    a.AddZone(std::move(zs));
    auto zd = std::make_unique<KST_DynamicZOI>(0);
    zd->id = 1;
    zd->name = "head";
    zd->shortName = "ZD1.2";
    zd->ledIndex = 1;
    world.Engine(0).SetLEDActive(1, true); // a load switches on what a dynamic zone follows
    auto poly = std::make_unique<KST_FreehandShape>(0, 0.0f, 3);
    for (auto [x, y] : std::vector<std::pair<float, float>>{{200, 200}, {260, 190}, {300, 240}, {250, 300}, {190, 260}})
        poly->AddPoint(x, y);
    ASSERT_TRUE(poly->BuildOutline());
    zd->AddShape(std::move(poly));
    a.AddZone(std::move(zd));
    a.ComputeBounds(640, 480);
    world.Events(0).UpdateEventsZoneCount(2);

    SourceEventSet& ev = world.Events(0);
    const int q = ev.AddZoneSequence();
    KST_ZoneSeq& seq = *ev.GetSequence(q);
    seq.id = 0;
    seq.name = "ThereAndBack";
    seq.steps = {0, 1, 0};

    SettingsRecordFamilies& f = world.loader->Families();
    ASSERT_EQ(f.Events().AddEvent(0, ZoneEvent(0, 0), EventRecords::ApplyRules{}), 0);
    ASSERT_EQ(f.Events().AddEvent(0, ZoneEvent(1, 1), EventRecords::ApplyRules{}), 1);
    StoredTrackingEvent fast;
    fast.id = 0;
    fast.name = "Fast";
    fast.target = kTargetSpeed;
    fast.threshold = 35.0;
    ASSERT_EQ(f.Events().AddEvent(1, fast, EventRecords::ApplyRules{}), 0);

    StoredCombination both;
    both.id = 0;
    both.name = "Both";
    both.operation = kCombAnd;
    both.ref1 = {0, 0, kKindTrackingEvent};
    both.ref2 = {1, 0, kKindTrackingEvent};
    ASSERT_EQ(f.Combinations().AddCombination(0, both, CombinationInputRecords::Names::FromStoredId,
                                              CombinationInputRecords::MissingOutputs::KeepNumber),
              0);
    StoredCombination across = both;
    across.name = "Across";
    across.operation = kCombOr;
    across.ref1 = {0, 0, kKindSourceComb};
    across.ref2 = {0, 1, kKindTrackingEvent};
    ASSERT_EQ(f.Combinations().AddCombination(-1, across, CombinationInputRecords::Names::KeepCreated,
                                              CombinationInputRecords::MissingOutputs::KeepNumber),
              0);
    f.EndLoad();
}

TEST(WholeFile, TextThroughTheEnginesAndBinaryBackToTextIsIdentical)
{
    TempFolder folder("kst_whole");
    EngineWorld world(2);
    BuildConfiguration(world);
    const std::string first = WriteText(world, folder / "first.vqst");

    ASSERT_TRUE(world.loader->LoadTextSettings(first, false));
    ASSERT_NE(world.Arena(0), nullptr);
    EXPECT_EQ(world.Arena(0)->ZoneCount(), 2);
    const std::string binary = WriteBinary(world, folder / "middle.bin");
    ApplyBinary(world, binary);
    const std::string second = WriteText(world, folder / "second.vqst");
    ExpectSameText(first, second);
    // The binary form reproduces itself too.
    EXPECT_EQ(Bytes(binary), Bytes(WriteBinary(world, folder / "again.bin")));

    // The loaded combinations reach the loaded items.
    SourceEventSet& ev = world.Events(0);
    ASSERT_EQ(ev.Combinations().size(), 1u);
    EXPECT_EQ(ev.Combinations()[0]->operand1, ev.GetEvent(0));
    EXPECT_EQ(ev.Combinations()[0]->operand2, ev.GetEvent(1));
    ASSERT_EQ(world.global.Combinations().size(), 1u);
    EXPECT_EQ(world.global.Combinations()[0]->operand1, ev.GetCombination(0));
    EXPECT_EQ(world.global.Combinations()[0]->operand2, world.Events(1).GetEvent(0));
}

} // namespace
} // namespace kst
