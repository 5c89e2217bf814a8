// The settings text export of a recording's records: blocks, their order and the counts that
// earlier blocks hand to later ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ExtractTestSupport.h"
#include "experiments/extractor/SettingsTextExporter.h"

namespace kst {
namespace {

using test::AddFixed;
using test::PutF32;
using test::PutF64;
using test::PutI32;
using test::PutText;

// Builds settings records in memory, exports them as text and checks the blocks that come out.
// Tests write records to a SettingsMemFile; Export reads them back as a set, runs
// SettingsTextExporter into a memory stream and splits the result into lines, in which Has looks
// for one line and Block for a block under its KST_ tag. The exporter hands counts from one block
// to later ones, so the order of the written records is part of a test's input. This overload
// takes the caller's exporter, so that its counts can be read afterwards.
std::vector<std::string> Export(SettingsTextExporter& e, SettingsMemFile& mem, int view,
                                std::array<int, 4> version = {4, 0, 0, 0})
{
    const SettingsRecordSet set = test::ReadSet(mem);
    char* bytes = nullptr;
    size_t size = 0;
    // The stream allocates and grows the buffer itself. bytes and size are valid once the stream
    // is flushed or closed, so fclose has to come before the loop, and the buffer must be released
    // with free.
    std::FILE* f = open_memstream(&bytes, &size);
    // The version has to be known before WriteAll, since it decides the form and even the presence
    // of lines, such as the brightness in block 1008.
    e.SetVersion(version);
    e.WriteAll(f, set, view);
    std::fclose(f);
    std::vector<std::string> lines;
    std::string line;
    for (size_t k = 0; k < size; ++k) {
        // Splits at the line feed alone; a carriage return would stay in the line and break the
        // exact comparisons.
        if (bytes[k] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(bytes[k]);
        }
    }
    // Keeps a last line that has no line feed.
    if (!line.empty()) lines.push_back(line);
    std::free(bytes);
    return lines;
}

// Uses a new exporter for the call, so no count from an earlier export can reach this one.
std::vector<std::string> Export(SettingsMemFile& mem, int view = 0, std::array<int, 4> version = {4, 0, 0, 0})
{
    SettingsTextExporter e;
    return Export(e, mem, view, version);
}

// Compares whole lines, so the value, the tab and the text after it must all match.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines from the tag line of id (inclusive) up to the next tag line.
std::vector<std::string> Block(const std::vector<std::string>& lines, const std::string& tag, int which = 0)
{
    std::vector<std::string> out;
    for (size_t k = 0; k < lines.size(); ++k) {
        // rfind with position 0 tests for a prefix. which is counted down on matching lines only,
        // because the left side is evaluated first: with which = 1 the first match is skipped and
        // the second taken.
        if (lines[k].rfind(tag, 0) != 0 || which-- > 0) continue;
        out.push_back(lines[k]);
        for (size_t j = k + 1; j < lines.size() && lines[j].rfind("KST_", 0) != 0; ++j) out.push_back(lines[j]);
        // One block at most is returned; without a match the result is empty, which tests use to
        // show that a block was not written.
        break;
    }
    return out;
}

// Stores the owner in byte 0, the operation 3 at offset 4 and up to five floats from offset 8.
// Shape records differ in size, so the loop stops at the end of the payload: with 24 bytes the
// fourth float ends exactly at 24 and the fifth is left out.
void AddShape(SettingsMemFile& mem, int id, int owner, std::array<float, 5> v)
{
    AddFixed(mem, id, [&](std::vector<uint8_t>& p) {
        p[0] = static_cast<uint8_t>(owner);
        PutI32(p, 4, 3);
        for (size_t k = 0; k < 5 && 8 + 4 * k + 4 <= p.size(); ++k) PutF32(p, 8 + 4 * k, v[k]);
    });
}

TEST(SettingsTextExport, BlocksForExactlyOneRecordAreSkippedForNoneOrSeveral)
{
    SettingsMemFile two;
    AddFixed(two, 1044);
    AddFixed(two, 1044);
    EXPECT_FALSE(Has(Export(two), "KST_1044\t//3D settings"));
    SettingsMemFile one;
    // The board sizes are written one higher than stored: 6 gives 7, and the untouched height 0
    // gives 1.
    AddFixed(one, 1044, [](std::vector<uint8_t>& p) { PutI32(p, 0, 6); });
    const auto lines = Export(one);
    EXPECT_EQ(Block(lines, "KST_1044"),
              (std::vector<std::string>{"KST_1044\t//3D settings", "7\t//Board width", "1\t//Board height",
                                        "0.000000\t//Square size", "0\t//N calib frames",
                                        "0\t//Time delay between calibration frames", "0\t//Time delay after reference frame",
                                        "0\t//Measure reference frame quality", "0\t//Vertical reference",
                                        "0\t//Do advanced calib"}));
}

TEST(SettingsTextExport, FileSettingsFollowTheRecordingsVersion)
{
    SettingsMemFile mem;
    AddFixed(mem, 1008, [](std::vector<uint8_t>& p) {
        PutText(p, 0, "/old/path.avi");
        p[512] = 15;
        p[513] = 20;
    });
    struct Case {
        std::array<int, 4> version;
        std::vector<std::string> lines;
    };
    // The same bytes 15 and 20 are written as they are for 3.0, divided by ten for 4.0, and not at
    // all for 3.1. The stored path is replaced by NA in all three.
    const Case cases[] = {
        {{3, 0, 0, 0}, {"KST_1008\t//File settings", "NA\t//File name", "15\t//Brightness", "20\t//Contrast"}},
        {{4, 0, 0, 0}, {"KST_1008\t//File settings", "NA\t//File name", "1.50\t//Brightness", "2.00\t//Contrast"}},
        {{3, 1, 0, 0}, {"KST_1008\t//File settings", "NA\t//File name"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Block(Export(mem, 0, c.version), "KST_1008"), c.lines) << c.version[1];
}

TEST(SettingsTextExport, StartAndStopConditionsWriteTheLinesTheirModesHave)
{
    SettingsMemFile mem;
    AddFixed(mem, 1085, [](std::vector<uint8_t>& p) {
        PutI32(p, 0, 3); // no start mode of this value
        PutI32(p, 12, 30);
        PutI32(p, 16, -1);
        PutI32(p, 20, 1);
        PutI32(p, 28, 5);
        PutI32(p, 36, 2);
    });
    // Start mode 3 gets no line, so the block goes straight on to the hours. The start input -1 is
    // written as stored, and the stop part has its mode line because mode 1 is known.
    EXPECT_EQ(Block(Export(mem), "KST_1085"),
              (std::vector<std::string>{"KST_1085\t//Start and Stop Conditions", "0\t//Hours", "0\t//Minutes", "30\t//Seconds",
                                        "-1\t//Start Input", "1\t//Stop recording after time period", "0\t//Hours",
                                        "5\t//Minutes", "0\t//Seconds", "2\t//Stop Input"}));
    SettingsMemFile older;
    AddFixed(older, 1082, [](std::vector<uint8_t>& p) { PutI32(p, 0, 1); });
    const auto b = Block(Export(older), "KST_1082");
    // The 1082 form has three lines after the start mode and three after the stop mode, and none
    // for inputs. The assert stops the test before b is indexed.
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[1], "1\t//Start recording after time period");
    EXPECT_EQ(b[5], "0\t//Stop recording when Stop Rec button pressed");
}

TEST(SettingsTextExport, CountsOfEarlierBlocksSizeTheListsAfterThemWithinWhatTheRecordsHold)
{
    // Writes a variable record with n entries and sets its whole first part to 1.
    const auto flags = [](SettingsMemFile& mem, int id, int n) {
        auto r = SettingsRecord::MakeVariable(id, n);
        std::fill(r->Part(0).begin(), r->Part(0).end(), 1);
        r->Write(mem);
    };
    // No LED record: the MMF and averaged-centre blocks of LEDs hold their count line only.
    SettingsMemFile none;
    flags(none, 1032, 3);
    flags(none, 1020, 3);
    auto lines = Export(none);
    EXPECT_EQ(Block(lines, "KST_1032"), (std::vector<std::string>{"KST_1032\t//MMF data for for LED tracking", "0\t//Max num LED"}));
    EXPECT_EQ(Block(lines, "KST_1020").size(), 2u);
    // Three LEDs named by 1016, but a damaged MMF record with one flag: one line, and a count that says so.
    SettingsMemFile some;
    // Record 1016 comes first because it supplies the LED count. The later lists take the smaller
    // of that count and their own length: one line for 1032, three for 1020.
    flags(some, 1016, 3);
    flags(some, 1032, 1);
    flags(some, 1020, 3);
    lines = Export(some);
    // Tag line, count line and six lines for each of the three LEDs, 20 in all.
    EXPECT_EQ(Block(lines, "KST_1016").size(), 1u + 1u + 3u * 6u);
    EXPECT_EQ(Block(lines, "KST_1032"), (std::vector<std::string>{"KST_1032\t//MMF data for for LED tracking",
                                                                  "1\t//Max num LED", "1\t//LED 1 cent. grav. to MMF"}));
    EXPECT_EQ(Block(lines, "KST_1020").size(), 5u);
    // A list longer than the tracker's is cut to three LEDs.
    SettingsMemFile many;
    flags(many, 1016, 40);
    EXPECT_EQ(Block(Export(many), "KST_1016").size(), 1u + 1u + 3u * 6u);
    // The MMF blocks belong to the recording of view 0 only.
    EXPECT_FALSE(Has(Export(some, 1), "KST_1032\t//MMF data for for LED tracking"));
}

TEST(SettingsTextExport, MarkerCountsComeFromTheGeneralSettingsOfEveryForm)
{
    SettingsMemFile mem;
    AddFixed(mem, 1088, [](std::vector<uint8_t>& p) { PutI32(p, 0, 12); });
    auto markers = SettingsRecord::MakeVariable(1018, 12);
    // Flag 4 counts from zero, so it belongs to marker 5. Its line is number 6 of the block, after
    // the tag, the count and four other flags.
    markers->Part(0)[4] = 1;
    markers->Write(mem);
    auto hsv = SettingsRecord::MakeVariable(1065, 5); // a record shorter than twelve markers
    hsv->Write(mem);
    // Kept by the test so that MarkerCount can be asked after the export.
    SettingsTextExporter e;
    const auto lines = Export(e, mem, 0);
    EXPECT_EQ(e.MarkerCount(), 12);
    const auto b = Block(lines, "KST_1018");
    // Twelve markers with seven lines each, after the tag and the count: 86 lines.
    ASSERT_EQ(b.size(), 2u + 7u * 12u);
    EXPECT_EQ(b[1], "12\t//Max num markers");
    EXPECT_EQ(b[6], "1\t//Marker 5 active");
    // The five stored markers limit this block, not the count of twelve: 2 + 6 * 5 = 32 lines.
    EXPECT_EQ(Block(lines, "KST_1065").size(), 2u + 6u * 5u);
}

TEST(SettingsTextExport, EveryVisualisationFormKeepsItsSpaceAfterTheWholeTrackLine)
{
    {
        SettingsMemFile mem;
        // This form keeps the number of track points in the single byte 2; form 1100 below has a
        // four-byte integer at offset 4.
        AddFixed(mem, 1019, [](std::vector<uint8_t>& p) {
            p[1] = 1;
            p[2] = 60;
            PutF32(p, 28, 0.25f);
        });
        const auto b = Block(Export(mem), "KST_1019");
        ASSERT_EQ(b.size(), 17u);
        EXPECT_EQ(b[2], "1\t//Show whole track");
        // The leading space is part of the text format, so a change that trims it fails here.
        EXPECT_EQ(b[3], " 60\t//Track points to show");
        EXPECT_EQ(b[15], "0.25\t//Contour transpar");
    }
    // The form a recording of this program holds.
    SettingsMemFile mem;
    AddFixed(mem, 1100, [](std::vector<uint8_t>& p) {
        p[1] = 1;
        PutI32(p, 4, 250);
    });
    const auto b = Block(Export(mem), "KST_1100");
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ(b[2], "1\t//Show whole track");
    EXPECT_EQ(b[3], " 250\t//Number of track points to show when part of trajectory");
}

TEST(SettingsTextExport, ShapesFollowTheirOwnersInRecordOrder)
{
    SettingsMemFile mem;
    AddFixed(mem, 1004, [](std::vector<uint8_t>& p) { PutI32(p, 0, 0); });
    // The 3 at offset 64 matches the arena shapes that follow: rectangle, freehand and circle. The
    // points in 1029 belong to the freehand shape and come on top of that number.
    AddFixed(mem, 1022, [](std::vector<uint8_t>& p) {
        PutText(p, 4, "Box");
        PutI32(p, 64, 3);
        PutI32(p, 68, 3); // three zones said, two stored
    });
    AddShape(mem, 1027, 0, {1, 2, 3, 4, 5});
    AddShape(mem, 1028, 0, {0.5f, 0, 0, 0, 0});
    // Four points are eight floats, x and y in turn, and are written one pair to a line.
    auto points = SettingsRecord::MakeVariable(1029, 4);
    for (size_t k = 0; k < 8; ++k) PutF32(points->Part(0), 4 * k, static_cast<float>(k));
    points->Write(mem);
    AddShape(mem, 1025, 0, {10, 20, 30, 40, 50});
    // Index 2 gives the name ZD1.3, and the 1 at offset 76 announces the one circle after it.
    AddFixed(mem, 1077, [](std::vector<uint8_t>& p) {
        PutI32(p, 0, 2);
        PutI32(p, 76, 1);
    });
    AddShape(mem, 1025, 1, {10, 20, 30, 40, 50});
    AddFixed(mem, 1076, [](std::vector<uint8_t>& p) {
        PutI32(p, 0, 0);
        PutI32(p, 68, 5); // five shapes said, a tracking event follows
    });
    AddShape(mem, 1026, 1, {1, 1, 1, 1, 0});
    AddFixed(mem, 1037);
    const auto lines = Export(mem);
    std::vector<std::string> tags;
    for (const std::string& l : lines)
        if (l.rfind("KST_", 0) == 0) tags.push_back(l);
    // The tags must come in the order of the records, with shapes directly after their owner. The
    // static zone announces five shapes, but its list ends at record 1037, which is then written
    // as a block of its own.
    EXPECT_EQ(tags, (std::vector<std::string>{"KST_1004\t//View info", "KST_1022\t//Arena", "KST_1027\t//Rect shape",
                                              "KST_1028\t//Freehand shape", "KST_1029\t//Points in freehand shape",
                                              "KST_1025\t//Circle shape", "KST_1077\tZone ZD1.3", "KST_1025\t//Circle shape",
                                              "KST_1076\t//Zone ZS1.1", "KST_1026\t//Ellipse shape",
                                              "KST_1037\t//Speed window size common settings"}));
    EXPECT_EQ(Block(lines, "KST_1029"),
              (std::vector<std::string>{"KST_1029\t//Points in freehand shape", "4\t//Num point in freehand shape",
                                        "0.000000\t1.000000", "2.000000\t3.000000", "4.000000\t5.000000",
                                        "6.000000\t7.000000"}));
    // The arena's circle keeps all five numbers, unlike the circle of the dynamic zone.
    EXPECT_EQ(Block(lines, "KST_1025", 0).back(), "10.000000\t20.000000\t30.000000\t40.000000\t50.000000");
    // The dynamic zone's circle moves with its object: its place is not part of the settings.
    EXPECT_EQ(Block(lines, "KST_1025", 1),
              (std::vector<std::string>{"KST_1025\t//Circle shape", "1\t//for zone", "3\t//Operation",
                                        "0.000000\t0.000000\t30.000000\t40.000000\t0.000000"}));
    EXPECT_EQ(Block(lines, "KST_1077").size(), 11u);
    EXPECT_EQ(Block(lines, "KST_1077")[1], "2\t//Zone ZD1.3 index");
}

TEST(SettingsTextExport, EventBlocksHoldTheLinesOfTheirForm)
{
    // All forms get the same payload here, so differences in the number of lines come from the
    // form, the type or the version. The double at offset 80 is the one written as angle
    // tolerance.
    const auto event = [](SettingsMemFile& mem, int id, int type) {
        AddFixed(mem, id, [&](std::vector<uint8_t>& p) {
            PutI32(p, 0, 0);
            PutText(p, 4, "Run");
            PutI32(p, 60, type);
            PutF64(p, 72, 30.0);
            PutF64(p, 80, 2.0);
        });
    };
    SettingsMemFile mem;
    // The count of one event applies to each form separately: 1031, 1054 and the first 1083 are
    // all written, and the second 1083 is not.
    test::AddViewInfo(mem, 0, 1);
    event(mem, 1031, 4);
    event(mem, 1054, 4);
    event(mem, 1083, 5);
    event(mem, 1083, 6);
    const auto lines = Export(mem);
    // The oldest two forms know no threshold of type 4.
    EXPECT_EQ(Block(lines, "KST_1031").size(), 1u + 5u + 1u + 1u + 6u + 3u);
    // Two lines more than the 17 of form 1031.
    EXPECT_EQ(Block(lines, "KST_1054").size(), 1u + 5u + 1u + 1u + 6u + 2u + 3u);
    // Only as many events as record 1004 names.
    EXPECT_EQ(Block(lines, "KST_1083", 1).size(), 0u);
    const auto current = Block(lines, "KST_1083");
    ASSERT_EQ(current.size(), 30u); // a heading-to-zone event has no threshold line
    EXPECT_EQ(current[6], "2.000000\t//Event EV1.1 angle tolerance");
    EXPECT_EQ(current[18], "0.0\t//Event EV1.1 Head direction zone - correction angle");
    // Early recordings call the same value a time window; the oldest have no such line.
    EXPECT_TRUE(Has(Export(mem, 0, {3, 0, 0, 2}), "2.000000\t//Event EV1.1 time window"));
    EXPECT_EQ(Block(Export(mem, 0, {2, 0, 0, 0}), "KST_1083").size(), 29u);
}

TEST(SettingsTextExport, CombinationAndInputEventBlocks)
{
    SettingsMemFile mem;
    // Offset 80 holds the bit number and offset 88 the pulse duration. The signal type stays 0 but
    // still gets its line.
    AddFixed(mem, 1035, [](std::vector<uint8_t>& p) {
        PutText(p, 4, "Both");
        PutI32(p, 80, 4);
        PutF32(p, 88, 0.5f);
    });
    AddFixed(mem, 1086, [](std::vector<uint8_t>& p) {
        PutText(p, 4, "Lever");
        PutI32(p, 60, 2);
    });
    const auto lines = Export(mem);
    const auto comb = Block(lines, "KST_1035");
    ASSERT_EQ(comb.size(), 13u);
    EXPECT_EQ(comb[10], "4\t//Comb EC1 bit number");
    EXPECT_EQ(comb[11], "0\t//Event EC1 signal type");
    EXPECT_EQ(comb[12], "0.500000\t//Event EC1 pulse duration");
    // The three colour numbers share one line, so the block has six lines and not eight.
    EXPECT_EQ(Block(lines, "KST_1086"),
              (std::vector<std::string>{"KST_1086\t//Input Event", "0\t//Input Event IE1 index",
                                        "Lever\t//Input Event IE1 name", "0\t0\t0\t//Input Event IE1 color",
                                        "0\t//Input Event IE1 animation", "2\t//Input Event IE1 bit number"}));
}

TEST(SettingsTextExport, CountsFromTheFileNeverRunPastTheRecordsItHolds)
{
    SettingsMemFile mem;
    // Claims two billion sequences and as many events; the arena record below does the same for
    // its shapes and zones.
    AddFixed(mem, 1004, [](std::vector<uint8_t>& p) {
        PutI32(p, 16, 2000000000);
        PutI32(p, 20, 2000000000);
    });
    AddFixed(mem, 1022, [](std::vector<uint8_t>& p) {
        PutI32(p, 64, 2000000000);
        PutI32(p, 68, 2000000000);
    });
    auto seq = SettingsRecord::MakeVariable(1030, 2);
    seq->Write(mem);
    // A thousand markers are announced without any marker record, so they must add no marker
    // lines.
    AddFixed(mem, 1088, [](std::vector<uint8_t>& p) { PutI32(p, 0, 1000); });
    const auto lines = Export(mem);
    // The tag, seven lines and one line for each of the two stored entries, whatever record 1004
    // says.
    EXPECT_EQ(Block(lines, "KST_1030").size(), 1u + 7u + 2u);
    // A loop that ran up to one of the claimed counts would go far beyond this limit.
    EXPECT_LT(lines.size(), 60u);
}

} // namespace
} // namespace kst
