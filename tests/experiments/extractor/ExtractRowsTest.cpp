// Header and rows of the per-frame data file and lines of the DVT file.
#include <gtest/gtest.h>

#include <algorithm>

#include "ExtractTestSupport.h"
#include "experiments/extractor/ExtractRows.h"

namespace kst {
namespace {

// Formats single frames through CsvRowWriter and DvtRowWriter, compares the text with exact
// strings, and checks the class that a recording's version falls into. A SideDataLayoutSource
// describes the per-frame data, Values builds the buffer from it, the test stores values by entry
// index, and a writer turns them into a line. The layout has to be built before values are set. A
// CSV writer's item list decides its header as well as the order of its row fields, so tests
// compare the field counts of the two. Units, version and settings records go in at construction,
// the number of decimals with the row.
constexpr std::array<int, 4> kCurrent{4, 0, 0, 0};

// In the headers below, sub shows up one higher (sub 1 gives EV1.2), while ordinal 0 goes with the
// event entry stored at index 0. Both are narrowed to 16 bits; source stays an int because a
// global combination passes -1.
ExtractDataItem Item(uint8_t kind, int sub = 0, int ordinal = 0, int source = 0)
{
    ExtractDataItem i;
    i.kind = kind;
    i.subIndex = static_cast<uint16_t>(sub);
    i.ordinal = static_cast<uint16_t>(ordinal);
    i.source = source;
    return i;
}

// Counts commas, so empty fields count too and an empty line still gives 1: "1,,5" has three
// fields.
int Fields(const std::string& line) { return 1 + static_cast<int>(std::count(line.begin(), line.end(), ',')); }

// Returns a buffer with its layout but no values. The tests also print such unset values and
// expect zeros.
DynValueBuffer Values(const SideDataLayoutSource& s)
{
    DynValueBuffer b;
    BuildSideDataLayout(b, s);
    return b;
}

// Reading an empty memory file gives a set without LED or marker flags, enough for items that are
// not tied to active objects.
SettingsRecordSet NoRecords()
{
    SettingsMemFile mem;
    return test::ReadSet(mem);
}

TEST(ExtractCsv, CalibratedInchesGiveTheHeaderAndRowsOfTheChosenItems)
{
    SideDataLayoutSource s;
    s.trackingMode = 1;
    s.eventTargets = {0, 2}; // a zone event, then the speed event (event index 1)
    DynValueBuffer v = Values(s);
    // Unit 1 is inches, where 0 would be cm, and one pixel is half a unit: 100 px prints as 50.00.
    ExtractUnits units{true, 1, 0.5};
    const SettingsRecordSet set = NoRecords();
    const CsvRowWriter w({Item(kItemTimestamp), Item(kItemCenterOfGravity), Item(kItemSpeedEvent, 1, 0)}, units,
                         kCurrent, set, true);
    EXPECT_EQ(w.Header(), "#,Timestamp,X_inches,Y_inches,EV1.2,EV1.2_Track_Length_inches,EV1.2_Speed_inches/s");

    v.SetTimestamp(12.5);
    v.SetObjectCoords({100.0f, 41.0f}, 0);
    v.SetSpeedEventEntry({1, 8.0f, 30.0f}, 0); // speed 8 px/s, track length 30 px
    std::string row;
    w.AppendRow(row, 0, v, 2);
    // The row puts the track length before the speed, the reverse of the stored entry: 30 * 0.5 =
    // 15.00, then 8 * 0.5 = 4.00.
    EXPECT_EQ(row, "1,12.500000,50.00,20.50,1,15.00,4.00");
    row.clear();
    // Frame index 41 prints as 42 because the first column counts from one. The last argument sets
    // the decimals of the values, but the time stamp keeps six.
    w.AppendRow(row, 41, v, 3);
    EXPECT_EQ(row, "42,12.500000,50.000,20.500,1,15.000,4.000");
    // The body not found is stored as 0, 0; a negative speed means "none" and keeps its value.
    v.SetObjectCoords({0.0f, 0.0f}, 0);
    v.SetSpeedEventEntry({0, -1.0f, 0.0f}, 0);
    row.clear();
    w.AppendRow(row, 1, v, 2);
    // Scaled like a real speed, -1 would have come out as -0.50.
    EXPECT_EQ(row, "2,12.500000,0.00,0.00,0,0.00,-1.00");
    EXPECT_EQ(Fields(row), Fields(w.Header()));
}

TEST(ExtractCsv, HeaderPiecesByKindAndUnit)
{
    // Sub indexes start at 0, so marker 2 heads its columns X3.1. The type 6 event adds no column
    // at all, and the global combination with source -1 is plain EC1, without a number after a
    // dot.
    const std::vector<ExtractDataItem> items = {
        Item(kItemFrameNumber),      Item(kItemLEDCoords, 0),         Item(kItemMarkerCoords, 2),
        Item(kItemMotionMeasure),    Item(kItemZoneEvent, 0),         Item(kItemSequenceEvent, 1),
        Item(kItemHeadingToZoneEvent, 2), Item(kItemHeadDirectionEvent, 3), Item(kItemAngleEvent, 4),
        Item(kItemType6Event, 5),    Item(kItemSourceCombination, 1), Item(kItemGlobalCombination, 0, 0, -1)};
    const SettingsRecordSet set = NoRecords();
    const CsvRowWriter pix(items, ExtractUnits{}, kCurrent, set, true);
    EXPECT_EQ(pix.Header(), "#,Frame_Number,X1.1_pix,Y1.1_pix,X3.1_pix,Y3.1_pix,MM,EV1.1,EV1.1_Track_Length_pix,"
                            "EV1.2,EV1.2_Track_Length_pix,EV1.3,EV1.3_Track_Length_pix,EV1.4,EV1.4_Track_Length_pix,"
                            "EV1.4_Angle,EV1.5,EV1.5_Track_Length_pix,EV1.5_Angle,EC1.2,EC1");
    const CsvRowWriter cm({Item(kItemCenterOfGravity), Item(kItemSpeedEvent, 0)}, ExtractUnits{true, 0, 1.0},
                          kCurrent, set, true);
    EXPECT_EQ(cm.Header(), "#,X_cm,Y_cm,EV1.1,EV1.1_Track_Length_cm,EV1.1_Speed_cm/s");
}

TEST(ExtractCsv, EveryRowHasTheHeadersFieldsEvenWhereAnItemHasNoValue)
{
    // Two LEDs active of three, and an angle event whose entry the recording does not hold.
    SettingsMemFile mem;
    test::AddObjects(mem, 1016, {1, 0, 1});
    const SettingsRecordSet set = test::ReadSet(mem);
    SideDataLayoutSource s;
    s.trackingMode = 2;
    s.ledsInUse = 2;
    s.eventTargets = {0};
    s.globalCombinations = 1;
    DynValueBuffer v = Values(s);
    v.SetObjectCoords({10.0f, 20.0f}, 0);
    v.SetObjectCoords({30.0f, 40.0f}, 1);
    v.SetZoneEventEntry({1, 5.0f, 0.0f}, 0);
    v.SetGlobalCombEntry({1, 0.0f, 0.0f}, 0);
    const CsvRowWriter w({Item(kItemLEDCoords, 2), Item(kItemLEDCoords, 1), Item(kItemAngleEvent, 0, 0),
                          Item(kItemZoneEvent, 0, 0), Item(kItemType6Event, 1), Item(kItemGlobalCombination, 0, 0, -1)},
                         ExtractUnits{}, kCurrent, set, true);
    std::string row;
    w.AppendRow(row, 0, v, 2);
    // LED item 1 reads stored entry 1 (30, 40); item 2 lies past the two stored entries and leaves
    // both its fields empty. The missing angle event leaves three empty fields, and the type 6
    // event none, as in the header. That makes 1 + 2 + 2 + 3 + 2 + 1 = 11 fields.
    EXPECT_EQ(row, "1,,,30.00,40.00,,,,1,5.00,1");
    EXPECT_EQ(Fields(row), Fields(w.Header()));
    EXPECT_EQ(Fields(row), w.ColumnCount());
}

TEST(ExtractCsv, StoredEventValuesConvertByTheRecordingsVersion)
{
    SideDataLayoutSource s;
    s.eventTargets = {0, 2, 3};
    DynValueBuffer v = Values(s);
    v.SetZoneEventEntry({1, 10.0f, 0.0f}, 0);
    v.SetSpeedEventEntry({1, 6.0f, 10.0f}, 0);
    v.SetAngleEventEntry({1, 45.0f, 10.0f}, 0);
    // The head direction event takes its values from the angle entry and prints state, track
    // length and angle.
    const std::vector<ExtractDataItem> items = {Item(kItemZoneEvent), Item(kItemSpeedEvent, 1),
                                                Item(kItemHeadDirectionEvent, 2)};
    struct Case {
        std::array<int, 4> version;
        bool calibrated;
        const char* row;
    };
    // With the factor 0.5 a length of 10 becomes 5.00 and a speed of 6 becomes 3.00, while the
    // angle stays 45.00. Without calibration nothing needs converting, so even the oldest version
    // prints its pixel values.
    const Case cases[] = {
        {{4, 0, 0, 0}, false, "1,1,10.00,1,10.00,6.00,1,10.00,45.00"},
        {{4, 0, 0, 0}, true, "1,1,5.00,1,5.00,3.00,1,5.00,45.00"},
        {{3, 0, 0, 4}, true, "1,1,5.00,1,5.00,3.00,1,5.00,45.00"},
        // Early files: lengths stay, speeds scale from the fourth number 2 on.
        {{3, 0, 0, 2}, true, "1,1,10.00,1,10.00,3.00,1,10.00,45.00"},
        {{3, 0, 0, 1}, true, "1,1,10.00,1,10.00,6.00,1,10.00,45.00"},
        // The oldest files cannot be converted: their event fields stay empty.
        {{2, 9, 0, 0}, true, "1,,,,,,,,"},
        {{2, 9, 0, 0}, false, "1,1,10.00,1,10.00,6.00,1,10.00,45.00"},
    };
    const SettingsRecordSet set = NoRecords();
    for (const Case& c : cases) {
        const CsvRowWriter w(items, ExtractUnits{c.calibrated, 0, 0.5}, c.version, set, true);
        std::string row;
        w.AppendRow(row, 0, v, 2);
        EXPECT_EQ(row, c.row) << c.version[0] << "." << c.version[3] << " calibrated " << c.calibrated;
    }
}

TEST(ExtractCsv, ValuesAreRoundedHalfAwayFromZeroBeforePrinting)
{
    SideDataLayoutSource s;
    s.trackingMode = 1;
    DynValueBuffer v = Values(s);
    v.SetObjectCoords({0.125f, 2.5f}, 0); // exact in binary: 0.125 rounds to 0.13, not to even
    const CsvRowWriter w({Item(kItemCenterOfGravity)}, ExtractUnits{}, kCurrent, NoRecords(), true);
    std::string row;
    w.AppendRow(row, 0, v, 2);
    // Printing the tie 0.125 directly with two decimals would usually give 0.12, so this string
    // shows that the rounding came first.
    EXPECT_EQ(row, "1,0.13,2.50");
}

TEST(ExtractDvt, PositionsBecomeTenBitValuesOfTheFrameWidth)
{
    // Maps the last column, 639, to 1023. The same factor serves y.
    const float f = 1023.0f / 639.0f; // a 640-pixel-wide frame
    SideDataLayoutSource body;
    body.trackingMode = 1;
    DynValueBuffer v = Values(body);
    v.SetTimestamp(0.04);
    const SettingsRecordSet set = NoRecords();
    const DvtRowWriter w(1, f, set);
    struct Case {
        float x, y;
        const char* line;
    };
    // 320 * 1023 / 639 is 512.3 and 240 * 1023 / 639 is 384.2. Fractions are cut off, not rounded,
    // which is why the right edge gives 1022.
    const Case cases[] = {{320.0f, 240.0f, "1,0.040000,512,384"},
                          {639.0f, 0.0f, "1,0.040000,1022,0"}, // 1022.99994 in single precision
                          {0.0f, 0.0f, "1,0.040000,0,0"}};
    for (const Case& c : cases) {
        v.SetObjectCoords({c.x, c.y}, 0);
        std::string line;
        w.AppendRow(line, 0, v);
        EXPECT_EQ(line, c.line) << c.x;
    }
    // The same writer takes a buffer of another layout: the motion measure becomes a fifth field
    // because this buffer has one. Time and position were not set here and print as zeros.
    body.motionMeasure = true;
    DynValueBuffer m = Values(body);
    m.SetMotionMeasure(77);
    std::string line;
    w.AppendRow(line, 999, m);
    EXPECT_EQ(line, "1000,0.000000,0,0,77");
}

TEST(ExtractDvt, ObjectModesWriteOnePairPerActiveObject)
{
    SettingsMemFile mem;
    test::AddObjects(mem, 1016, {1, 0, 1});
    test::AddObjects(mem, 1018, {1, 1, 1, 0});
    const SettingsRecordSet set = test::ReadSet(mem);
    SideDataLayoutSource s;
    s.trackingMode = 2;
    s.ledsInUse = 2;
    DynValueBuffer v = Values(s);
    v.SetObjectCoords({10.0f, 20.0f}, 0);
    v.SetObjectCoords({30.0f, 40.0f}, 1);
    std::string line;
    // The first argument is the tracking mode. Mode 2 takes the flags of record 1016, two active
    // LEDs, so two pairs follow, doubled by the factor.
    DvtRowWriter(2, 2.0f, set).AppendRow(line, 0, v);
    EXPECT_EQ(line, "1,0.000000,20,40,60,80");
    line.clear();
    DvtRowWriter(3, 1.0f, set).AppendRow(line, 0, v); // the third marker has no entry: 0, 0
    EXPECT_EQ(line, "1,0.000000,10,20,30,40,0,0");
    line.clear();
    // Mode 0 has no positions, so the line ends after the time stamp.
    DvtRowWriter(0, 1.0f, set).AppendRow(line, 0, v);
    EXPECT_EQ(line, "1,0.000000");
}

TEST(ExtractVersion, ClassesOfTheRecordingProgram)
{
    EXPECT_EQ(ClassifyVersion({4, 0, 0, 0}), ExtractVersionClass::Current);
    // With 3 as the first number the fourth one decides: 4 is Current, 3 is still Early.
    EXPECT_EQ(ClassifyVersion({3, 0, 0, 4}), ExtractVersionClass::Current);
    EXPECT_EQ(ClassifyVersion({3, 1, 0, 3}), ExtractVersionClass::Early);
    // A high fourth number does not count when the second is negative or, as in the next line, the
    // first is below 3.
    EXPECT_EQ(ClassifyVersion({3, -1, 0, 9}), ExtractVersionClass::Older);
    EXPECT_EQ(ClassifyVersion({2, 0, 0, 9}), ExtractVersionClass::Older);
}

} // namespace
} // namespace kst
