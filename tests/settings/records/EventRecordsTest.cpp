/*
 * Checks that tracking events survive being saved and loaded in three forms: text blocks, binary
 * chunks and record sets. The round-trip tests add sample events through the records object, write
 * them, clear the host and read them back, so what is compared can only come from the saved data.
 * The comparison uses the stored form of an event, which has angles in degrees, while the live
 * event holds radians. Other tests feed hand-built older blocks and records to check the
 * conversion of seconds into frames. The host's frame rate and output availability steer the
 * result, so they must be set before the read they are meant to affect.
 */
#include "settings/records/EventRecords.h"

#include <gtest/gtest.h>

#include <sstream>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "events/KST_EventGlobal.h"
#include "foundation/Numerics.h"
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
using test::HostLayout;
using test::TempFolder;

// An event of every field set to a distinct value.
StoredTrackingEvent Sample(int target, int id = 4) {
    StoredTrackingEvent e;
    e.id = id;
    e.name = "Entry " + std::to_string(target);
    e.rgb[0] = 10;
    e.rgb[1] = 20;
    e.rgb[2] = 30;
    e.animation = true;
    e.target = target;
    // Zone and threshold follow the target because a saved event keeps only what its target uses.
    // A value given to a target that does not save it would be lost on the way and break the
    // comparison in ExpectSame.
    e.zone = (target == kTargetZone || target == kTargetZoneSequence || target == kTargetPhotometry) ? 2 : 0;
    // For targets 3 and 4 the 30.0 is an angle in degrees, as the stored form has it; the live
    // event then holds it in radians.
    e.threshold = target == kTargetSpeed ? 12.5 : (target == 3 || target == 4) ? 30.0 : target == 6 ? 0.25 : 0.0;
    e.toleranceDegrees = 7.0;
    e.timeFrames = 11;
    e.condition = target <= 1 ? 1 : 3;
    e.useAvCG = true;
    e.activeLed = 1;
    e.activeMarker = 5;
    // The four point lists start at 0, 10, 20 and 30, so a list read into the wrong field or
    // shifted by one entry shows up as a mismatch.
    for (int k = 0; k < 4; ++k) {
        e.vectors[k] = k;
        e.connections[k] = 10 + k;
        e.ledPoints[k] = 20 + k;
        e.markerPoints[k] = 30 + k;
    }
    e.headingType = 1;
    e.headingZone = 3;
    e.headingCorrection = 12.5f;
    e.outputLine = 4;
    e.signalType = 2;
    e.pulseDuration = 0.75;
    return e;
}

// Compares field by field, with the expected event first. Pass false for tolerance when the data
// comes from a recording version whose angle tolerance is not taken over; the other fields are
// compared regardless.
void ExpectSame(const StoredTrackingEvent& w, const StoredTrackingEvent& g, bool tolerance = true) {
    EXPECT_EQ(w.id, g.id);
    EXPECT_EQ(w.name, g.name);
    EXPECT_EQ(0, std::memcmp(w.rgb, g.rgb, 3));
    EXPECT_EQ(w.animation, g.animation);
    EXPECT_EQ(w.target, g.target);
    EXPECT_EQ(w.zone, g.zone);
    EXPECT_DOUBLE_EQ(w.threshold, g.threshold);
    if (tolerance) {
        EXPECT_DOUBLE_EQ(w.toleranceDegrees, g.toleranceDegrees);
    }
    EXPECT_EQ(w.timeFrames, g.timeFrames);
    EXPECT_EQ(w.condition, g.condition);
    EXPECT_EQ(w.useAvCG, g.useAvCG);
    EXPECT_EQ(w.activeLed, g.activeLed);
    EXPECT_EQ(w.activeMarker, g.activeMarker);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(w.vectors[k], g.vectors[k]);
        EXPECT_EQ(w.connections[k], g.connections[k]);
        EXPECT_EQ(w.ledPoints[k], g.ledPoints[k]) << k;
        EXPECT_EQ(w.markerPoints[k], g.markerPoints[k]) << k;
    }
    EXPECT_EQ(w.headingType, g.headingType);
    EXPECT_EQ(w.headingZone, g.headingZone);
    EXPECT_FLOAT_EQ(w.headingCorrection, g.headingCorrection);
    EXPECT_EQ(w.outputLine, g.outputLine);
    EXPECT_EQ(w.signalType, g.signalType);
    EXPECT_DOUBLE_EQ(w.pulseDuration, g.pulseDuration);
}

// Members are built in the order they are declared, so host and options must stay above records,
// which is constructed from both. Tests change the host and options afterwards and expect the
// records object to see the change.
struct Fixture {
    FakeSettingsEnvironment env;
    FakeRecordsHost host;
    KST_EventGlobal options;
    EventRecords records{host, options};
    TempFolder folder;

    int Add(const StoredTrackingEvent& e) { return records.AddEvent(0, e, EventRecords::ApplyRules{}); }
    StoredTrackingEvent Stored(int i, int source = 0) {
        StoredTrackingEvent e;
        // The check is an EXPECT because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one. After a failure the caller therefore gets a
        // default event and goes on.
        EXPECT_TRUE(records.GetStored(source, i, e));
        return e;
    }
    void Clear() { host.ClearAll(); }
};

// Counts the lines that do not start with "KST_", which leaves out the block headers. Calling
// rfind with position 0 tests the prefix only, so the same text further along a line does not
// matter.
int ValueLines(const std::string& text) {
    std::istringstream in(text);
    int n = 0;
    for (std::string l; std::getline(in, l);)
        if (l.rfind("KST_", 0) != 0) ++n;
    return n;
}

TEST(EventTextRecords, EveryTargetRoundTripsWithItsThresholdLine) {
    for (int target = 0; target <= 6; ++target) {
        SCOPED_TRACE(target);
        Fixture t;
        SettingsTextReader reader(t.env);
        SettingsTextWriter writer;
        t.records.Register(reader, writer);
        ASSERT_EQ(0, t.Add(Sample(target)));
        const std::string path = t.folder.File("e.vqst");
        ASSERT_TRUE(WriteWholeTextFile(path, {{1083, 0, 0}}, writer));
        const std::string text = test::ReadTextFile(path);
        // A heading-to-zone event is written with one value line fewer than the other targets. The
        // reader has to expect the same difference, or it would lose step within the block.
        EXPECT_EQ(target == kTargetHeadingToZone ? 29 : 30, ValueLines(text));
        // The label shows source and event counted from one: source 0 with id 4 gives "EV1.5". The
        // value in front of it is still the plain id, 4.
        EXPECT_NE(std::string::npos, text.find("4\t//Event EV1.5 index\n"));
        if (target == 3) {
            EXPECT_NE(std::string::npos, text.find("30.000000\t//Event EV1.5 angle threshold\n"));
        }
        // Clearing comes before the read, so the single event found afterwards was made by the
        // reader and is not the one added above.
        t.Clear();
        FilePtr f = test::MemoryStream(text);
        reader.ReadAll(f.get());
        ASSERT_EQ(1, t.host.At(0).events->GetEventCount());
        StoredTrackingEvent want = Sample(target);
        if (target == kTargetPhotometry) want.zone = 0; // the text form keeps no zone for it: a new event's
        ExpectSame(want, t.Stored(0));
        const KST_TrackEvent& e = *t.host.At(0).events->GetEvent(0);
        EXPECT_EQ("EV1.5", e.shortName);
        if (target == 3) {
            // The factor is pi in single precision widened to double. Pi in full double precision
            // differs from about the eighth digit on, far more than EXPECT_DOUBLE_EQ accepts.
            EXPECT_DOUBLE_EQ(30 * 3.1415927410125732 / 180, e.threshold);
        }
        if (target == 2) {
            EXPECT_DOUBLE_EQ(12.5, e.thresholdInUnits);
        }
        EXPECT_EQ(12.5f, e.markerHeading.correctionDegrees); // heading values go to both sets
        EXPECT_EQ(3, e.markerHeading.zone);
    }
}

TEST(EventTextRecords, OlderBlocksConvertTimeAndInactiveSourcesConsumeTheirLines) {
    // 1054: lines 1-16 with line 8 in seconds, then output line, signal type, pulse duration
    auto block1054 = [](const char* seconds, int target) {
        std::string s = "KST_1054\n7\tid\nold/x\tn\n1\t2\t3\tc\n1\ta\n" + std::to_string(target) + "\tt\n";
        // The number of lines depends on the target: 0 and 1 have a zone line, 2 to 4 a threshold
        // line, and 5 has neither. A reader that skips a block must still look at its target to
        // know where the block ends.
        if (target <= 1) s += "3\tz\n";
        if (target >= 2 && target <= 4) s += "45.0\tth\n";
        s += "0\ttol\n" + std::string(seconds) + "\ts\n2\tc\n1\tg\n0\tl\n-1\tm\n1\t2\tv\n3\t4\tv\n5\t6\tc\n7\t8\tc\n";
        s += "6\tbit\n1\tsig\n0.5\tp\n";
        return s;
    };
    struct Case {
        const char* seconds;
        int target;
        int frames;
    };
    // Seconds become frames at 30 per second: 0.5 gives 15 and 1 gives 30, while 40 would give
    // 1200 and is held at 999.
    for (const Case& c : {Case{"0.5", 0, 15}, Case{"40", 3, 999}, Case{"1", 4, 30}, Case{"1", 5, 30}}) {
        SCOPED_TRACE(std::string(c.seconds) + " target " + std::to_string(c.target));
        Fixture t;
        t.host.frameRate = 30;
        // With two active sources the valid indexes are 0 and 1, so the block for source 3 has to
        // be consumed without being applied. If too few or too many of its lines were taken, the
        // block for source 1 after it would not load correctly.
        t.env.activeSources = 2;
        t.host.AddSource();
        SettingsTextReader reader(t.env);
        SettingsTextWriter writer;
        t.records.Register(reader, writer);
        // the same block first for source 3 (not active), then for source 1
        const std::string text = "KST_1004\tv\n3\n" + block1054(c.seconds, c.target) + "KST_1004\tv\n1\n" +
                                 block1054(c.seconds, c.target);
        FilePtr f = test::MemoryStream(text);
        reader.ReadAll(f.get());
        EXPECT_EQ(0, t.host.At(0).events->GetEventCount());
        ASSERT_EQ(1, t.host.At(1).events->GetEventCount());
        const KST_TrackEvent& e = *t.host.At(1).events->GetEvent(0);
        EXPECT_EQ(c.frames, e.timeThreshold);
        // The name line holds "old/x", and the name ends at the slash.
        EXPECT_EQ("old", e.name);
        EXPECT_EQ(c.target <= 4 ? c.target : kTargetZone, e.target); // 5 is not an older target
        EXPECT_DOUBLE_EQ(3.1415927410125732 / 180, e.angleTolerance);  // stored 0 reads as 1 degree
        if (c.target == 3) {
            EXPECT_DOUBLE_EQ(45 * 3.1415927410125732 / 180, e.threshold);
        }
        EXPECT_EQ(6, e.outputLine);
        EXPECT_EQ(-1, e.ledHeading.zone); // the older forms carry no heading
        EXPECT_DOUBLE_EQ(0.5, e.pulseDuration);
    }
}

TEST(EventTextRecords, OutputLineWithoutHardwareKeepsItsNumberAndLeavesTheLineFree) {
    Fixture t;
    // Set before the event is added, so the number 4 has to survive adding, writing and reading
    // with no outputs present.
    t.host.outputsAvailable = false;
    SettingsTextReader reader(t.env);
    SettingsTextWriter writer;
    t.records.Register(reader, writer);
    t.Add(Sample(0));
    const std::string path = t.folder.File("e.vqst");
    ASSERT_TRUE(WriteWholeTextFile(path, {{1083, 0, 0}}, writer));
    t.Clear();
    FilePtr f = test::MemoryStream(test::ReadTextFile(path));
    reader.ReadAll(f.get());
    EXPECT_EQ(4, t.host.At(0).events->GetEvent(0)->outputLine);
    EXPECT_FALSE(t.host.outputs.IsLineInUse(4));
}

TEST(EventBinaryRecords, RoundTripKeepsOutputLinesAndCutsTheName) {
    for (bool hardware : {true, false}) {
        SCOPED_TRACE(hardware);
        Fixture t;
        SettingsChunkIndex wi, ri;
        SettingsBinaryReader reader(t.env, ri);
        SettingsBinaryWriter writer(wi);
        t.records.Register(reader, writer);
        StoredTrackingEvent a = Sample(3), b = Sample(6, 9);
        // Sixty characters are more than the binary form holds; 51 come back, which is why the
        // expected name is shortened before the comparison below.
        b.name = std::string(60, 'e');
        t.Add(a);
        t.Add(b);
        t.options.SetInterruptOnLoss(false);
        t.options.SetLossTimeout(7.9);
        const std::string path = t.folder.File("e.bin");
        {
            FilePtr f(std::fopen(path.c_str(), "wb"));
            settings_binary::WriteFileHeader(f.get());
            ASSERT_TRUE(writer.WriteBlock(f.get(), 10094, -1));
            ASSERT_TRUE(writer.WriteBlock(f.get(), 10083, 0, 0));
            ASSERT_TRUE(writer.WriteBlock(f.get(), 10083, 0, 1));
        }
        // A chunk starts with a six-byte key, the four characters "KST_" and a 16-bit id. The
        // options chunk adds 8 bytes and the two events 200 each, so 14 + 412 = 426 bytes follow
        // the file header.
        EXPECT_EQ(settings_binary::kHeaderSize + 6 + 8 + 2 * (6 + 200), test::ReadFileBytes(path).size());
        t.Clear();
        // Defaults are put back so that the option values checked at the end must come from the
        // file. The hardware switch changes only now, which means both rounds read a file written
        // under the same conditions.
        t.options.SetDefaults();
        t.host.outputsAvailable = hardware;
        FilePtr f(std::fopen(path.c_str(), "rb"));
        std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
        ASSERT_TRUE(reader.ReadAll(f.get()));
        ASSERT_EQ(2, t.host.At(0).events->GetEventCount());
        ExpectSame(a, t.Stored(0));
        b.name.resize(51);
        ExpectSame(b, t.Stored(1));
        EXPECT_EQ(hardware, t.host.outputs.IsLineInUse(4));
        EXPECT_EQ("EV1.10", t.host.At(0).events->GetEvent(1)->shortName);
        EXPECT_FALSE(t.options.GetInterruptOnLoss());
        // The timeout loses its fraction in this form: 7.9 is read back as 7.0.
        EXPECT_DOUBLE_EQ(7.0, t.options.GetLossTimeout());
        EXPECT_NE(nullptr, ri.Find(10083, 0, 1, -1));
    }
}

struct RecordSetFixture : Fixture {
    SettingsRecordWriter writer;
    // The base class is complete by the time this body runs, so records can already register
    // itself with the writer.
    RecordSetFixture() { records.Register(writer); }
    SettingsRecordSet Write() {
        SettingsMemFile file;
        writer.WriteRecord(file, 1083, 0);
        writer.WriteRecord(file, 1092, 0);
        // Writing leaves the position at the end of the memory file, so it has to go back to the
        // start before the records are read.
        file.Seek(0);
        SettingsRecordSet set;
        set.ReadAll(file);
        return set;
    }
    void Apply(const SettingsRecordSet& set, std::array<int, 4> version, int count) {
        SettingsRecordReader r;
        r.Reset();
        r.recordingVersion = version;
        r.eventCount = count;
        records.ApplyTrackingEventRecords(r, 0, set);
        records.ApplyGlobalEventSettings(set);
    }
};

TEST(EventRecordSet, RoundTripAndTheVersionGateOfTheTolerance) {
    struct Case {
        std::array<int, 4> version;
        bool tolerance;
    };
    const Case cases[] = {{{3, 0, 0, 3}, false}, {{3, 0, 0, 4}, true}, {{4, 2, 0, 0}, true}, {{2, 9, 9, 9}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version[0] * 1000 + c.version[3]);
        RecordSetFixture t;
        StoredTrackingEvent a = Sample(0), b = Sample(2, 8);
        b.name = std::string(60, 'r');
        t.Add(a);
        t.Add(b);
        t.options.SetComputeWhenArmed(true);
        t.options.SetLossTimeout(3.0);
        const SettingsRecordSet set = t.Write();
        EXPECT_EQ(2, set.GetCount(1083));
        t.Clear();
        t.options.SetDefaults();
        t.Apply(set, c.version, 2);
        ASSERT_EQ(2, t.host.At(0).events->GetEventCount());
        ExpectSame(a, t.Stored(0), c.tolerance);
        // The record set cuts names at 49 characters, two fewer than the binary form.
        b.name.resize(49);
        ExpectSame(b, t.Stored(1), c.tolerance);
        if (!c.tolerance) {
            // When the version is too old, the tolerance is left as a new event has it, and the
            // stored value is ignored.
            EXPECT_EQ(KST_TrackEvent().angleTolerance, t.host.At(0).events->GetEvent(0)->angleTolerance);
        }
        EXPECT_TRUE(t.options.GetComputeWhenArmed());
        EXPECT_DOUBLE_EQ(3.0, t.options.GetLossTimeout());
    }
}

TEST(EventRecordSet, OldestFormWinsAndMissingHardwareTakesTheLineBack) {
    RecordSetFixture t;
    t.Add(Sample(0));
    SettingsRecordSet set = t.Write();
    // The set now holds the same event slot in two forms: 1083 with id 4 and the older 1054 with
    // id 5. Finding id 5 below shows that 1054 was used.
    auto old = SettingsRecord::MakeFixed(1054);
    ByteWriter w;
    w.I32(5);
    // The zeros place the next fields: 4 + 84 puts the seconds at offset 88 and the condition at
    // 96, and 100 + 44 puts the output line at 144.
    w.Zeros(84);
    w.F64(0.5); // seconds
    w.I32(1);   // condition
    w.Zeros(44);
    w.I32(3); // output line at 144
    old->Payload() = w.Take();
    set.AddRecord(std::move(old));
    t.Clear();
    t.host.frameRate = 30;
    t.host.outputsAvailable = false;
    t.Apply(set, {4, 3, 0, 0}, 1);
    ASSERT_EQ(1, t.host.At(0).events->GetEventCount());
    const KST_TrackEvent& e = *t.host.At(0).events->GetEvent(0);
    EXPECT_EQ(5, e.id);
    EXPECT_EQ(15, e.timeThreshold);
    EXPECT_EQ(1, e.condition);
    // Without hardware this form gives the line up and stores -1, unlike the text and binary
    // forms, which keep the number.
    EXPECT_EQ(-1, e.outputLine);
}

} // namespace
} // namespace kst
