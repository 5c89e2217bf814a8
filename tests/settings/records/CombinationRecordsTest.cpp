/*
 * Event combinations and input events are written through the binary, record set and text forms,
 * cleared, and read back into the same fixture, where field snapshots taken before and after must
 * agree. Reading restores each operand as index, source and kind numbers, and
 * RelinkCombinationOperands turns those numbers into pointers; further tests give it bad indexes,
 * unknown kinds and a cycle. The older text blocks 1035 and 1084 link their operands while they
 * are read, so what they name must already exist by then. The tracking events stay in place
 * throughout, because the references count on them.
 */
#include "settings/records/CombinationInputRecords.h"
#include "settings/records/CombinationRelink.h"

#include <gtest/gtest.h>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "events/GlobalEvents.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsFileOrder.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"

namespace kst {
namespace {

using test::FakeRecordsHost;
using test::FakeSettingsEnvironment;
using test::FilePtr;
using test::TempFolder;

// Members are built in this order and destroyed in reverse: the global events take the host's
// outputs, and the records take both the host and the global events. Each of the two sources gets
// two tracking events, so event indexes 0 and 1 resolve and 2 is the first one beyond the list.
struct Fixture {
    FakeSettingsEnvironment env;
    FakeRecordsHost host{2};
    GlobalEvents global{host.outputs};
    CombinationInputRecords records{host, global};
    TempFolder folder;

    Fixture() {
        env.activeSources = 2;
        for (int s = 0; s < 2; ++s) {
            global.RegisterSource(host.At(s).events.get());
            host.At(s).events->AddTrackingEvent();
            host.At(s).events->AddTrackingEvent();
        }
    }
    ~Fixture() {
        // Combinations hold plain pointers to events and to each other, so they are deleted while
        // the sources they point into are still registered.
        ClearCombinations();
        for (int s = 0; s < 2; ++s) global.UnregisterSource(host.At(s).events.get());
    }
    // Empties the global, input and source lists but leaves the tracking events, so that
    // references read back afterwards still have events to name.
    void ClearCombinations() {
        global.DeleteAllGlobalEventCombs();
        global.DeleteAllInputEvents();
        for (int s = 0; s < 2; ++s) host.At(s).events->DeleteAllSourceEventCombs();
    }
    KST_EventComb& SourceComb(int s, int i) { return *host.At(s).events->GetCombination(i); }
    KST_TrackEventBasic* Event(int s, int i) { return host.At(s).events->GetEvent(i); }
};

// The values are chosen to differ from zero and from one another, so a dropped or swapped field
// shows up in the comparison. The pulse of 0.25 is exact in binary and in the six decimals of the
// text form, which lets a round trip be compared without a tolerance.
StoredCombination Comb(int id, CombOperandRef r1, CombOperandRef r2, int line = -1) {
    StoredCombination c;
    c.id = id;
    c.name = "Joined" + std::to_string(id);
    c.rgb[0] = 9;
    c.rgb[1] = 8;
    c.rgb[2] = 7;
    c.animation = true;
    c.operation = kCombXor;
    c.ref1 = r1;
    c.ref2 = r2;
    c.outputLine = line;
    c.signalType = 1;
    c.pulseDuration = 0.25;
    return c;
}

// The short name is left out because it depends on the form: it follows the stored id in one case
// and the order of creation in another, so the tests check it on their own. The operand pointers
// are not compared either, only the references they come from.
void ExpectSame(const KST_EventComb& want, const KST_EventComb& got) {
    EXPECT_EQ(want.id, got.id);
    EXPECT_EQ(want.name, got.name);
    EXPECT_EQ(want.color, got.color);
    EXPECT_EQ(want.animation, got.animation);
    EXPECT_EQ(want.operation, got.operation);
    EXPECT_EQ(want.ref1.index, got.ref1.index);
    EXPECT_EQ(want.ref1.source, got.ref1.source);
    EXPECT_EQ(want.ref1.type, got.ref1.type);
    EXPECT_EQ(want.ref2.index, got.ref2.index);
    EXPECT_EQ(want.ref2.source, got.ref2.source);
    EXPECT_EQ(want.ref2.type, got.ref2.type);
    EXPECT_EQ(want.outputLine, got.outputLine);
    EXPECT_EQ(want.signalType, got.signalType);
    EXPECT_DOUBLE_EQ(want.pulseDuration, got.pulseDuration);
}

// A snapshot of every combination's fields, to compare after the lists were rebuilt.
struct Snapshot {
    std::vector<KST_EventComb> global, source;
    std::vector<KST_InputEvent> inputs;
};

// Reads the combinations of source 1 only, as Populate adds none to source 0. The copies carry no
// operand pointers, since those would point at deleted objects once the lists are cleared.
Snapshot Take(Fixture& t) {
    Snapshot s;
    auto copy = [](const KST_EventComb& c) {
        KST_EventComb k(c.kind);
        k.id = c.id;
        k.name = c.name;
        k.shortName = c.shortName;
        k.color = c.color;
        k.animation = c.animation;
        k.operation = c.operation;
        k.ref1 = c.ref1;
        k.ref2 = c.ref2;
        k.outputLine = c.outputLine;
        k.signalType = c.signalType;
        k.pulseDuration = c.pulseDuration;
        return k;
    };
    for (const auto& c : t.global.Combinations()) s.global.push_back(copy(*c));
    for (const auto& c : t.host.At(1).events->Combinations()) s.source.push_back(copy(*c));
    for (const auto& e : t.global.InputEvents()) s.inputs.push_back(*e);
    return s;
}

// Ids 0, 3 and 5 differ from the list positions 0, 1 and 0, so a form that stored the position
// instead of the id would be caught. The second operand of the first combination names combination
// 1 of source 1, which has just one; the round trip has to carry the numbers even when nothing
// stands behind them.
void Populate(Fixture& t) {
    t.records.AddCombination(-1, Comb(0, {0, 0, kKindTrackingEvent}, {1, 1, kKindSourceComb}, 2),
                             CombinationInputRecords::Names::FromStoredId,
                             CombinationInputRecords::MissingOutputs::KeepNumber);
    t.records.AddCombination(-1, Comb(3, {0, -1, kKindGlobalComb}, {}), CombinationInputRecords::Names::FromStoredId,
                             CombinationInputRecords::MissingOutputs::KeepNumber);
    t.records.AddCombination(1, Comb(5, {1, 1, kKindTrackingEvent}, {}, 3), CombinationInputRecords::Names::FromStoredId,
                             CombinationInputRecords::MissingOutputs::KeepNumber);
    const uint8_t rgb[3] = {1, 2, 3};
    t.records.AddInputEvent(4, "Lever", rgb, 1, 14, CombinationInputRecords::Names::FromStoredId,
                            CombinationInputRecords::MissingOutputs::KeepNumber);
}

TEST(CombinationRecords, BinaryAndRecordSetRoundTripEveryField) {
    for (const char* form : {"binary", "record set"}) {
        SCOPED_TRACE(form);
        Fixture t;
        Populate(t);
        ASSERT_EQ(2u, t.global.Combinations().size());
        // Short names made from a stored id count from one: id 3 gives EC4, and id 5 on source 1
        // gives EC2.6, with the source counted from one as well.
        EXPECT_EQ("EC4", t.global.GetCombination(1)->shortName);
        const Snapshot want = Take(t);
        SettingsRecordSet set;
        const std::string path = t.folder.File("c.bin");
        // Writer and reader get an index each, so the lookups after reading can succeed only
        // through entries the reader made.
        SettingsChunkIndex wi, ri;
        SettingsBinaryReader reader(t.env, ri);
        SettingsBinaryWriter writer(wi);
        t.records.Register(reader, writer);
        if (std::string(form) == "binary") {
            FilePtr f(std::fopen(path.c_str(), "wb"));
            settings_binary::WriteFileHeader(f.get());
            // The arguments after the block number are the source and the position in its list.
            // Global combinations and input events belong to no source and use -1, and each
            // combination takes a block of its own.
            writer.WriteBlock(f.get(), 10100, 1, 0);
            for (int i = 0; i < 2; ++i) writer.WriteBlock(f.get(), 10101, -1, i);
            writer.WriteBlock(f.get(), 10086, -1, 0);
        } else {
            SettingsRecordWriter rw;
            t.records.Register(rw);
            SettingsMemFile file;
            // A single record holds the whole list here: both global combinations must come back
            // from this one call, whereas the binary form needs a call for each.
            rw.WriteRecord(file, 1098, 0);
            rw.WriteRecord(file, 1097, 1);
            rw.WriteRecord(file, 1086, 0);
            file.Seek(0);
            set.ReadAll(file);
        }
        t.ClearCombinations();
        if (std::string(form) == "binary") {
            FilePtr f(std::fopen(path.c_str(), "rb"));
            // The block reader expects to start at a block, so the file header has to be skipped
            // first.
            std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
            ASSERT_TRUE(reader.ReadAll(f.get()));
            EXPECT_NE(nullptr, ri.Find(10101, -1, 1, -1));
            EXPECT_NE(nullptr, ri.Find(10100, 1, 0, -1));
            EXPECT_NE(nullptr, ri.Find(10086, -1, 0, -1));
        } else {
            t.records.ApplyGlobalCombinations(set);
            t.records.ApplySourceCombinations(1, set);
            t.records.ApplyInputEvents(set);
        }
        const Snapshot got = Take(t);
        ASSERT_EQ(want.global.size(), got.global.size());
        ASSERT_EQ(want.source.size(), got.source.size());
        for (size_t i = 0; i < want.global.size(); ++i) ExpectSame(want.global[i], got.global[i]);
        ExpectSame(want.source[0], got.source[0]);
        EXPECT_EQ("EC1", got.global[0].shortName);
        EXPECT_EQ("EC4", got.global[1].shortName);
        EXPECT_EQ("EC2.6", got.source[0].shortName);
        ASSERT_EQ(1u, got.inputs.size());
        EXPECT_EQ("IE5", got.inputs[0].shortName);
        EXPECT_EQ(4, got.inputs[0].id);
        EXPECT_EQ("Lever", got.inputs[0].name);
        EXPECT_EQ(want.inputs[0].color, got.inputs[0].color);
        EXPECT_EQ(1, got.inputs[0].animation);
        EXPECT_EQ(14, got.inputs[0].inputLine);
        EXPECT_TRUE(t.host.outputs.IsLineInUse(2)); // the overlay keeps the combination's line
    }
}

// Unlike the other two forms, text leaves a global combination the short name it got when it was
// created: the one with id 3 is created second and is called EC2 rather than EC4. A combination of
// a source still takes its name from the id.
TEST(CombinationRecords, TextRoundTripKeepsCreationNamesOfGlobalCombinations) {
    Fixture t;
    Populate(t);
    const Snapshot want = Take(t);
    SettingsTextReader reader(t.env);
    SettingsTextWriter writer;
    t.records.Register(reader, writer);
    const std::string path = t.folder.File("c.vqst");
    ASSERT_TRUE(WriteWholeTextFile(path, {{1097, 1, 0}, {1098, -1, 0}, {1098, -1, 1}}, writer));
    const std::string text = test::ReadTextFile(path);
    EXPECT_NE(std::string::npos, text.find("KST_1097\t//Event combination for one camera\n1\t//Comb EC2.6 View N\n"));
    EXPECT_NE(std::string::npos, text.find("1\t//Event EC1 signal type\n0.250000\t//Event EC1 pulse duration\n"));
    t.ClearCombinations();
    // Set between writing and reading, so the combination is read on a machine without outputs:
    // its line number 2 must survive without the line being claimed.
    t.host.outputsAvailable = false;
    FilePtr f = test::MemoryStream(text);
    reader.ReadAll(f.get());
    const Snapshot got = Take(t);
    ASSERT_EQ(2u, got.global.size());
    ASSERT_EQ(1u, got.source.size());
    for (size_t i = 0; i < 2; ++i) ExpectSame(want.global[i], got.global[i]);
    ExpectSame(want.source[0], got.source[0]);
    EXPECT_EQ("EC1", got.global[0].shortName);
    EXPECT_EQ("EC2", got.global[1].shortName); // from creation, not from id 3
    EXPECT_EQ(3, got.global[1].id);
    EXPECT_EQ("EC2.6", got.source[0].shortName);
    EXPECT_FALSE(t.host.outputs.IsLineInUse(2)); // no hardware: number kept, line free
}

TEST(CombinationRecords, RelinkResolvesEveryKindAndChecksEveryIndex) {
    Fixture t;
    t.host.At(1).events->AddSourceEventComb();
    // The cases are put on the second global combination, so a reference to the first is not a
    // reference to itself.
    KST_EventComb* g0 = t.global.GetCombination(t.global.AddGlobalEventComb());
    KST_EventComb* g1 = t.global.GetCombination(t.global.AddGlobalEventComb());
    KST_EventComb& own = t.SourceComb(1, 0);
    // Preset as the operand before each relink, it tells three outcomes apart: still the sentinel
    // means the operand was left alone, null means it was cleared, and another address means it
    // was resolved.
    KST_TrackEventBasic sentinel(kKindTrackingEvent);
    struct Case {
        const char* what;
        bool global;
        CombOperandRef ref;
        KST_TrackEventBasic* want;
    };
    // References are given as index, source, kind. With two events a source, {2, 0, event} is one
    // past the end and gives null. Kind 2 leaves the operand as it was, but {0, 5, 2} is cleared,
    // because source 5 is not below the active count of 2 and that check comes before the kind is
    // looked at.
    const Case cases[] = {
        {"event of source 0", true, {1, 0, kKindTrackingEvent}, t.Event(0, 1)},
        {"event of source 1 from a source comb", false, {0, 1, kKindTrackingEvent}, t.Event(1, 0)},
        {"event beyond the list", true, {2, 0, kKindTrackingEvent}, nullptr},
        {"negative event", true, {-1, 0, kKindTrackingEvent}, nullptr},
        {"source not active", true, {0, 2, kKindTrackingEvent}, nullptr},
        {"negative source", false, {0, -1, kKindTrackingEvent}, nullptr},
        {"source combination", true, {0, 1, kKindSourceComb}, &own},
        {"source combination beyond", true, {1, 1, kKindSourceComb}, nullptr},
        {"global combination", true, {0, -1, kKindGlobalComb}, g0},
        {"global combination beyond", true, {2, -1, kKindGlobalComb}, nullptr},
        {"global kind on a source comb", false, {0, -1, kKindGlobalComb}, &sentinel},
        {"unknown kind", true, {0, 0, 2}, &sentinel},
        {"unknown kind naming an inactive source", true, {0, 5, 2}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KST_EventComb& comb = c.global ? *g1 : own;
        comb.ref1 = c.ref;
        comb.operand1 = &sentinel;
        RelinkCombinationOperands(t.global, 2);
        EXPECT_EQ(c.want, comb.operand1);
        // The sentinel is destroyed before the fixture, so its address must not stay in a
        // combination. Clearing the reference also keeps one case from affecting the next.
        comb.ref1 = {};
        comb.operand1 = nullptr;
    }
}

TEST(CombinationRecords, RelinkClearsAnOperandThatClosesACycle) {
    Fixture t;
    KST_EventComb* a = t.global.GetCombination(t.global.AddGlobalEventComb());
    KST_EventComb* b = t.global.GetCombination(t.global.AddGlobalEventComb());
    // The two refer to each other. The first is linked to the second; linking the second back
    // would close the loop, and anyone following the operands would go round without end, so that
    // one operand becomes null.
    a->ref1 = {1, -1, kKindGlobalComb};
    b->ref1 = {0, -1, kKindGlobalComb};
    RelinkCombinationOperands(t.global, 2);
    EXPECT_EQ(b, a->operand1);
    EXPECT_EQ(nullptr, b->operand1);
}

TEST(CombinationRecords, OlderFormsLinkAtOnceAndSaveAsTheCurrentForm) {
    Fixture t;
    SettingsTextReader reader(t.env);
    SettingsTextWriter writer;
    t.records.Register(reader, writer);
    // Builds a block of the present form, which stores three numbers for each operand, the last
    // being its kind.
    auto current = [](int id) {
        return "KST_1098\tx\n" + std::to_string(id) + "\ti\nG\tn\n1\t1\t1\tc\n0\ta\n0\to\n-1\t\n-1\t\n-1\t\n-1\t\n-1\t\n" +
               "2\t\n-1\tb\n9\ts\n1.0\tp\n"; // Ev2 Type 2: not a kind
    };
    // The older blocks store only an index and a source for each operand, and source -1 means a
    // combination. Here 0, 0 is event 0 of source 0, and 1, -1 is global combination 1. In block
    // 1084 below, 0, -1 is combination 0 of the block's own source, and 1, 0 is event 1 of source
    // 0.
    const std::string older1035 = "KST_1035\tx\n2\ti\nOld\tn\n1\t2\t3\tc\n1\ta\n0\to\n0\t\n0\t\n1\t\n-1\t\n-1\tb\n0\ts\n1.0\tp\n";
    const std::string older1084 = "KST_1084\tx\n1\tv\n0\ti\nOldSrc\tn\n1\t2\t3\tc\n1\ta\n1\to\n0\t\n-1\t\n1\t\n0\t\n-1\tb\n0\ts\n1.0\tp\n";
    // a 1084 of a source that is not active is read over
    const std::string inactive = "KST_1084\tx\n7\tv\n0\ti\nX\tn\n1\t2\t3\tc\n1\ta\n1\to\n0\t\n-1\t\n1\t\n0\t\n-1\tb\n0\ts\n1.0\tp\n";
    t.host.At(1).events->AddSourceEventComb(); // combination 0 of source 1, the 1084's first operand
    // The order matters: block 1035 names global combination 1 and links at once, so both current
    // blocks come before it. The block for source 7 stands ahead of the valid one to show that its
    // lines are consumed and the next block is still found.
    FilePtr f = test::MemoryStream(current(0) + current(1) + older1035 + inactive + older1084);
    reader.ReadAll(f.get());
    ASSERT_EQ(3u, t.global.Combinations().size());
    const KST_EventComb& first = *t.global.GetCombination(0);
    EXPECT_EQ(-1, first.ref2.type); // stored 2 is no kind
    const KST_EventComb& old = *t.global.GetCombination(2);
    EXPECT_EQ(t.Event(0, 0), old.operand1);
    EXPECT_EQ(kKindTrackingEvent, old.ref1.type);
    EXPECT_EQ(t.global.GetCombination(1), old.operand2);
    EXPECT_EQ(kKindGlobalComb, old.ref2.type);
    ASSERT_EQ(2u, t.host.At(1).events->Combinations().size());
    const KST_EventComb& src = t.SourceComb(1, 1);
    EXPECT_EQ(&t.SourceComb(1, 0), src.operand1);
    EXPECT_EQ(kKindSourceComb, src.ref1.type);
    // The file said -1; the reader fills in the real source and kind, so the reference is complete
    // for a later relink or save.
    EXPECT_EQ(1, src.ref1.source);
    EXPECT_EQ(t.Event(0, 1), src.operand2); // the event keeps its own source
    EXPECT_EQ(kCombOr, src.operation);

    // Relinking from the filled-in references has to give the same pointers as the linking done
    // while reading; otherwise the reference and the operand would disagree.
    RelinkCombinationOperands(t.global, 2);
    EXPECT_EQ(t.Event(0, 0), old.operand1);
    EXPECT_EQ(t.global.GetCombination(1), old.operand2);
    EXPECT_EQ(&t.SourceComb(1, 0), src.operand1);
    EXPECT_EQ(t.Event(0, 1), src.operand2);
    EXPECT_EQ(nullptr, first.operand2);

    const std::string path = t.folder.File("again.vqst");
    ASSERT_TRUE(WriteWholeTextFile(path, {{1097, 1, 1}}, writer));
    // The old pair 0, -1 is saved as index 0, source 1 and kind 3, so the reference no longer
    // depends on the meaning of -1.
    EXPECT_NE(std::string::npos, test::ReadTextFile(path).find("0\t//Comb EC2.1 Ev1 N\n1\t//Comb EC2.1 Ev1 View N\n"
                                                                  "3\t//Comb EC2.1 Ev1 Type\n"))
        << test::ReadTextFile(path);
}

} // namespace
} // namespace kst
