/*
 * Checks how settings records are sized, stored, read back and looked up. Most tests build records
 * with known fill bytes, write them one after another to a SettingsMemFile and read the resulting
 * bytes into a SettingsRecordSet through ReadBlob. The lookup test skips the storage and adds its
 * records directly, because there only their order counts. The damage test appends broken data to
 * a good record and expects reading to stop there with the good record kept.
 */
#include "settings/SettingsRecordSet.h"

#include <gtest/gtest.h>

#include "settings/SettingsBytes.h"

namespace kst {
namespace {

// The id must be one of fixed size, because MakeFixed returns null for others and the result is
// used at once.
std::unique_ptr<SettingsRecord> Fixed(int id, uint8_t fill) {
    auto r = SettingsRecord::MakeFixed(id);
    for (auto& b : r->Payload()) b = fill;
    return r;
}

// Gives each part its own value, fill plus its index, so bytes that land in the wrong part show up
// on reading back. The id must be of variable size and the count not negative.
std::unique_ptr<SettingsRecord> Variable(int id, int n, uint8_t fill) {
    auto r = SettingsRecord::MakeVariable(id, n);
    for (size_t i = 0; i < r->PartCount(); ++i)
        for (auto& b : r->Part(i)) b = static_cast<uint8_t>(fill + i);
    return r;
}

// Passes on only the records. The result of ReadAll is not looked at, so callers judge a read by
// what the set holds.
SettingsRecordSet ReadBlob(const std::vector<uint8_t>& blob) {
    SettingsMemFile file(blob);
    SettingsRecordSet set;
    set.ReadAll(file);
    return set;
}

TEST(SettingsRecordSet, StoredSizesOfFixedAndVariableRecords) {
    // The sizes are written as sums to show the layout. A fixed record is a 4-byte id and its
    // payload, so 1000 takes 4 + 24 = 28. A variable record has an id, a count and its parts, so
    // 1020 with count 3 takes 4 + 4 + 3 = 11. Some parts do not depend on the count: 1030 with
    // count 0 still takes 70 bytes.
    struct Case {
        int id;
        int count; // -1 fixed
        size_t bytes;
    } cases[] = {
        {1000, -1, 28}, {1008, -1, 520}, {1013, -1, 4}, {1100, -1, 48},  {1016, 3, 8 + 3 + 45},
        {1018, 12, 8 + 12 + 36 + 12 + 4 * 36}, {1020, 3, 11}, {1030, 0, 4 + 4 + 62}, {1058, 0, 4 + 4 + 4 + 8},
        {1036, 2, 8 + 16 + 2}, {1065, 12, 8 + 24 + 60}, {1089, 12, 8 + 96},
    };
    for (const Case& c : cases) {
        auto r = c.count < 0 ? SettingsRecord::MakeFixed(c.id) : SettingsRecord::MakeVariable(c.id, c.count);
        ASSERT_NE(r, nullptr) << c.id;
        EXPECT_EQ(r->StoredBytes(), c.bytes) << c.id;
        SettingsMemFile f;
        r->Write(f);
        // The announced size and the bytes really written must agree.
        EXPECT_EQ(f.Length(), c.bytes) << c.id;
    }
    // A factory returns null for an id of the other kind, an id past 1100 or a negative count.
    EXPECT_EQ(SettingsRecord::MakeFixed(1016), nullptr);
    EXPECT_EQ(SettingsRecord::MakeVariable(1000, 1), nullptr);
    EXPECT_EQ(SettingsRecord::MakeFixed(1101), nullptr);
    EXPECT_EQ(SettingsRecord::MakeVariable(1020, -1), nullptr);
    int variable = 0;
    // Covers all 101 ids. An id that changes kind alters the total of 17 and so the stored format.
    for (int id = 1000; id <= 1100; ++id) variable += SettingsRecordSet::IsFixedSize(id) ? 0 : 1;
    EXPECT_EQ(variable, 17);
}

TEST(SettingsRecordSet, OddLengthBlobGetsOnePadByteAndReadsBackExactly) {
    SettingsMemFile file;
    Fixed(1000, 0x11)->Write(file);
    Variable(1020, 3, 0x22)->Write(file); // 11 bytes: the blob becomes odd
    // 28 + 11 = 39 bytes, which MakeSettingsBlob rounds up to 40.
    ASSERT_EQ(file.Length(), 39u);
    const std::vector<uint8_t> blob = MakeSettingsBlob(file);
    ASSERT_EQ(blob.size(), 40u);
    EXPECT_EQ(blob.back(), 0);
    const SettingsRecordSet set = ReadBlob(blob);
    // The pad byte must not be taken for the start of a third record.
    ASSERT_EQ(set.InFileOrder().size(), 2u);
    EXPECT_EQ(set.GetCount(1000), 1);
    EXPECT_EQ(set.GetCount(1020), 1);
    EXPECT_EQ(set.GetRecord(1020, 0)->Part(0), std::vector<uint8_t>(3, 0x22));
    EXPECT_EQ(set.GetRecord(1000, 0)->Payload(), std::vector<uint8_t>(24, 0x11));
    // The second argument is a zero-based occurrence, so 1 asks for a second record of that id.
    EXPECT_EQ(set.GetRecord(1000, 1), nullptr);
}

TEST(SettingsRecordSet, RecordsAfterAnOddLengthRecordAreAllRead) {
    SettingsMemFile file;
    Variable(1020, 3, 0x30)->Write(file);
    // Starts at offset 11. Padding belongs only at the end of the blob, so a reader that aligned
    // each record would lose its place here.
    Variable(1021, 3, 0x40)->Write(file);
    Fixed(1013, 0)->Write(file);
    Variable(1016, 3, 0x50)->Write(file);
    const SettingsRecordSet set = ReadBlob(MakeSettingsBlob(file));
    ASSERT_EQ(set.InFileOrder().size(), 4u);
    EXPECT_EQ(set.GetRecord(1021, 0)->Part(0), std::vector<uint8_t>(3, 0x40));
    EXPECT_EQ(set.GetCount(1013), 1);
    const SettingsRecord* leds = set.GetRecord(1016, 0);
    ASSERT_NE(leds, nullptr);
    EXPECT_EQ(leds->Count(), 3);
    // 0x50 + 5 gives 0x55. Finding it in part 5 shows that the lengths of the parts before it were
    // right too.
    EXPECT_EQ(leds->Part(5), std::vector<uint8_t>(9, 0x55));
}

TEST(SettingsRecordSet, LookupsByIdAndFileOrder) {
    SettingsRecordSet set;
    // arena, zone A with a circle, zone B with a freehand shape and its points, zone C
    for (int id : {1004, 1022, 1076, 1025, 1077, 1028, 1029, 1076}) {
        auto r = SettingsRecord::IsFixedSize(id) ? Fixed(id, static_cast<uint8_t>(id)) : Variable(id, 2, 0);
        ASSERT_TRUE(set.AddRecord(std::move(r)));
    }
    EXPECT_FALSE(set.AddRecord(nullptr));
    EXPECT_EQ(set.GetCount(1076), 2);
    EXPECT_EQ(set.GetCount(999), 0);
    EXPECT_EQ(set.GetCount(1101), 0);
    EXPECT_EQ(set.GetRecord(1101, 0), nullptr);
    EXPECT_EQ(set.GetRecord(1076, -1), nullptr);
    const SettingsRecord* zoneA = set.GetRecord(1076, 0);
    // Offset 0 is the record itself. It sits at position 2 of 8, so offset 4 reaches position 6
    // and offset 6 falls one past the end.
    EXPECT_EQ(set.GetRecordAfter(zoneA, 0), zoneA);
    EXPECT_EQ(set.GetRecordAfter(zoneA, 1)->Id(), 1025);
    EXPECT_EQ(set.GetRecordAfter(zoneA, 4)->Id(), 1029);
    EXPECT_EQ(set.GetRecordAfter(zoneA, 6), nullptr);
    EXPECT_EQ(set.GetRecordAfter(nullptr, 0), nullptr);
    // The i-th zone of either kind, counted after the arena record.
    EXPECT_EQ(set.FindNth(1022, 0, 1076, 1077, 1), zoneA);
    // The first two arguments name the starting record by id and zero-based occurrence; the last
    // counts matches of either id from one. The matches after 1022 are 1076, 1077 and 1076, so a
    // fourth gives null.
    EXPECT_EQ(set.FindNth(1022, 0, 1076, 1077, 2)->Id(), 1077);
    EXPECT_EQ(set.FindNth(1022, 0, 1076, 1077, 3), set.GetRecord(1076, 1));
    EXPECT_EQ(set.FindNth(1022, 0, 1076, 1077, 4), nullptr);
    // The starting record is not counted, even though its own id is one of those sought.
    EXPECT_EQ(set.FindNth(1076, 1, 1076, 1077, 1)->Id(), 1077); // past the first zone A
    EXPECT_EQ(set.FindNth(1030, 1, 1076, 1077, 1), nullptr);    // no 1030 at all
    EXPECT_EQ(SettingsRecordSet().FindNth(1022, 0, 1076, 1077, 1), nullptr);
}

TEST(SettingsRecordSet, DamagedBlobsKeepTheRecordsBeforeTheDamage) {
    auto blobOf = [](auto build) {
        SettingsMemFile f;
        build(f);
        // Takes the raw bytes without MakeSettingsBlob, so the damaged words follow the good
        // record directly.
        return f.Bytes();
    };
    auto append = [](std::vector<uint8_t> a, std::initializer_list<int32_t> words) {
        ByteWriter w;
        for (int32_t v : words) w.I32(v);
        a.insert(a.end(), w.bytes().begin(), w.bytes().end());
        return a;
    };
    const std::vector<uint8_t> good = blobOf([](SettingsMemFile& f) { Fixed(1037, 1)->Write(f); });
    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
        // Records expected to survive: 1 is the intact 1037 alone. In the fixed record cut short,
        // 1000 needs 28 bytes and finds 12, so it must be dropped whole.
        size_t records;
    } cases[] = {
        {"id outside the numbering", append(good, {999, 0, 0}), 1},
        {"count beyond the blob", append(good, {1020, 0x7fffffff}), 1},
        {"negative count", append(good, {1029, -2}), 1},
        {"fixed record cut short", append(good, {1000, 1, 2}), 1},
        {"variable record cut short", append(good, {1069, 4, 1, 2}), 1},
        {"only a pad", {0, 0}, 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadBlob(c.blob).InFileOrder().size(), c.records) << c.name;
}

} // namespace
} // namespace kst
