/*
 * Checks how the settings of twelve markers are saved and loaded as text blocks, binary chunks and
 * record sets. One host object registers the same marker records with the readers and writers of
 * all three forms, and the tests compare what ends up in its source engine. Round trips go through
 * a second, fresh host, while hand-built input covers lists longer or shorter than twelve,
 * inactive sources and older layouts. Order matters across blocks: common sizes from an older
 * general block come first, and sizes given for single markers replace them.
 */
#include "settings/records/MarkerRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"

namespace kst {
namespace {

using test::FakeRecordsHost;
using test::FakeSettingsEnvironment;
using test::FilePtr;
using test::TempFolder;

// Text blocks and record sets share these numbers, while the binary form has its own in the list
// below, in matching order. There is no fixed offset between them: 1018 pairs with 10018, but 1088
// with 10092.
constexpr int kMarkerIds[] = {1088, 1018, 1043, 1065, 1089};
constexpr uint16_t kMarkerBlocks[] = {10092, 10018, 10043, 10065, 10093};

// Distinct values in every marker field; a hue of 400 stays as it is (no reader clamps it).
void Fill(SourceEngine& e) {
    e.SetMarkerAutoColors(true);
    e.SetMarkerDetailFilter(7);
    for (int i = 0; i < MarkerRecords::kMarkers; ++i) {
        // The largest index is 11, so this reaches 110 and the additions below stay within a byte.
        const auto b = static_cast<uint8_t>(10 * i);
        // Markers 0, 3, 6 and 9 are active, which gives the tests a neighbouring pair, 9 and 10,
        // with different states.
        e.SetMarkerActive(i, i % 3 == 0);
        e.SetMarkerTargetColor(i, b, static_cast<uint8_t>(b + 1), static_cast<uint8_t>(b + 2));
        e.SetMarkerThreshold(i, static_cast<uint8_t>(200 + i));
        // The outer two numbers differ between the four color lists, so lists stored in a swapped
        // order would be noticed even though the middle value is the same.
        e.SetMarkerTrackColor(i, 1, b, 3);
        e.SetMarkerCGColor(i, 4, b, 6);
        e.SetMarkerContourColor(i, 7, b, 9);
        e.SetMarkerFillColor(i, 10, b, 12);
        e.SetMarkerSensitivity(i, static_cast<uint8_t>(30 + i));
        // Hue is the one value here that needs 16 bits. The 400 for marker 4 would not survive
        // being squeezed into a byte or limited to 360.
        e.SetMarkerHue(i, static_cast<uint16_t>(i == 4 ? 400 : 20 * i));
        e.SetMarkerHTolerance(i, static_cast<uint8_t>(5 + i));
        e.SetMarkerSaturation(i, static_cast<uint8_t>(40 + i));
        e.SetMarkerSTolerance(i, static_cast<uint8_t>(6 + i));
        e.SetMarkerValue(i, static_cast<uint8_t>(50 + i));
        e.SetMarkerVTolerance(i, static_cast<uint8_t>(7 + i));
        e.SetMarkerMinSize(i, 3 + i);
        e.SetMarkerMaxSize(i, 500 + 10 * i);
    }
}

// Declaration order counts: the records object is built from the host, the readers from the
// environment, and the binary reader and writer from their indexes, so those must stay above their
// users. The engine is a reference into the host, which makes changes through either one visible
// to the other.
struct MarkerHost {
    FakeSettingsEnvironment env;
    FakeRecordsHost host{1};
    MarkerRecords records{host};
    SettingsTextReader textReader{env};
    SettingsTextWriter textWriter;
    SettingsChunkIndex writeIndex, readIndex;
    SettingsBinaryReader binaryReader{env, readIndex};
    SettingsBinaryWriter binaryWriter{writeIndex};
    SettingsRecordWriter recordWriter;
    SettingsRecordReader recordReader;
    SourceEngine& engine = host.AddEngine(0, 160, 120);
    TempFolder folder;

    MarkerHost() {
        records.Register(textReader, textWriter);
        records.Register(binaryReader, binaryWriter);
        records.Register(recordWriter);
        recordReader.Reset();
    }

    std::string WriteText() {
        const std::string path = folder.File("m.txt");
        FilePtr f(std::fopen(path.c_str(), "w"));
        for (int n : kMarkerIds) EXPECT_TRUE(textWriter.WriteBlock(f.get(), n, 0));
        // Closing the file first flushes it, so the bytes read back are complete.
        f.reset();
        return test::ReadFileBytes(path);
    }
    void ReadText(const std::string& text) {
        FilePtr f = test::MemoryStream(text);
        textReader.ReadAll(f.get());
    }
    std::string WriteBinary() {
        const std::string path = folder.File("m.vqst");
        FilePtr f(std::fopen(path.c_str(), "wb"));
        // The header has to come first, because ReadBinary skips that many bytes before it hands
        // the stream to the reader.
        settings_binary::WriteFileHeader(f.get());
        for (uint16_t id : kMarkerBlocks) EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), id, 0));
        f.reset();
        return test::ReadFileBytes(path);
    }
    bool ReadBinary(const std::string& bytes) {
        FilePtr f = test::MemoryStream(bytes);
        // The input must begin with a file header, even when it was put together by hand, since
        // the reader starts directly behind it.
        std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
        return binaryReader.ReadAll(f.get());
    }
    std::string WriteRecords() {
        SettingsMemFile file;
        for (int id : kMarkerIds) EXPECT_TRUE(recordWriter.WriteRecord(file, id, 0));
        return std::string(file.Bytes().begin(), file.Bytes().end());
    }
    // The general record goes first because its older forms carry one size for all markers. The
    // sizes of single markers go last, so they win where a set holds both.
    void ApplyRecords(const SettingsRecordSet& set) {
        records.ApplyMarkerGeneralRecord(recordReader, 0, set);
        records.ApplyMarkerSingleRecord(recordReader, 0, set);
        records.ApplyMarkerSensitivities(recordReader, 0, set);
        records.ApplyMarkerHSVRecord(recordReader, 0, set);
        records.ApplyMarkerSizes(recordReader, 0, set);
    }
    void ReadRecords(const std::string& bytes) {
        SettingsMemFile file(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        SettingsRecordSet set;
        set.ReadAll(file);
        ApplyRecords(set);
    }
};

// Takes the vector by value and moves each record on, so ownership passes to the set and the
// caller keeps nothing.
SettingsRecordSet SetOf(std::vector<std::unique_ptr<SettingsRecord>> records) {
    SettingsRecordSet set;
    for (auto& r : records) set.AddRecord(std::move(r));
    return set;
}

std::unique_ptr<SettingsRecord> Fixed(int id, std::initializer_list<int32_t> words, int flagAt = -1, uint8_t flag = 0) {
    auto r = SettingsRecord::MakeFixed(id);
    ByteWriter w;
    for (int32_t v : words) w.I32(v);
    std::vector<uint8_t> p = w.Take();
    // The payload is brought to the length the record type prescribes, with zeros behind the given
    // words. The flag byte is written after that, so it may overwrite part of a word, and flagAt
    // must lie within that length.
    p.resize(r->Payload().size(), 0);
    if (flagAt >= 0) p[static_cast<size_t>(flagAt)] = flag;
    r->Payload() = p;
    return r;
}

TEST(MarkerRecords, EveryFormRoundTripsThroughAFreshEngine) {
    struct Form {
        const char* name;
        std::function<std::string(MarkerHost&)> write;
        std::function<void(MarkerHost&, const std::string&)> read;
    };
    const Form forms[] = {
        {"text", [](MarkerHost& h) { return h.WriteText(); }, [](MarkerHost& h, const std::string& s) { h.ReadText(s); }},
        {"binary", [](MarkerHost& h) { return h.WriteBinary(); },
         [](MarkerHost& h, const std::string& s) { EXPECT_TRUE(h.ReadBinary(s)); }},
        {"record set", [](MarkerHost& h) { return h.WriteRecords(); }, [](MarkerHost& h, const std::string& s) { h.ReadRecords(s); }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        MarkerHost first;
        Fill(first.engine);
        const std::string written = form.write(first);
        MarkerHost second;
        form.read(second, written);
        // Writing the loaded settings again must give identical bytes, which covers every value
        // the form stores. A value the writer left out would be missing from both results, so the
        // checks below look at the engine itself.
        EXPECT_EQ(written, form.write(second));
        EXPECT_EQ(400, second.engine.GetMarkerHue(4));
        // These follow from Fill: 40 + 5 is the saturation of marker 5, and 500 + 10 * 11 the
        // maximum size of marker 11.
        EXPECT_EQ(45, second.engine.GetMarkerSaturation(5));
        EXPECT_EQ(610, second.engine.GetMarkerMaxSize(11));
        EXPECT_TRUE(second.engine.IsMarkerActive(9));
        EXPECT_FALSE(second.engine.IsMarkerActive(10));
        EXPECT_EQ(7, second.engine.GetMarkerDetailFilter());
    }
}

TEST(MarkerRecords, TextFileHasTheBlockLinesAndBinaryStructsTheirSizesAndKeys) {
    MarkerHost h;
    Fill(h.engine);
    const std::string text = h.WriteText();
    // A result of 0 means the file begins with this text, so the order of the first two blocks is
    // checked along with their lines.
    EXPECT_EQ(0u, text.find("KST_1088\t//Marker tracker - general settings\n12\t//Max num markers\n"
                            "1\t//Use auto colors Markers\n7\t//Detail filter level Markers\n"
                            "KST_1018\t//Marker tracker - single marker settings\n12\t//Max num markers\n"
                            "1\t//Marker 1 active\n"));
    // Labels count markers from one, so "Marker 5" is index 4, with the hue of 400 and a tolerance
    // of 5 + 4 = 9. In the same way "Marker 12" is index 11, with sizes 14 and 610.
    EXPECT_NE(std::string::npos, text.find("400\t//Marker 5 H threshold\n9\t//Marker 5 DH threshold\n"));
    EXPECT_NE(std::string::npos, text.find("14\t//Marker 12 min size\n610\t//Marker 12 max size\n"));

    ASSERT_TRUE(h.ReadBinary(h.WriteBinary()));
    // The source and the count take 8 bytes of a marker list. One byte for each of twelve markers
    // makes 20 for 10043, and two 32-bit sizes each make 104 for 10093; the 212 of 10018 leaves 17
    // bytes a marker.
    const std::pair<uint16_t, int64_t> sizes[] = {{10092, 16}, {10018, 212}, {10043, 20}, {10065, 92}, {10093, 104}};
    for (auto [id, size] : sizes) {
        const ChunkIndexEntry* e = h.readIndex.Find(id, 0, -1, -1);
        ASSERT_NE(nullptr, e) << id;
        EXPECT_EQ(size, e->size) << id;
    }
}

// A text list of n lines as written: the first twelve markers apply and the next block stays in step.
TEST(MarkerRecords, TextMarkerListsReadTheirWrittenCount) {
    struct Case {
        int count;
        int applied;
    };
    for (const Case c : {Case{14, 12}, Case{2, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.count);
        MarkerHost h;
        std::string text = "KST_1018\t//x\n" + std::to_string(c.count) + "\n";
        // The block is stored list by list, not marker by marker: all active flags, then all
        // target colors, all thresholds and four more color lists. A reader must therefore pass
        // over the surplus entries in each list, not once at the end.
        for (int i = 0; i < c.count; ++i) text += "1\n";                  // active
        for (int i = 0; i < c.count; ++i) text += std::to_string(i) + "\t2\t3\n"; // target
        // 300 is held at 255; cutting it to its low byte would give 44.
        for (int i = 0; i < c.count; ++i) text += "300\n"; // threshold beyond a byte: 255
        for (int list = 0; list < 4; ++list)
            for (int i = 0; i < c.count; ++i) text += "5\t5\t5\n";
        // This short block shows whether the reader is still in step. If entries 13 and 14 of a
        // list had been left unread, its header would not be met where a block should start, and
        // the 77 would be missing.
        text += "KST_1043\t//y\n1\n77\n";
        const int untouched = h.engine.GetMarkerThreshold(11);
        h.ReadText(text);
        for (int i = 0; i < MarkerRecords::kMarkers; ++i) {
            EXPECT_EQ(i < c.applied, h.engine.IsMarkerActive(i)) << i;
            EXPECT_EQ(i < c.applied ? 255 : untouched, h.engine.GetMarkerThreshold(i)) << i;
        }
        EXPECT_EQ(77, h.engine.GetMarkerSensitivity(0));
        // The count comes from the last block read, which lists one marker, and not from the
        // longer or shorter list before it.
        EXPECT_EQ(1, h.textReader.GetMarkerCount());
    }
}

// The triangulation hears of the markers from a text file only in a marker mode, from the other
// forms always.
TEST(MarkerRecords, MarkerListsTellTheTriangulationWhichMarkersAreTracked) {
    using Mapping = FakeRecordsHost::PointMapping;
    struct Case {
        const char* name;
        int mode;
        bool binary;
        std::vector<Mapping> want;
    };
    const Case cases[] = {
        {"text, LED mode", 2, false, {}},
        {"text, extended marker mode", 4, false, {{0, 0, true}, {0, 1, false}}},
        {"binary, LED mode", 2, true, {{0, 0, true}, {0, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerHost h;
        h.host.globalTrackingMode = c.mode;
        if (c.binary) {
            MarkerHost source;
            source.engine.SetMarkerActive(0, true);
            source.engine.SetMarkerActive(1, false);
            ASSERT_TRUE(h.ReadBinary(source.WriteBinary()));
            // The binary form writes all twelve markers, so twelve calls arrive; only the first
            // two are kept to compare with the two-marker text. A mapping here holds the source,
            // the marker and whether it is active.
            ASSERT_EQ(12u, h.host.pointMappings.size());
            h.host.pointMappings.resize(2);
        } else {
            std::string lines = "KST_1018\t//x\n2\n1\n0\n";
            // Six lists follow the active flags: target colors, thresholds and four color lists,
            // with two lines each. The threshold lines carry three numbers as well, which does no
            // harm because one value is taken from the line.
            for (int list = 0; list < 6; ++list) lines += "1\t1\t1\n1\t1\t1\n";
            h.ReadText(lines);
        }
        EXPECT_EQ(c.want, h.host.pointMappings);
    }
}

TEST(MarkerRecords, TextBlocksOfOtherSourcesOrInCheckOnlyModeApplyNothingAndStayInStep) {
    struct Case {
        const char* name;
        int currentSource;
        bool checkOnly;
    };
    for (const Case c : {Case{"inactive source", 1, false}, Case{"check only", 0, true}}) {
        SCOPED_TRACE(c.name);
        MarkerHost h;
        h.textReader.SetCurrentSource(c.currentSource);
        h.textReader.SetCheckOnly(c.checkOnly);
        // Three blocks in a row, so an error in skipping the first would carry over into the next.
        // Their counts of 3 and 1 must not be taken over either: the reader reports 12 afterwards.
        h.ReadText("KST_1088\t//g\n3\n1\n9\nKST_1074\t//g\n3\n1\n9\n20\n30\nKST_1089\t//s\n1\n8\n9\n");
        EXPECT_FALSE(h.engine.GetMarkerAutoColors());
        EXPECT_EQ(0, h.engine.GetMarkerDetailFilter());
        EXPECT_NE(20, h.engine.GetMarkerMinSize(3));
        EXPECT_NE(8, h.engine.GetMarkerMinSize(0));
        EXPECT_EQ(12, h.textReader.GetMarkerCount());
        // Back to an applying reader: the same lines apply.
        h.textReader.SetCurrentSource(0);
        h.textReader.SetCheckOnly(false);
        // Repeating the lines with the reader set to apply shows that the checks above passed
        // because of the source or the check-only switch, not because the text was unreadable.
        h.ReadText("KST_1074\t//g\n3\n1\n9\n20\n30\nKST_1089\t//s\n1\n8\n9\n");
        EXPECT_TRUE(h.engine.GetMarkerAutoColors());
        EXPECT_EQ(9, h.engine.GetMarkerDetailFilter());
        EXPECT_EQ(8, h.engine.GetMarkerMinSize(0)); // 1089 after 1074: its own size for marker 0
        EXPECT_EQ(9, h.engine.GetMarkerMaxSize(0));
        // Block 1074 names a count of 3, yet index 3 and even index 11 receive its sizes, so the
        // common sizes go to all twelve markers.
        EXPECT_EQ(20, h.engine.GetMarkerMinSize(3)); // the common sizes of 1074 for the others
        EXPECT_EQ(30, h.engine.GetMarkerMaxSize(11));
        EXPECT_EQ(1, h.textReader.GetMarkerCount());
    }
}

TEST(MarkerRecords, RecordSetTakesTheOldestGeneralFormItHoldsExactlyOnce) {
    struct Case {
        const char* name;
        std::vector<int> ids;
        int detailFilter; // -1: nothing applied
        int minSize;      // common size of the older forms, -1: none
    };
    // Older forms are tried first, and a form counts only if the set holds exactly one record of
    // it. With 1017 present twice the search moves on to 1088; with 1088 itself doubled nothing is
    // left and the engine stays as it was.
    const Case cases[] = {
        {"1066 before 1088", {1088, 1066}, 66, 16},
        {"1017 twice: next version", {1017, 1017, 1088}, 88, -1},
        {"1017 detail filter is a flag", {1017, 1074}, 1, 17},
        {"1074 with both sizes", {1074, 1088}, 74, 24},
        {"1088 twice: nothing", {1088, 1088}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerHost h;
        std::vector<std::unique_ptr<SettingsRecord>> recs;
        for (int id : c.ids) {
            // The numbers tell the forms apart, so the detail filter and size found later show
            // which record was used. For 1017 the flag lands on byte 5, inside the second word,
            // and leaves the third word with its 17 intact.
            if (id == 1017) recs.push_back(Fixed(1017, {5, 17, 17}, 5, 3)); // detail byte 3 reads as 1
            if (id == 1066) recs.push_back(Fixed(1066, {6, 1, 66, 16}));
            if (id == 1074) recs.push_back(Fixed(1074, {4, 1, 74, 24, 240}));
            if (id == 1088) recs.push_back(Fixed(1088, {8, 1, 88}));
        }
        // A size of -1 marks the marker as untouched, so the check can tell a form without a
        // common size from one that sets it.
        h.engine.SetMarkerMinSize(0, -1);
        h.ApplyRecords(SetOf(std::move(recs)));
        EXPECT_EQ(c.detailFilter < 0 ? 0 : c.detailFilter, h.engine.GetMarkerDetailFilter());
        EXPECT_EQ(c.minSize, h.engine.GetMarkerMinSize(0));
        if (c.minSize == 24) {
            // Marker 7 lies beyond the count of 4 in the 1074 record and still gets the common
            // maximum size.
            EXPECT_EQ(240, h.engine.GetMarkerMaxSize(7));
        }
    }
}

TEST(MarkerRecords, BinaryCountsBeyondTwelveAndInactiveSourcesAreReadWhole) {
    MarkerHost h;
    // 10093 of 14 markers for source 0, then 10043 for the inactive source 3, then 10043 of 2.
    ByteWriter w;
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(settings_binary::kHeaderText), settings_binary::kHeaderSize));
    auto header = [&](uint16_t id) {
        // The key is the four characters without a terminating zero, followed by the 16-bit id;
        // the source and the count come after it.
        w.Bytes(std::span(reinterpret_cast<const uint8_t*>("KST_"), 4));
        w.U16(id);
    };
    header(10093);
    w.I32(0);
    w.I32(14);
    for (int i = 0; i < 14; ++i) w.I32(100 + i);
    for (int i = 0; i < 14; ++i) w.I32(200 + i);
    // The block for inactive source 3 has its 12 bytes of values skipped. If they were not, the
    // next key would be looked for in the wrong place and the values 44 and 45 would not arrive.
    header(10043);
    w.I32(3);
    w.I32(12);
    w.Zeros(12);
    header(10043);
    w.I32(0);
    w.I32(2);
    w.U8(44);
    w.U8(45);
    const std::vector<uint8_t>& b = w.bytes();
    ASSERT_TRUE(h.ReadBinary(std::string(b.begin(), b.end())));
    EXPECT_EQ(100, h.engine.GetMarkerMinSize(0));
    // Marker 11 gets 200 + 11 = 211. Starting the maximums after twelve entries instead of 14
    // would give 209.
    EXPECT_EQ(211, h.engine.GetMarkerMaxSize(11)); // the maximum sizes start after all 14 minimums
    EXPECT_EQ(44, h.engine.GetMarkerSensitivity(0));
    EXPECT_EQ(45, h.engine.GetMarkerSensitivity(1));
    EXPECT_NE(nullptr, h.readIndex.Find(10043, 3, -1, -1)); // indexed, not applied
    // Blocks apply in one order whatever their places: the sizes after the sensitivities, so the
    // twelve markers the sizes gave are the count that follows.
    EXPECT_EQ(12, h.binaryReader.GetMarkerCount());
}

} // namespace
} // namespace kst
