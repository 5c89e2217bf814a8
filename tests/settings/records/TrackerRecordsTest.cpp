/*
 * Checks the body and LED tracker records against real engines: a filled engine is written, the
 * result is read into a fresh rig, and the second output or the engine's values are compared.
 * TrackerRig joins a host with two engines, one TrackerRecords and the readers and writers of all
 * three forms. Binary blocks name their source, text names it in a separate 1004 block, and the
 * rig applies record sets to source 0. Damaged and unusual input is made by editing written output
 * or typed in by hand.
 */
#include "settings/records/TrackerRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsDump.h"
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
using Rgb = TrackerRecords::Rgb;

// Values unlike an engine's defaults in every field. The older body versions apply only type 0
// and always switch the motion measure on, so a sample that survives them has both.
void FillEngine(SourceEngine& e, int objectBackground = 1) {
    e.SetObjectBackgroundType(objectBackground);
    e.SetBodyThreshold(77);
    e.SetContourTreatment(2);
    e.SetBodyDetailFilter(4);
    e.SetBodyCloseContourLevel(7);
    e.SetBodyMinArea(123);
    e.SetBodyMaxArea(4567);
    e.SetMotionMeasure(true);
    e.SetUseBackground(true);
    e.SetBodyTrackColor(10, 20, 30);
    e.SetBodyCGColor(40, 50, 60);
    e.SetBodyContourColor(70, 80, 90);
    e.SetBodyFillColor(100, 110, 120);
    e.SetLEDAutoColors(true);
    e.SetLEDDetailFilter(true);
    e.SetLEDMinArea(9);
    e.SetLEDMaxArea(999);
    e.SetAllLEDThresholds(201);
    for (int i = 0; i < 3; ++i) {
        // Steps of ten keep the LEDs apart and the added 0 to 4 keeps the five colours apart. For
        // the third LED k is 20, so its target is 200, 20, 1 and its fill is 160, 24, 5, the
        // values the tests look for.
        const auto k = static_cast<uint8_t>(i * 10);
        e.SetLEDActive(i, i != 1);
        e.SetLEDTargetColor(i, 200, k, 1);
        e.SetLEDTrackColor(i, 190, k + 1, 2);
        e.SetLEDCGColor(i, 180, k + 2, 3);
        e.SetLEDContourColor(i, 170, k + 3, 4);
        e.SetLEDFillColor(i, 160, k + 4, 5);
    }
}

Rgb LEDTarget(const SourceEngine& e, int i) {
    Rgb c{};
    e.GetLEDTargetColor(i, c[0], c[1], c[2]);
    return c;
}

Rgb LEDFill(const SourceEngine& e, int i) {
    Rgb c{};
    e.GetLEDFillColor(i, c[0], c[1], c[2]);
    return c;
}

// Two sources with real engines and the family registered on every form.
struct TrackerRig {
    // Members are initialised from top to bottom: the host must stand before the records, and the
    // environment and indexes before the readers and writers that take them.
    FakeSettingsEnvironment env;
    FakeRecordsHost host{2};
    TrackerRecords records{host};
    SettingsTextReader textReader{env};
    SettingsTextWriter textWriter;
    SettingsChunkIndex writeIndex, readIndex;
    SettingsBinaryReader binaryReader{env, readIndex};
    SettingsBinaryWriter binaryWriter{writeIndex};
    SettingsRecordWriter recordWriter;
    SettingsRecordReader recordReader;

    TrackerRig() {
        env.activeSources = 2;
        // small frames: nothing here depends on the size
        host.AddEngine(0, 160, 120);
        host.AddEngine(1, 160, 120);
        records.Register(textReader, textWriter);
        records.Register(binaryReader, binaryWriter);
        records.Register(recordWriter);
    }
    SourceEngine& Engine(int s) { return *host.GetEngine(s); }

    std::string WriteText(int number, int source) {
        TempFolder folder;
        const std::string path = folder.File("t.vqst");
        EXPECT_TRUE(WriteWholeTextFile(path, {{number, source}}, textWriter));
        return test::ReadTextFile(path);
    }
    void ReadText(const std::string& text) {
        // Starts from a reset reader, so nothing it kept from an earlier text carries over. A test
        // that needs the reader's state to persist has to call ReadAll itself.
        textReader.Reset();
        FilePtr f = test::MemoryStream(text);
        textReader.ReadAll(f.get());
    }
    std::string WriteBinary(uint16_t id, int source) {
        TempFolder folder;
        const std::string path = folder.File("b.vqst");
        {
            FilePtr f(std::fopen(path.c_str(), "wb"));
            settings_binary::WriteFileHeader(f.get());
            EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), id, source));
        }
        return test::ReadFileBytes(path);
    }
    // Hands the reader's result back instead of expecting success, because a damaged file is meant
    // to fail here.
    bool ReadBinary(const std::string& bytes) {
        binaryReader.Reset();
        FilePtr f = test::MemoryStream(bytes);
        std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
        return binaryReader.ReadAll(f.get());
    }
    std::vector<uint8_t> WriteRecord(int id, int source) {
        SettingsMemFile file;
        EXPECT_TRUE(recordWriter.WriteRecord(file, id, source));
        return file.Bytes();
    }
    void ApplyRecords(const std::vector<uint8_t>& bytes) {
        SettingsMemFile file(bytes);
        SettingsRecordSet set;
        set.ReadAll(file);
        ApplySet(set);
    }
    // Applies to source 0 only. The reset comes first because the LED count per animal is kept in
    // the reader, and a set without a general LED record must leave it at its start value.
    void ApplySet(const SettingsRecordSet& set) {
        recordReader.Reset();
        records.ApplyBodyTrackerRecord(recordReader, 0, set);
        records.ApplyLEDGeneralRecord(recordReader, 0, set);
        records.ApplyLEDSingleRecord(recordReader, 0, set);
    }
};

// Every record in every form it has: written from one engine, read into a fresh host, written
// again, the same bytes; and the values reached the fresh engine.
TEST(TrackerRecords, EveryRecordRoundTripsThroughAFreshEngineInEveryForm) {
    enum Form { Text, Binary, RecordSet };
    struct Case {
        Form form;
        int number;
    };
    const Case cases[] = {{Text, 1072},      {Text, 1045},      {Text, 1014},      {Text, 1073},
                          {Text, 1015},      {Text, 1016},      {Binary, 10072},   {Binary, 10073},
                          {Binary, 10016},   {RecordSet, 1072}, {RecordSet, 1045}, {RecordSet, 1014},
                          {RecordSet, 1073}, {RecordSet, 1015}, {RecordSet, 1016}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        TrackerRig from;
        const bool older = c.number == 1045 || c.number == 1014;
        // The older body versions take only background type 0. With type 1 the fresh engine would
        // keep its own value, and the second output could differ from the first.
        FillEngine(from.Engine(0), older ? 0 : 1);
        TrackerRig to;
        std::string first, second;
        if (c.form == Text) {
            first = from.WriteText(c.number, 0);
            to.ReadText(first);
            second = to.WriteText(c.number, 0);
        } else if (c.form == Binary) {
            first = from.WriteBinary(static_cast<uint16_t>(c.number), 0);
            ASSERT_TRUE(to.ReadBinary(first));
            second = to.WriteBinary(static_cast<uint16_t>(c.number), 0);
        } else {
            const std::vector<uint8_t> a = from.WriteRecord(c.number, 0);
            to.ApplyRecords(a);
            const std::vector<uint8_t> b = to.WriteRecord(c.number, 0);
            first.assign(a.begin(), a.end());
            second.assign(b.begin(), b.end());
        }
        EXPECT_EQ(first, second);
        const SourceEngine& e = to.Engine(0);
        // Binary ids lie 9000 above the record numbers, so 10072 becomes 1072 and one set of value
        // checks serves every form.
        const int record = c.number > 10000 ? c.number - 9000 : c.number;
        if (record == 1016) {
            EXPECT_TRUE(e.IsLEDActive(0));
            EXPECT_FALSE(e.IsLEDActive(1));
            EXPECT_EQ((Rgb{200, 20, 1}), LEDTarget(e, 2));
            EXPECT_EQ((Rgb{160, 24, 5}), LEDFill(e, 2));
        } else if (record == 1073 || record == 1015) {
            EXPECT_EQ(201, e.GetLEDThreshold(2));
            EXPECT_EQ(9, e.GetLEDMinArea());
            // Record 1015 has no maximum area, so the target keeps its default. The second engine
            // of the writing rig was never filled and supplies that default without fixing a
            // number here.
            EXPECT_EQ(record == 1073 ? 999 : from.Engine(1).GetLEDMaxArea(), e.GetLEDMaxArea());
        } else {
            EXPECT_EQ(77, e.GetBodyThreshold());
            EXPECT_EQ(7, e.GetBodyCloseContourLevel());
            EXPECT_EQ(123, e.GetBodyMinArea());
            EXPECT_EQ(older ? 0 : 1, e.GetObjectBackgroundType());
            // The 1014 form does not carry the contour treatment, so the fresh engine's 0 remains
            // although 2 was set in the source.
            EXPECT_EQ(record == 1014 ? 0 : 2, e.GetContourTreatment());
        }
        // the other source is untouched (both hold an engine's defaults)
        EXPECT_EQ(from.WriteText(record, 1), to.WriteText(record, 1));
    }
}

TEST(TrackerRecords, TextBlocksHaveTheirLinesInOrder) {
    TrackerRig rig;
    FillEngine(rig.Engine(0));
    rig.Engine(0).SetContourTreatment(7); // a value the property windows never set, still one line
    std::istringstream in(rig.WriteText(1072, 0) + rig.WriteText(1073, 0) + rig.WriteText(1016, 0));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(14u + 7u + 20u, lines.size());
    EXPECT_EQ("KST_1072\t//Whole body tracker", lines[0]);
    EXPECT_EQ("7\t//Cont treatment", lines[3]);
    EXPECT_EQ("4567\t//Body max area", lines[7]);
    EXPECT_EQ("100\t110\t120\t//Body fill contour color", lines[13]);
    EXPECT_EQ("KST_1073\t//LED tracker - general settings", lines[14]);
    EXPECT_EQ("3\t//Max num LED", lines[15]);
    EXPECT_EQ("201\t//LED threshold", lines[20]);
    EXPECT_EQ("KST_1016\t//LED tracker - single LED settings", lines[21]);
    EXPECT_EQ("0\t//LED 2 active", lines[24]);
    EXPECT_EQ("200\t20\t1\t//LED 3 target color", lines[28]);
    EXPECT_EQ("160\t24\t5\t//LED 3 contour fill color", lines[40]);
}

// A block written from a filled engine with one value line changed, read over the filled engine
// after `before` changed it.
TEST(TrackerRecords, TextBodyBlockRulesOfEachVersion) {
    using Check = std::function<void(SourceEngine&)>;
    // These put the engine into the opposite state before the text is read. Without that, a value
    // the reader ignored could not be told from one it applied.
    const Check none = [](SourceEngine&) {};
    const Check typeZero = [](SourceEngine& e) { e.SetObjectBackgroundType(0); };
    const Check motionOff = [](SourceEngine& e) { e.SetMotionMeasure(false); };
    struct Case {
        const char* what;
        int number;
        int line; // value line, from 0
        const char* value;
        Check before;
        Check expect;
    };
    const Case cases[] = {
        {"type 2 is ignored", 1072, 0, "2", none, [](SourceEngine& e) { EXPECT_EQ(1, e.GetObjectBackgroundType()); }},
        {"type 0 is taken", 1072, 0, "0", none, [](SourceEngine& e) { EXPECT_EQ(0, e.GetObjectBackgroundType()); }},
        {"older form: type 1 is ignored", 1014, 0, "1", typeZero,
         [](SourceEngine& e) { EXPECT_EQ(0, e.GetObjectBackgroundType()); }},
        {"older form: type 0 is taken", 1045, 0, "0", none,
         [](SourceEngine& e) { EXPECT_EQ(0, e.GetObjectBackgroundType()); }},
        {"threshold 300 is clamped", 1072, 1, "300", none, [](SourceEngine& e) { EXPECT_EQ(255, e.GetBodyThreshold()); }},
        {"treatment 5 is ignored, the next line is still the detail filter", 1072, 2, "5",
         [](SourceEngine& e) { e.SetBodyDetailFilter(0); },
         [](SourceEngine& e) {
             // The 2 is the engine's own value, kept because 5 was refused. The filter was set to
             // 0 beforehand, so its 4 can only come from the following line: a refused value still
             // uses up its line.
             EXPECT_EQ(2, e.GetContourTreatment());
             EXPECT_EQ(4, e.GetBodyDetailFilter());
         }},
        {"treatment 3 is taken by 1072", 1072, 2, "3", none, [](SourceEngine& e) { EXPECT_EQ(3, e.GetContourTreatment()); }},
        {"treatment 3 is ignored by 1045", 1045, 2, "3", none, [](SourceEngine& e) { EXPECT_EQ(2, e.GetContourTreatment()); }},
        {"detail 12 is clamped", 1072, 3, "12", none, [](SourceEngine& e) { EXPECT_EQ(10, e.GetBodyDetailFilter()); }},
        {"oldest form: motion measure 0 switches it on", 1014, 5, "0", motionOff,
         [](SourceEngine& e) { EXPECT_TRUE(e.GetMotionMeasure()); }},
        {"motion measure 0 switches it off", 1072, 7, "0", none, [](SourceEngine& e) { EXPECT_FALSE(e.GetMotionMeasure()); }},
        {"use background read as a flag", 1072, 8, "-1", none, [](SourceEngine& e) { EXPECT_FALSE(e.GetUseBackground()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackerRig rig;
        FillEngine(rig.Engine(0));
        std::istringstream in(rig.WriteText(c.number, 0));
        std::string text, l;
        for (int valueLine = -1; std::getline(in, l); ++valueLine) // the tag line first
            text += (valueLine == c.line ? std::string(c.value) + "\t//changed" : l) + "\n";
        // Runs after the block was written, so the change is in the engine alone and the text
        // still holds the filled values.
        c.before(rig.Engine(0));
        rig.ReadText(text);
        c.expect(rig.Engine(0));
    }
}

TEST(TrackerRecords, TextLEDListsTakeAtMostThreeAndStayInStep) {
    // Count 2: two lines per list; the third LED keeps its values; 1073's threshold reaches all three.
    {
        TrackerRig rig;
        FillEngine(rig.Engine(0));
        // With a count of 2 each list has two lines: the flags 0 and 1, then five colour lists.
        // The first list gives the targets 1, 2, 3 and 4, 5, 6, the last gives fills of 8s and 9s,
        // and the 7s between fill the other three.
        rig.ReadText("KST_1016\t//LED tracker - single LED settings\n2\t\n0\t\n1\t\n"
                     "1\t2\t3\t\n4\t5\t6\t\n7\t7\t7\t\n7\t7\t7\t\n7\t7\t7\t\n7\t7\t7\t\n7\t7\t7\t\n7\t7\t7\t\n8\t8\t8\t\n9\t9\t9\t\n"
                     "KST_1073\t\n3\t\n0\t\n0\t\n5\t\n6\t\n44\t\n");
        const SourceEngine& e = rig.Engine(0);
        EXPECT_FALSE(e.IsLEDActive(0));
        EXPECT_TRUE(e.IsLEDActive(1));
        // The block says nothing of a third LED, so this is still the state FillEngine gave it.
        EXPECT_TRUE(e.IsLEDActive(2));
        EXPECT_EQ((Rgb{1, 2, 3}), LEDTarget(e, 0));
        EXPECT_EQ((Rgb{4, 5, 6}), LEDTarget(e, 1));
        EXPECT_EQ((Rgb{200, 20, 1}), LEDTarget(e, 2));
        EXPECT_EQ((Rgb{9, 9, 9}), LEDFill(e, 1));
        EXPECT_EQ((Rgb{160, 24, 5}), LEDFill(e, 2));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(44, e.GetLEDThreshold(i));
        EXPECT_EQ(3, rig.textReader.GetLEDCount());
    }
    // Count 5: five lines per list, the first three taken, the block after it read in step.
    {
        TrackerRig rig;
        std::string text = "KST_1016\t\n5\t\n1\t\n0\t\n1\t\n0\t\n0\t\n";
        // The red value is ten times the list plus the LED's place from 1. The third LED gets 3 in
        // the first list and 43 in the last, so a list read one line out of step would show a
        // different number.
        for (int list = 0; list < 5; ++list)
            for (int i = 0; i < 5; ++i) text += std::to_string(list * 10 + i + 1) + "\t0\t0\t\n";
        text += "KST_1073\t\n3\t\n1\t\n1\t\n11\t\n22\t\n33\t\n";
        rig.ReadText(text);
        const SourceEngine& e = rig.Engine(0);
        EXPECT_TRUE(e.IsLEDActive(0));
        EXPECT_FALSE(e.IsLEDActive(1));
        EXPECT_TRUE(e.IsLEDActive(2));
        EXPECT_EQ((Rgb{3, 0, 0}), LEDTarget(e, 2));
        EXPECT_EQ((Rgb{43, 0, 0}), LEDFill(e, 2));
        // The 1073 block ends with 11, 22 and 33. Finding 33 as threshold and 22 as maximum area
        // shows that the two surplus lines of each 1016 list were read and dropped.
        EXPECT_EQ(33, e.GetLEDThreshold(0));
        EXPECT_EQ(22, e.GetLEDMaxArea());
    }
    // A damaged count reads to the end of the file and stops there.
    {
        TrackerRig rig;
        FillEngine(rig.Engine(0));
        // The count is the largest signed 32-bit number while only two flag lines follow. The loop
        // has to end with the file rather than the count, and colours that have no line come out
        // as zeros.
        rig.ReadText("KST_1016\t\n2147483647\t\n0\t\n0\t\n");
        EXPECT_FALSE(rig.Engine(0).IsLEDActive(0));
        EXPECT_FALSE(rig.Engine(0).IsLEDActive(1));
        EXPECT_EQ((Rgb{0, 0, 0}), LEDTarget(rig.Engine(0), 0));
    }
    // A 1073 threshold above one byte is the brightest, not its low bits.
    {
        TrackerRig rig;
        rig.ReadText("KST_1073\t\n3\t\n0\t\n0\t\n5\t\n6\t\n300\t\n");
        // 300 cut to one byte would be 44, a dark threshold instead of the brightest.
        EXPECT_EQ(255, rig.Engine(0).GetLEDThreshold(1));
    }
}

TEST(TrackerRecords, BlocksOfInactiveSourcesAndChecksApplyNothing) {
    TrackerRig rig;
    FillEngine(rig.Engine(0));
    const std::string filled = rig.WriteText(1072, 0) + rig.WriteText(1016, 0);
    TrackerRig target;
    // source 4 is not active: its blocks are read and dropped, the block after them still applies
    target.ReadText("KST_1004\t\n4\t\n" + filled + "KST_1004\t\n0\t\nKST_1073\t\n3\t\n0\t\n0\t\n5\t\n6\t\n99\t\n");
    EXPECT_NE(77, target.Engine(0).GetBodyThreshold());
    EXPECT_EQ(99, target.Engine(0).GetLEDThreshold(0));
    // In check mode the same reader goes through the blocks without applying them, so the body
    // threshold of 77 must still be absent afterwards.
    target.textReader.SetCheckOnly(true);
    FilePtr f = test::MemoryStream(filled);
    target.textReader.ReadAll(f.get());
    EXPECT_NE(77, target.Engine(0).GetBodyThreshold());
}

// The later object-contour form has no reader: only the body check knows its motion-measure line.
TEST(TrackerRecords, LaterBodyFormIsCheckedAndNotApplied) {
    TrackerRig rig;
    FillEngine(rig.Engine(0));
    std::string later = "KST_1090\t//Whole body tracker\n";
    for (int line = 0; line < 13; ++line) later += (line == 7 ? "1" : "3") + std::string("\t\n");
    for (bool live : {false, true}) {
        SCOPED_TRACE(live);
        rig.env.motionMeasure[0] = live;
        rig.textReader.Reset();
        rig.textReader.SetCheckOnly(true);
        FilePtr f = test::MemoryStream(later);
        // The check compares the file's motion measure, 1, with the live value in the environment:
        // 0 means they agree and 1 that they differ. The engine's own setting is on in both passes
        // and plays no part.
        EXPECT_EQ(live ? 0 : 1, rig.textReader.CheckBodySettings(f.get()));
        rig.textReader.SetCheckOnly(false);
    }
    TrackerRig fresh;
    const std::string untouched = fresh.WriteText(1072, 0);
    fresh.ReadText(later + rig.WriteText(1073, 0));
    EXPECT_EQ(untouched, fresh.WriteText(1072, 0));
    EXPECT_EQ(201, fresh.Engine(0).GetLEDThreshold(0)); // the block after it is read in step
}

TEST(TrackerRecords, LEDsMapTo3DInTheTextFormOnlyWhileTrackingLEDs) {
    TrackerRig rig;
    FillEngine(rig.Engine(0));
    const std::string text = rig.WriteText(1016, 0);
    const std::string binary = rig.WriteBinary(10016, 0);
    // Source, LED and active flag: the flags are the ones FillEngine sets, with the middle LED
    // off. An inactive LED is still reported.
    const std::vector<FakeRecordsHost::PointMapping> all = {{0, 0, true}, {0, 1, false}, {0, 2, true}};
    // In mode 3 the text block leaves the mapping alone, while the binary block below maps the
    // LEDs in the same mode. Mode 2 is the one that tracks LEDs and lets the text form map them
    // too.
    rig.host.globalTrackingMode = 3;
    rig.ReadText(text);
    EXPECT_TRUE(rig.host.pointMappings.empty());
    ASSERT_TRUE(rig.ReadBinary(binary));
    EXPECT_EQ(all, rig.host.pointMappings);
    rig.host.pointMappings.clear();
    rig.host.globalTrackingMode = 2;
    rig.ReadText(text);
    EXPECT_EQ(all, rig.host.pointMappings);
}

TEST(TrackerRecords, BinaryBlocksGoToTheSourceTheyName) {
    TrackerRig rig;
    FillEngine(rig.Engine(1));
    std::string file = rig.WriteBinary(10072, 1);
    // Every WriteBinary result begins with a file header. It is cut off here so that the joined
    // file has a single one, followed by plain blocks.
    for (uint16_t id : {10073, 10016}) file += rig.WriteBinary(id, 1).substr(settings_binary::kHeaderSize);
    // a copy naming source 5 of two: read and indexed, not applied
    std::string stray = rig.WriteBinary(10072, 1).substr(settings_binary::kHeaderSize);
    // With the file header gone, byte 6 of the block is the low byte of its source number.
    stray[6] = 5;
    TrackerRig to;
    ASSERT_TRUE(to.ReadBinary(file + stray));
    EXPECT_EQ(rig.WriteBinary(10072, 1), to.WriteBinary(10072, 1));
    EXPECT_EQ(rig.WriteBinary(10016, 1), to.WriteBinary(10016, 1));
    // A new rig supplies the defaults, so equality shows that no block meant for source 1 reached
    // source 0.
    EXPECT_EQ(TrackerRig().WriteBinary(10072, 0), to.WriteBinary(10072, 0));
    EXPECT_NE(nullptr, to.readIndex.Find(10072, 5, -1, -1));
    EXPECT_EQ(3, to.binaryReader.GetLEDCount());

    // An LED block whose count exceeds the file stops the reading; nothing of it is applied.
    std::string damaged = rig.WriteBinary(10016, 0);
    // Six bytes open the block, the four-byte source follows, and then comes the LED count, whose
    // low byte goes from 3 to 127. The block now claims far more LEDs than the file has bytes for.
    damaged[settings_binary::kHeaderSize + 6 + 4] = 0x7f;
    TrackerRig fresh;
    EXPECT_FALSE(fresh.ReadBinary(damaged));
    EXPECT_EQ(TrackerRig().WriteBinary(10016, 0), fresh.WriteBinary(10016, 0));
}

// A setting changed while an overlay is current rewrites its block in place.
TEST(TrackerRecords, BinaryBlocksAreRewrittenInPlace) {
    TrackerRig rig;
    FillEngine(rig.Engine(0));
    TempFolder folder;
    const std::string path = folder.File("overlay.vqst");
    // Writing the whole file also records the blocks in the index that the same binary writer
    // uses, so the updates below work on a file whose blocks it knows.
    ASSERT_TRUE(WriteWholeBinaryFile(path, {{10072, 0}, {10073, 0}, {10016, 0}}, rig.binaryWriter, rig.writeIndex));
    const std::string before = test::ReadFileBytes(path);
    rig.Engine(0).SetBodyThreshold(12);
    rig.Engine(0).SetLEDFillColor(2, 1, 2, 3);
    for (uint16_t id : {10072, 10016}) EXPECT_EQ(BlockUpdate::Rewritten, rig.binaryWriter.UpdateBlock(path, id, 0, -1, -1));
    // The new values take as many bytes as the old ones. A change of size would shift the blocks
    // behind them.
    EXPECT_EQ(before.size(), test::ReadFileBytes(path).size());
    TrackerRig to;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(to.binaryReader.ReadAll(f.get()));
    EXPECT_EQ(12, to.Engine(0).GetBodyThreshold());
    EXPECT_EQ((Rgb{1, 2, 3}), LEDFill(to.Engine(0), 2));
    // The general LED block lies between the two rewritten ones and was not updated, so its 201
    // shows that neither write ran into it.
    EXPECT_EQ(201, to.Engine(0).GetLEDThreshold(0));
}

// The body versions are tried in the order 1014, 1045, 1072 and the general LED versions as 1015,
// then 1073, wherever they stand in the set. A version that occurs twice is passed over, and with
// no other left the engine stays as it was.
TEST(TrackerRecords, RecordSetTakesTheFirstVersionHeldExactlyOnce) {
    auto body = [](int id, int threshold) {
        auto r = SettingsRecord::MakeFixed(id);
        r->Payload()[4] = static_cast<uint8_t>(threshold);
        return r;
    };
    auto general = [](int id, int threshold) {
        auto r = SettingsRecord::MakeFixed(id);
        r->Payload()[0] = 2; // LEDs
        // The threshold sits four bytes later in 1073, because that version has the maximum area
        // which 1015 lacks. With the wrong offset the reader would find 0.
        r->Payload()[id == 1015 ? 12 : 16] = static_cast<uint8_t>(threshold);
        return r;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> records; // id, threshold
        int bodyThreshold;                         // 0: none applied
        int ledThreshold;
    };
    const Case cases[] = {
        {"1014 before 1072", {{1072, 72}, {1014, 14}}, 14, 0},
        {"1045 before 1072", {{1072, 72}, {1045, 45}}, 45, 0},
        {"two 1072 and nothing else", {{1072, 72}, {1072, 73}}, 0, 0},
        {"two 1014: the next version", {{1014, 14}, {1014, 15}, {1072, 72}}, 72, 0},
        {"1015 before 1073", {{1073, 73}, {1015, 15}}, 0, 15},
        {"two 1015: 1073", {{1015, 15}, {1015, 16}, {1073, 73}}, 0, 73},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackerRig rig;
        SettingsRecordSet set;
        for (auto [id, t] : c.records) set.AddRecord(id == 1015 || id == 1073 ? general(id, t) : body(id, t));
        // Read before the set is applied, so a case in which nothing applies can require the
        // engine's own value without naming it.
        const int bodyBefore = rig.Engine(0).GetBodyThreshold(), ledBefore = rig.Engine(0).GetLEDThreshold(0);
        rig.ApplySet(set);
        EXPECT_EQ(c.bodyThreshold != 0 ? c.bodyThreshold : bodyBefore, rig.Engine(0).GetBodyThreshold());
        EXPECT_EQ(c.ledThreshold != 0 ? c.ledThreshold : ledBefore, rig.Engine(0).GetLEDThreshold(0));
        // Both general records say 2 LEDs, so 2 appears only when one of them was applied; 3 is
        // what the reset leaves. Two is used because a record saying 3 could not be told from
        // none.
        EXPECT_EQ(c.ledThreshold != 0 ? 2 : 3, rig.recordReader.ledsPerAnimal);
    }
}

TEST(TrackerRecords, RecordSetLEDRecordTakesTheFirstThreeOfItsCount) {
    TrackerRig rig;
    FillEngine(rig.Engine(0));
    auto rec = SettingsRecord::MakeVariable(1016, 4);
    // Part 0 holds one flag byte for each LED, and parts 1 to 5 hold three colour bytes each. Red
    // is ten times the part plus the LED, so the third LED has 12 as target and 52 as fill. The
    // flags are the reverse of FillEngine's, so each must change.
    for (size_t k = 0; k < 4; ++k) {
        rec->Part(0)[k] = k == 1 ? 1 : 0;
        for (size_t l = 1; l < 6; ++l) rec->Part(l)[3 * k] = static_cast<uint8_t>(l * 10 + k);
    }
    SettingsRecordSet set;
    set.AddRecord(std::move(rec));
    rig.ApplySet(set);
    const SourceEngine& e = rig.Engine(0);
    EXPECT_FALSE(e.IsLEDActive(0));
    EXPECT_TRUE(e.IsLEDActive(1));
    EXPECT_FALSE(e.IsLEDActive(2));
    EXPECT_EQ((Rgb{12, 0, 0}), LEDTarget(e, 2));
    EXPECT_EQ((Rgb{52, 0, 0}), LEDFill(e, 2));
    // The record's own count of 4 is not taken over as the number of LEDs per animal.
    EXPECT_EQ(3, rig.recordReader.ledsPerAnimal);
}

TEST(TrackerRecords, DumpsNameTheRecords) {
    TrackerRig rig;
    TempFolder folder;
    const std::string text = folder.File("t.vqst"), binary = folder.File("b.vqst");
    ASSERT_TRUE(WriteWholeTextFile(text, {{1072, 0}, {1073, 0}, {1016, 0}}, rig.textWriter));
    // The second block goes in without its file header, since the dump expects one header and then
    // blocks.
    test::WriteFileBytes(binary, rig.WriteBinary(10072, 0) + rig.WriteBinary(10016, 0).substr(settings_binary::kHeaderSize));
    std::string out;
    settings_dump::DumpTextFile(text, out);
    EXPECT_NE(std::string::npos, out.find("block 1072 //Whole body tracker")) << out;
    EXPECT_NE(std::string::npos, out.find("block 1073 //LED tracker - general settings")) << out;
    EXPECT_NE(std::string::npos, out.find("block 1016 //LED tracker - single LED settings")) << out;
    // Emptied so that the searches below cannot be satisfied by what the text dump left.
    out.clear();
    settings_dump::DumpBinaryFile(binary, out);
    // The dump shows a binary block under its record number, so block 10072 is listed as 1072 with
    // the same title as in the text form.
    EXPECT_NE(std::string::npos, out.find("record 1072 //Whole body tracker")) << out;
    EXPECT_NE(std::string::npos, out.find("record 1016 //LED tracker - single LED settings")) << out;
}

} // namespace
} // namespace kst
