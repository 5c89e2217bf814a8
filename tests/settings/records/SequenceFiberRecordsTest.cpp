/*
 * Checks that zone sequences and fiber taus survive being written and read back in three forms:
 * text, binary blocks and a record set. Each test fills source 0 through the fixture, writes it
 * out, empties the sequences and taus of the same host and then loads them again, so whatever is
 * found afterwards must have come from the written data. The arena's zones are deliberately kept,
 * since fibers are matched against them. The tests also pin down how the forms differ in joining
 * sequences to the analysis and in handling indexes that do not exist.
 */
#include "settings/records/SequenceFiberRecords.h"

#include <gtest/gtest.h>

#include <sstream>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsFileOrder.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/ArenaZoneRecords.h"

namespace kst {
namespace {

using test::FakeRecordsHost;
using test::FakeSettingsEnvironment;
using test::FilePtr;
using test::TempFolder;

struct SequenceFixture {
    FakeSettingsEnvironment env;
    // The order of these members matters: zones is built from the host, and records from both, so
    // each must be constructed before its users and destroyed after them.
    FakeRecordsHost host;
    ArenaZoneRecords zones{host};
    SequenceFiberRecords records{host, zones};
    TempFolder folder;

    SequenceFixture() {
        zones.textSwitches.On();
        zones.binarySwitches.On();
        zones.recordSwitches.On();
    }
    SourceEventSet& Events(int s = 0) { return *host.At(s).events; }
    void AddSequence(int id, const std::string& name, std::vector<int> steps) {
        // The returned list position is separate from the id set below. Tests use id 4 at position
        // 1 to catch code that mixes the two up.
        const int q = Events().AddZoneSequence();
        KST_ZoneSeq& seq = *Events().GetSequence(q);
        seq.id = id;
        seq.name = name;
        // Names count from one while ids count from zero, so id 4 becomes "SQ1.5" and "Sequence
        // 5".
        seq.shortName = "SQ1." + std::to_string(id + 1);
        seq.label = "Sequence " + std::to_string(id + 1);
        seq.outline = 0;
        seq.fill = 1;
        // Every component differs, so a swap would be noticed: the text form lists this colour as
        // 10, 20, 30, the reverse of the first three bytes, and leaves the fourth out.
        seq.outlineColor = {30, 20, 10, 255};
        seq.fillColor = {3, 2, 1, 255};
        seq.steps = std::move(steps);
    }
    void AddFibres() {
        for (int i = 0; i < 2; ++i) {
            auto z = std::make_unique<KST_BasicZOI>(0);
            z->shortName = "F" + std::to_string(i + 1);
            host.Arena(0).AddZone(std::move(z));
            // Gives fiber 0 the taus 0.5, 1.5 and 2.5, and fiber 1 the taus 1.0, 2.0 and 3.0. No
            // value occurs twice, so a mixed-up fiber or tau number shows.
            for (int k = 0; k < 3; ++k) host.SetFiberTau(0, i, k, 0.5 * (i + 1) + k);
        }
    }
};

void ExpectSameSequences(const SourceEventSet& want, const SourceEventSet& got) {
    // Stops before the loop could index past the shorter list. A failed ASSERT leaves only this
    // helper; the calling test carries on.
    ASSERT_EQ(want.Sequences().size(), got.Sequences().size());
    for (size_t i = 0; i < want.Sequences().size(); ++i) {
        const KST_ZoneSeq& w = *want.Sequences()[i];
        const KST_ZoneSeq& g = *got.Sequences()[i];
        EXPECT_EQ(w.id, g.id);
        EXPECT_EQ(w.name, g.name);
        EXPECT_EQ(w.shortName, g.shortName);
        EXPECT_EQ(w.label, g.label);
        EXPECT_EQ(w.outline, g.outline);
        EXPECT_EQ(w.fill, g.fill);
        EXPECT_EQ(w.outlineColor, g.outlineColor);
        EXPECT_EQ(w.fillColor, g.fillColor);
        EXPECT_EQ(w.steps, g.steps);
    }
}

TEST(SequenceFiberRecords, TextRoundTripOfSequencesAndFibres) {
    SequenceFixture t;
    t.AddSequence(0, "maze run", {2, 0, 1});
    t.AddSequence(4, "empty", {});
    t.AddFibres();
    SettingsTextReader reader(t.env);
    SettingsTextWriter writer;
    t.records.Register(reader, writer);
    const std::string path = t.folder.File("q.vqst");
    // Each entry is a record number, a source and an index. Here the fiber records precede the
    // sequences, which shows that neither kind relies on the other coming first.
    ASSERT_TRUE(WriteWholeTextFile(path, {{1096, 0, 0}, {1096, 0, 1}, {1030, 0, 0}, {1030, 0, 1}}, writer));
    const std::string text = test::ReadTextFile(path);
    EXPECT_NE(std::string::npos, text.find("KST_1030\t//Zone sequence\n3\t//Seq SQ1.1 number of zones\n0\t//Seq SQ1.1 index\n"
                                           "maze run\t//Seq SQ1.1 name\n0\t//Seq SQ1.1 outline\n1\t//Seq SQ1.1 fill\n"
                                           "10\t20\t30\t//Seq SQ1.1 outline color\n1\t2\t3\t//Seq SQ1.1 fill color\n"
                                           "2\t//Zone 1 of sequence SQ1.1\n"));
    // The fiber's number is written from zero though its name counts from one, so F2 carries 1.
    // Its taus are 0.5 * 2 + 0 = 1.00 and 0.5 * 2 + 1 = 2.00.
    EXPECT_NE(std::string::npos, text.find("1\t//Fiber F2 number\n1.00\t//Fiber F2 Tau0\n2.00\t//Fiber F2 Tau1\n"));
    FakeRecordsHost want;
    {
        // A second fixture rebuilds the expected sequences, because those of t are deleted just
        // before reading.
        SequenceFixture w;
        w.AddSequence(0, "maze run", {2, 0, 1});
        w.AddSequence(4, "empty", {});
        t.host.At(0).events->DeleteAllZoneSequences();
        t.host.taus.clear();
        FilePtr f = test::MemoryStream(text);
        reader.ReadAll(f.get());
        ExpectSameSequences(w.Events(), t.Events());
    }
    const auto& anal = t.Events().AnalysisEvents();
    ASSERT_EQ(2u, anal.size());
    for (int q = 0; q < 2; ++q) {
        EXPECT_EQ(kTargetZoneSequence, anal[q]->target);
        // The analysis event refers to the position in the list and not to the id: the second
        // sequence has id 4 but index 1.
        EXPECT_EQ(q, anal[q]->index);
    }
    EXPECT_EQ((std::set<int>{0, 1}), t.host.seqElems);
    EXPECT_DOUBLE_EQ(3.0, t.host.GetFiberTau(0, 1, 2));
    EXPECT_DOUBLE_EQ(0.5, t.host.GetFiberTau(0, 0, 0));
}

TEST(SequenceFiberRecords, BinaryStepsComeInFileOrderAndBadIndexesAreDropped) {
    SequenceFixture t;
    t.AddSequence(1, "three", {4, 5, 6});
    t.AddFibres();
    // Writer and reader get separate indexes, so the lookup at the end can only find blocks that
    // were really read.
    SettingsChunkIndex wi, ri;
    SettingsBinaryReader reader(t.env, ri);
    SettingsBinaryWriter writer(wi);
    t.records.Register(reader, writer);
    const std::string path = t.folder.File("q.bin");
    {
        FilePtr f(std::fopen(path.c_str(), "wb"));
        settings_binary::WriteFileHeader(f.get());
        writer.WriteBlock(f.get(), 10030, 0, 0);
        // The last argument picks the step to write. Steps 2, 0 and 1 of {4, 5, 6} put the values
        // 6, 4, 5 into the file.
        for (int step : {2, 0, 1}) writer.WriteBlock(f.get(), 10090, 0, 0, step);
        for (int fibre : {0, 1}) writer.WriteBlock(f.get(), 10098, 0, fibre);
        // a step of a sequence that is not there, a fibre the arena does not have
        ByteWriter s;
        // Source 0, sequence 3, step 0, value 9; the file holds sequence 0 alone.
        for (int v : {0, 3, 0, 9}) s.I32(v);
        settings_binary::WriteBlockHeader(f.get(), 10090);
        std::fwrite(s.bytes().data(), 1, s.bytes().size(), f.get());
        ByteWriter fb;
        fb.I32(0);
        // Fiber 2 would be the third, but AddFibres made only 0 and 1. The value 99.0 occurs
        // nowhere else, so it would stand out if it were stored.
        fb.I32(2);
        for (int k = 0; k < 3; ++k) fb.F64(99.0);
        settings_binary::WriteBlockHeader(f.get(), 10098);
        std::fwrite(fb.bytes().data(), 1, fb.bytes().size(), f.get());
    }
    t.Events().DeleteAllZoneSequences();
    t.host.taus.clear();
    t.host.overlaySequencesJoin = false;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    // Reading starts at the first block, so the file header is skipped here.
    std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
    ASSERT_TRUE(reader.ReadAll(f.get()));
    ASSERT_EQ(1u, t.Events().Sequences().size());
    const KST_ZoneSeq& q = *t.Events().GetSequence(0);
    // Steps are appended as their blocks arrive and not sorted by step number; otherwise this
    // would be 4, 5, 6 again.
    EXPECT_EQ((std::vector<int32_t>{6, 4, 5}), q.steps);
    EXPECT_EQ("SQ1.2", q.shortName);
    EXPECT_EQ("three", q.name);
    EXPECT_EQ((std::array<uint8_t, 4>{30, 20, 10, 255}), q.outlineColor);
    // The analysis event is made even with joining switched off; the switch affects only the
    // host's set of sequence elements checked next.
    EXPECT_EQ(1u, t.Events().AnalysisEvents().size());
    EXPECT_TRUE(t.host.seqElems.empty()); // the overlay's sequences do not join the analysis here
    EXPECT_DOUBLE_EQ(2.0, t.host.GetFiberTau(0, 1, 1));
    // Looks into the map itself, since GetFiberTau would answer 0.0 for a missing entry and could
    // not prove that nothing was stored.
    EXPECT_EQ(0u, t.host.taus.count({0, 2, 0}));
    // The reader still indexes the block of the absent sequence, although its step was not applied
    // to any sequence.
    EXPECT_NE(nullptr, ri.Find(10090, 0, 3, 0));
}

TEST(SequenceFiberRecords, RecordSetMakesTheAnnouncedSequencesAndSetsFibres) {
    SequenceFixture t;
    t.AddSequence(0, "a", {1, 2});
    t.AddSequence(4, "b", {0});
    t.AddFibres();
    SettingsRecordWriter writer;
    t.records.Register(writer);
    SettingsMemFile file;
    // One call writes all sequences of source 0, which is why two records of this number are
    // counted after reading.
    writer.WriteRecord(file, 1030, 0);
    writer.WriteRecord(file, 1096, 0);
    file.Seek(0);
    SettingsRecordSet set;
    set.ReadAll(file);
    EXPECT_EQ(2, set.GetCount(1030));
    SequenceFixture want;
    want.AddSequence(0, "a", {1, 2});
    want.AddSequence(4, "b", {0});
    t.Events().DeleteAllZoneSequences();
    t.host.taus.clear();
    SettingsRecordReader r;
    r.Reset();
    // One more than the two records in the set, so the third sequence must be created without any
    // data of its own.
    r.sequenceCount = 3;
    t.records.ApplyZoneSequences(r, 0, set);
    t.records.ApplyFiberWindows(0, set);
    ASSERT_EQ(3u, t.Events().Sequences().size());
    // Adding a third sequence to the expected list shows what a fresh one looks like at position
    // 2, so the defaults need not be spelled out here.
    const KST_ZoneSeq& made = *want.Events().GetSequence(want.Events().AddZoneSequence()); // as the list makes it
    const KST_ZoneSeq& third = *t.Events().GetSequence(2);
    EXPECT_EQ(made.id, third.id);
    EXPECT_EQ(made.name, third.name);
    EXPECT_EQ(made.shortName, third.shortName);
    EXPECT_TRUE(third.steps.empty());
    // The extra sequence is removed from both lists so that the remaining two can be compared in
    // full. The references made and third must not be used after this.
    t.Events().DeleteZoneSequence(2);
    want.Events().DeleteZoneSequence(2);
    ExpectSameSequences(want.Events(), t.Events());
    EXPECT_EQ("SQ1.5", t.Events().GetSequence(1)->shortName);
    EXPECT_EQ("Sequence 5", t.Events().GetSequence(1)->label);
    // Unlike the text and binary readers, applying a record set adds no analysis events for the
    // sequences.
    EXPECT_TRUE(t.Events().AnalysisEvents().empty());
    EXPECT_DOUBLE_EQ(3.0, t.host.GetFiberTau(0, 1, 2));
}

} // namespace
} // namespace kst
