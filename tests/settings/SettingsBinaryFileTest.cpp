/*
 * Writes small binary settings files block by block, updates single blocks in them and reads them
 * back, comparing bytes, chunk index entries and result codes. Values put into a shared live
 * configuration are turned into structs by a test block writer, reach the file through
 * SettingsBinaryWriter, and come back through SettingsBinaryReader into a log of applied blocks.
 * The writer records what it writes in a SettingsChunkIndex, which the tests sort and bind once
 * the file is closed, before asking for an update. An update overwrites a struct in place, appends
 * a block, or reports why it did neither. The last two tests use the index without a writer.
 */
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"

#include <gtest/gtest.h>

#include <map>

#include "SettingsStandIns.h"
#include "support/FileSizeLimit.h"

namespace kst {
namespace {

using test::FakeSettingsEnvironment;
using test::FilePtr;

// The "live configuration" of the test: one int32 value per block and key, plus a point count for
// freehand shapes. Structs are built from it the way the family writers will build them.
struct LiveConfig {
    // Keyed by block id, then the a, b and c parts of the block key, with -1 for a part the block
    // does not use.
    std::map<std::tuple<uint16_t, int, int, int>, int32_t> value;
    // Decides the length of a 10028 struct, which is 36 bytes plus 8 per point: 60 bytes for 3
    // points, 76 for 5.
    int freehandPoints = 3;
    int sources = 1;
};

// Builds each struct from the live configuration at the moment of the call. It holds a reference,
// so a test changes a value first and then calls UpdateBlock, and the new value ends up in the
// file.
class TestBlockWriter : public BinaryBlockWriter {
public:
    explicit TestBlockWriter(LiveConfig& live) : live_(live) {}
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t a, int32_t b, int32_t c) override {
        const BinaryBlockInfo* info = FindBinaryBlock(id);
        ByteWriter w;
        // operator[] inserts a zero for a key that was not set, so blocks a test does not care
        // about carry the value 0.
        const int32_t v = live_.value[{id, a, b, c}];
        if (id == 10000) {
            w.I32(420);
            w.I32(live_.sources);
            w.I32(30);
            w.I32(1);
            w.I32(1);
            return w.Take();
        }
        // The key is stored twice and the point count sits at offset 32, after eight 4-byte
        // fields. The points follow as x, y float pairs, with the live value as y, so changing the
        // value alters the bytes but not the length.
        if (id == 10028) {
            w.I32(a);
            w.I32(b);
            w.I32(c);
            w.I32(0);
            w.F32(0.5f);
            w.I32(a);
            w.I32(b);
            w.I32(c);
            w.I32(live_.freehandPoints);
            for (int i = 0; i < live_.freehandPoints; ++i) {
                w.F32(static_cast<float>(i));
                w.F32(static_cast<float>(v));
            }
            return w.Take();
        }
        // Structs keyed by source alone keep the source at a place that depends on the block. For
        // 10011 with source 1, the 1 goes to bytes 24 to 27 and the value to bytes 0 to 3.
        if (info->key == BlockKey::A) {
            // the source at its offset, the value in the first other int32 slot
            std::vector<uint8_t> s(static_cast<size_t>(info->fixedSize), 0);
            ByteWriter f;
            f.I32(a);
            std::copy(f.bytes().begin(), f.bytes().end(), s.begin() + info->sourceOffset);
            ByteWriter g;
            g.I32(v);
            // Offset 4 is taken when the source already occupies offset 0; otherwise the value
            // would overwrite the key. RecordingBinaryReader makes the same choice to find the
            // value again.
            const size_t at = info->sourceOffset == 0 ? 4 : 0;
            std::copy(g.bytes().begin(), g.bytes().end(), s.begin() + static_cast<long>(at));
            return s;
        }
        if (info->key == BlockKey::AB) {
            w.I32(a);
            w.I32(b);
            w.I32(v);
        } else {
            // Written to both of the first two slots, so the reader finds the value whether it
            // looks at offset 0 or at offset 4.
            w.I32(v);
            w.I32(v);
        }
        // Pads to the table's size: a 200-byte 10083 gets 12 bytes of fields and 188 zeros. The
        // subtraction is unsigned, so the fields written above must not exceed fixedSize.
        w.Zeros(static_cast<size_t>(info->fixedSize) - w.bytes().size());
        return w.Take();
    }

private:
    LiveConfig& live_;
};

// One entry per Apply call, in the order the reader made the calls, which lets the tests check
// which blocks were applied and in what sequence.
struct AppliedBlock {
    uint16_t id;
    int32_t source;
    int32_t value;
};

class RecordingBinaryReader : public BinaryBlockReader {
public:
    explicit RecordingBinaryReader(std::vector<AppliedBlock>& log) : log_(log) {}
    void Apply(SettingsBinaryReader&, const BinaryBlock& block) override {
        // Mirrors the layouts of TestBlockWriter: offset 8 behind the a and b fields, otherwise
        // whichever of the first two slots does not hold the source. A change to one of the two
        // classes has to be made in the other.
        const int32_t value = block.info->key == BlockKey::AB ? block.View().I32(8) : block.View().I32(block.info->sourceOffset == 0 ? 4 : 0);
        log_.push_back({block.id, block.source, value});
    }

private:
    std::vector<AppliedBlock>& log_;
};

class SettingsBinaryFileTest : public ::testing::Test {
protected:
    // Registers one writer object and one reader object for all their ids. Blocks 10000 and 10028
    // get no block reader, so they do not show up in the applied log even when a file contains
    // them.
    SettingsBinaryFileTest() : writer(index), reader(env, readIndex) {
        auto w = std::make_shared<TestBlockWriter>(live);
        for (uint16_t id : {10000, 10001, 10004, 10009, 10011, 10028, 10037, 10039, 10083, 10095}) writer.RegisterBlockWriter(id, w);
        auto r = std::make_shared<RecordingBinaryReader>(applied);
        for (uint16_t id : {10004, 10009, 10011, 10037, 10039, 10083}) reader.RegisterBlockReader(id, r);
        path = tmp.File("overlay.vqst");
    }

    // header, 10000, 10037, 10039, then per source 10004, 10009, 10011, then two events of source 0.
    void WriteWholeFile(int sources = 1) {
        live.sources = sources;
        FilePtr f(std::fopen(path.c_str(), "wb"));
        index.Clear();
        // The ASSERT macros return from this helper only, not from the calling test, so after a
        // failure here the test body still runs on an incomplete file.
        for (uint16_t id : {10000, 10037, 10039}) ASSERT_TRUE(writer.WriteBlock(f.get(), id, -1));
        for (int s = 0; s < sources; ++s)
            for (uint16_t id : {10004, 10009, 10011}) ASSERT_TRUE(writer.WriteBlock(f.get(), id, s));
        ASSERT_TRUE(writer.WriteBlock(f.get(), 10083, 0, 0));
        ASSERT_TRUE(writer.WriteBlock(f.get(), 10083, 0, 1));
        // Closing flushes the buffered bytes, so BindFile sees the finished file and not a shorter
        // one.
        f.reset();
        index.Sort();
        index.SetComplete(true);
        ASSERT_TRUE(index.BindFile(path));
    }

    // Reads the header and block 10000 first, then the remaining blocks from where that left the
    // stream. The applied log is not cleared here, so a test that reads twice has to clear it in
    // between.
    void ReadFile() {
        FilePtr f(std::fopen(path.c_str(), "rb"));
        reader.Reset();
        int mode = 0;
        ASSERT_GE(reader.ReadCommonBlock(f.get(), mode), 0);
        reader.ReadAll(f.get());
    }

    test::TempFolder tmp;
    std::string path;
    LiveConfig live;
    // Declared before the writer and the reader because members are constructed in declaration
    // order and both take their index by reference.
    SettingsChunkIndex index;
    SettingsChunkIndex readIndex;
    SettingsBinaryWriter writer;
    FakeSettingsEnvironment env;
    SettingsBinaryReader reader;
    std::vector<AppliedBlock> applied;
};

TEST_F(SettingsBinaryFileTest, HeaderBlockHeadersAndIndexOfAWholeFile) {
    live.value[{10039, -1, -1, -1}] = 640;
    WriteWholeFile();
    const std::string bytes = test::ReadFileBytes(path);
    // 55 bytes are the 29-byte file header, the 6-byte block header and the 20-byte struct of
    // 10000.
    ASSERT_GE(bytes.size(), 55u);
    // The explicit length keeps the terminating zero byte in the comparison; built from the
    // literal alone, the string would end before it.
    EXPECT_EQ(std::string(bytes.data(), 29), std::string("Quessan Application Settings\0", 29));
    // The tag is followed by the block id as a little-endian uint16: 10000 is 0x2710, stored as 10
    // 27.
    EXPECT_EQ(bytes.substr(29, 6), std::string("KST_\x10\x27", 6));
    // 29 + (6 + 20) + (6 + 8) + (6 + 8) + (6 + 24) + (6 + 28) + (6 + 32) + 2 x (6 + 200)
    EXPECT_EQ(bytes.size(), 29u + 26 + 14 + 14 + 30 + 34 + 38 + 2 * 206);

    // Positions point at the struct, behind its 6-byte block header. The first is 29 + 6 = 35, the
    // next 35 + 20 + 6 = 61, and the second event is at 191 + 200 + 6 = 397.
    const struct {
        uint16_t id;
        int a, b;
        int64_t position;
    } expected[] = {{10000, -1, -1, 35}, {10037, -1, -1, 61}, {10039, -1, -1, 75}, {10004, 0, -1, 89},
                    {10009, 0, -1, 119}, {10011, 0, -1, 153}, {10083, 0, 0, 191}, {10083, 0, 1, 397}};
    for (const auto& e : expected) {
        const ChunkIndexEntry* found = index.Find(e.id, e.a, e.b, -1);
        ASSERT_NE(found, nullptr) << e.id;
        EXPECT_EQ(found->position, e.position) << e.id;
        EXPECT_EQ(bytes.substr(static_cast<size_t>(e.position) - 6, 4), "KST_");
    }
    EXPECT_EQ(index.Find(10083, 0, 2, -1), nullptr);
    EXPECT_EQ(index.Find(10039, 0, -1, -1), nullptr); // the key must match exactly

    // A scan of the file finds the same blocks at the same places with the same keys.
    SettingsChunkIndex scanned;
    ASSERT_TRUE(BuildChunkIndex(path, scanned));
    ASSERT_EQ(scanned.Entries().size(), index.Entries().size());
    // Entries are compared pairwise without sorting the scanned index here, so the scan has to
    // deliver them in the same order as Sort does.
    for (size_t i = 0; i < scanned.Entries().size(); ++i) {
        const auto& x = scanned.Entries()[i];
        const auto& y = index.Entries()[i];
        EXPECT_EQ(std::tie(x.id, x.a, x.b, x.c, x.position, x.size), std::tie(y.id, y.a, y.b, y.c, y.position, y.size));
    }
}

TEST_F(SettingsBinaryFileTest, SingleBlockUpdateRewritesOnlyThatStruct) {
    WriteWholeFile();
    const std::string before = test::ReadFileBytes(path);
    // The old value was 0, so all four bytes at offset 8 of the struct change.
    live.value[{10083, 0, 1, -1}] = 0x5a5a5a5a;
    ASSERT_EQ(writer.UpdateBlock(path, 10083, 0, 1, -1), BlockUpdate::Rewritten);
    const std::string after = test::ReadFileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    // The struct starts at 397 in a file of 597 bytes, so the differences must lie from 397 up to
    // 596.
    const int64_t pos = index.Find(10083, 0, 1, -1)->position;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) {
            EXPECT_GE(static_cast<int64_t>(i), pos);
            EXPECT_LT(static_cast<int64_t>(i), pos + 200);
        }
    // Without this check the loop above would also pass for an update that wrote nothing.
    EXPECT_NE(after, before);
    // A second update needs no rescan: the index was re-bound to the file it changed.
    EXPECT_TRUE(index.DescribesFile(path));
}

TEST_F(SettingsBinaryFileTest, UpdateOfAnUnindexedBlockAppendsAndIsAppliedLast) {
    WriteWholeFile();
    const size_t sizeBefore = test::ReadFileBytes(path).size();
    live.value[{10083, 0, 2, -1}] = 77;
    ASSERT_EQ(writer.UpdateBlock(path, 10083, 0, 2, -1), BlockUpdate::Appended);
    // One 6-byte header and a 200-byte struct: the file grows from 597 to 803 bytes and the new
    // struct starts at 603.
    EXPECT_EQ(test::ReadFileBytes(path).size(), sizeBefore + 206);
    ASSERT_NE(index.Find(10083, 0, 2, -1), nullptr);
    EXPECT_EQ(index.Find(10083, 0, 2, -1)->position, static_cast<int64_t>(sizeBefore + 6));
    // 10039 is already indexed, so a second 10037 for a new value is a rewrite; an appended block
    // of a record already in the file overrides it because the reader applies blocks in order.
    live.value[{10037, -1, -1, -1}] = 5;
    ASSERT_EQ(writer.UpdateBlock(path, 10037, -1, -1, -1), BlockUpdate::Rewritten);
    ReadFile();
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back().id, 10083);
    EXPECT_EQ(applied.back().value, 77);
    // Block 10000 is consumed by ReadCommonBlock and has no recording reader, so 10037 is the
    // first block in the log.
    EXPECT_EQ(applied[0].id, 10037);
    EXPECT_EQ(applied[0].value, 5);
}

TEST_F(SettingsBinaryFileTest, RewriteOnlyBlocksAreNeverAppended) {
    WriteWholeFile();
    const std::string before = test::ReadFileBytes(path);
    // The setting is not lost: the caller writes the whole file instead.
    EXPECT_EQ(writer.UpdateBlock(path, 10001, -1, -1, -1), BlockUpdate::NeedsWholeFile);
    // No reader knows 10070: it never goes into a file, whoever offers to write it.
    writer.RegisterBlockWriter(10070, std::make_shared<TestBlockWriter>(live));
    EXPECT_EQ(writer.UpdateBlock(path, 10070, -1, -1, -1), BlockUpdate::NotWritten);
    {
        FilePtr f(std::fopen(tmp.File("scratch.vqst").c_str(), "wb"));
        EXPECT_FALSE(writer.WriteBlock(f.get(), 10070, -1));
    }
    EXPECT_EQ(test::ReadFileBytes(path), before);
    // The block itself is a normal one, so the result comes from the missing file.
    EXPECT_EQ(writer.UpdateBlock(tmp.File("missing.vqst"), 10037, -1, -1, -1), BlockUpdate::NotWritten);
}

TEST_F(SettingsBinaryFileTest, NothingIsAppendedBehindABlockTheReaderStopsAt) {
    WriteWholeFile();
    {   // a block of a newer version at the end: readers stop there
        FilePtr f(std::fopen(path.c_str(), "ab"));
        // Just the header is written. The reader cannot know how long the struct of an unknown id
        // is, so whatever came after it would not be reached.
        settings_binary::WriteBlockHeader(f.get(), 10150);
    }
    live.value[{10083, 0, 2, -1}] = 77;
    const std::string before = test::ReadFileBytes(path);
    // Appending would seem to work, yet the setting would be lost on the next load, so the caller
    // is told to write the whole file.
    EXPECT_EQ(writer.UpdateBlock(path, 10083, 0, 2, -1), BlockUpdate::NeedsWholeFile);
    EXPECT_EQ(test::ReadFileBytes(path), before);
    // Blocks before it are still rewritten in place.
    live.value[{10083, 0, 1, -1}] = 6;
    EXPECT_EQ(writer.UpdateBlock(path, 10083, 0, 1, -1), BlockUpdate::Rewritten);
}

TEST_F(SettingsBinaryFileTest, FailedWritesAreReportedAndAnAppendIsTakenBack) {
    WriteWholeFile();
    const std::string before = test::ReadFileBytes(path);
    live.value[{10083, 0, 2, -1}] = 77;
    {   // no room for the appended block
        // The block needs 206 bytes but only 100 are left, so the write breaks off partway and the
        // started bytes have to be removed again.
        test::FileSizeLimit limit(before.size() + 100);
        EXPECT_EQ(writer.UpdateBlock(path, 10083, 0, 2, -1), BlockUpdate::WriteFailed);
    }
    EXPECT_EQ(test::ReadFileBytes(path), before);
    // The index must not keep an entry for the block that was taken back, or a later update would
    // write at a position beyond the end of the file.
    EXPECT_EQ(index.Find(10083, 0, 2, -1), nullptr);
    {   // a rewrite inside the file's length still fits
        // The limit equals the current length. The struct at 397 ends exactly at 597, so
        // overwriting it needs no extra room.
        test::FileSizeLimit limit(before.size());
        live.value[{10083, 0, 1, -1}] = 5;
        EXPECT_EQ(writer.UpdateBlock(path, 10083, 0, 1, -1), BlockUpdate::Rewritten);
    }
    EXPECT_EQ(test::ReadFileBytes(path).size(), before.size());
}

TEST_F(SettingsBinaryFileTest, MpegQualityRewritesAnOlder10001WhenNo10095IsIndexed) {
    {
        FilePtr f(std::fopen(path.c_str(), "wb"));
        index.Clear();
        writer.WriteBlock(f.get(), 10000, -1);
        writer.WriteBlock(f.get(), 10001, -1);
    }
    index.Sort();
    index.BindFile(path);
    const size_t size = test::ReadFileBytes(path).size();
    // Writers for both 10001 and 10095 are registered, so it is the content of the file that
    // decides which one is used. The unchanged size below shows that no 10095 was appended.
    EXPECT_EQ(writer.UpdateMpegQualityBlock(path), BlockUpdate::Rewritten);
    EXPECT_EQ(test::ReadFileBytes(path).size(), size);
}

TEST_F(SettingsBinaryFileTest, StaleIndexIsDetectedAndTheRightFileIsWritten) {
    // The index describes a one-source file; another program then rewrites it with two sources,
    // which moves every block of the events.
    WriteWholeFile(1);
    const int64_t oldPosition = index.Find(10083, 0, 1, -1)->position;
    {
        // A separate index and writer leave the fixture's index unaware of the change, as if
        // another process had written the file.
        SettingsChunkIndex other;
        SettingsBinaryWriter otherWriter(other);
        otherWriter.RegisterBlockWriter(10000, std::make_shared<TestBlockWriter>(live));
        live.sources = 2;
        FilePtr f(std::fopen(path.c_str(), "wb"));
        otherWriter.WriteBlock(f.get(), 10000, -1);
        for (uint16_t id : {10037, 10039}) {
            settings_binary::WriteBlockHeader(f.get(), id);
            std::vector<uint8_t> eight(8, 0);
            std::fwrite(eight.data(), 1, 8, f.get());
        }
        // Written by hand because otherWriter knows only 10000. The struct is 4 + 4 + 192 = 200
        // bytes with source 0 and event 1, and it now starts at 89 where the old index says 397.
        settings_binary::WriteBlockHeader(f.get(), 10083);
        ByteWriter e;
        e.I32(0);
        e.I32(1);
        e.Zeros(192);
        std::fwrite(e.bytes().data(), 1, e.bytes().size(), f.get());
    }
    const std::string before = test::ReadFileBytes(path);
    live.value[{10083, 0, 1, -1}] = 1234;
    EXPECT_FALSE(index.DescribesFile(path));
    ASSERT_EQ(writer.UpdateBlock(path, 10083, 0, 1, -1), BlockUpdate::Rewritten);
    const std::string after = test::ReadFileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    // The update had to rescan first: writing at 397 would have gone past the end of this 289-byte
    // file.
    const int64_t newPosition = index.Find(10083, 0, 1, -1)->position;
    EXPECT_NE(newPosition, oldPosition);
    EXPECT_EQ(ByteView(std::span(reinterpret_cast<const uint8_t*>(after.data()), after.size())).I32(static_cast<size_t>(newPosition) + 8), 1234);

    // An index of another file is never used for this one.
    const std::string second = tmp.File("second.vqst");
    test::WriteFileBytes(second, after);
    // The contents are identical to the first file, so the path alone has to tell the index that
    // it describes another file.
    ASSERT_EQ(writer.UpdateBlock(second, 10083, 0, 1, -1), BlockUpdate::Rewritten);
    EXPECT_EQ(index.BoundPath(), second);
}

TEST_F(SettingsBinaryFileTest, BlockHeaderIsVerifiedEvenWhenSizeAndTimeMatch) {
    // Another program moves the blocks but leaves size and modification time as they were: the six
    // bytes before the indexed position no longer are the block's header, so the file is rescanned.
    WriteWholeFile();
    std::string bytes = test::ReadFileBytes(path);
    const auto mtime = std::filesystem::last_write_time(path);
    const int64_t pos37 = index.Find(10037, -1, -1, -1)->position;
    const int64_t pos39 = index.Find(10039, -1, -1, -1)->position;
    ASSERT_EQ(pos39 - pos37, 14);
    // swap the two 14-byte blocks 10037 and 10039
    const std::string a = bytes.substr(static_cast<size_t>(pos37 - 6), 14);
    const std::string b = bytes.substr(static_cast<size_t>(pos39 - 6), 14);
    bytes.replace(static_cast<size_t>(pos37 - 6), 14, b);
    bytes.replace(static_cast<size_t>(pos39 - 6), 14, a);
    test::WriteFileBytes(path, bytes);
    // Writing the file changed its time. Putting the old one back makes DescribesFile return true,
    // which leaves the comparison of the block header as the check that can notice the swap.
    std::filesystem::last_write_time(path, mtime);
    ASSERT_TRUE(index.DescribesFile(path));
    live.value[{10037, -1, -1, -1}] = 4321;
    ASSERT_EQ(writer.UpdateBlock(path, 10037, -1, -1, -1), BlockUpdate::Rewritten);
    const std::string after = test::ReadFileBytes(path);
    EXPECT_EQ(after.substr(static_cast<size_t>(pos37 - 6), 6), std::string("KST_\x37\x27", 6)); // 10039 untouched
    // After the swap 10037 has its struct at 75, where 10039 used to be, and its second int32 is
    // at 79.
    EXPECT_EQ(ByteView(std::span(reinterpret_cast<const uint8_t*>(after.data()), after.size())).I32(static_cast<size_t>(pos39) + 4), 4321);
}

TEST_F(SettingsBinaryFileTest, BlockOfAnotherSizeNeedsTheWholeFile) {
    FilePtr f(std::fopen(path.c_str(), "wb"));
    index.Clear();
    writer.WriteBlock(f.get(), 10000, -1);
    writer.WriteBlock(f.get(), 10028, 0, -1, 0);
    writer.WriteBlock(f.get(), 10037, -1);
    f.reset();
    index.Sort();
    index.BindFile(path);
    const std::string before = test::ReadFileBytes(path);
    // Two more points make the struct 76 bytes instead of 60. Writing it in place would run over
    // the header of the following 10037, so the file must stay as it is.
    live.freehandPoints = 5;
    EXPECT_EQ(writer.UpdateBlock(path, 10028, 0, -1, 0), BlockUpdate::NeedsWholeFile);
    EXPECT_EQ(test::ReadFileBytes(path), before);
    live.freehandPoints = 3;
    live.value[{10028, 0, -1, 0}] = 9;
    EXPECT_EQ(writer.UpdateBlock(path, 10028, 0, -1, 0), BlockUpdate::Rewritten);
}

TEST_F(SettingsBinaryFileTest, HeaderAcceptance) {
    WriteWholeFile();
    const std::string good = test::ReadFileBytes(path);
    // Replaces the first int32 of 10000, which follows the 29-byte header and the 6-byte block
    // header. The cases 30 and 29 sit on both sides of the lowest accepted version.
    auto withVersion = [&](int32_t v) {
        std::string s = good;
        ByteWriter w;
        w.I32(v);
        s.replace(35, 4, std::string(w.bytes().begin(), w.bytes().end()));
        return s;
    };
    std::string older = good;
    // The replacement has the same seven letters' length, so the positions of everything behind it
    // stay the same.
    older.replace(0, 7, "Ombrial");
    std::string wrongCase = good;
    wrongCase.replace(0, 7, "quessan");
    std::string firstNot10000 = good;
    // Byte 33 is the low byte of the first block id, behind 29 header bytes and the 4-byte tag.
    // 0x11 turns 10000 into 10001.
    firstNot10000[33] = 0x11;
    // The two shortened files separate the results: 20 bytes end inside the header text, while 31
    // bytes hold the full header but only part of the first block tag.
    const struct {
        std::string bytes;
        BinaryHeaderCheck result;
    } cases[] = {
        {good, BinaryHeaderCheck::Accepted},
        {older, BinaryHeaderCheck::Accepted},
        {withVersion(30), BinaryHeaderCheck::Accepted},
        {withVersion(29), BinaryHeaderCheck::UnsupportedVersion},
        {firstNot10000, BinaryHeaderCheck::UnsupportedVersion},
        {wrongCase, BinaryHeaderCheck::UnsupportedHeader},
        {good.substr(0, 20), BinaryHeaderCheck::UnsupportedHeader},
        {good.substr(0, 31), BinaryHeaderCheck::UnsupportedVersion},
    };
    // The temporary stream lives until the end of the full expression, which covers the call that
    // reads from it.
    for (const auto& c : cases) EXPECT_EQ(CheckBinarySettingsHeader(test::MemoryStream(c.bytes).get()), c.result);
}

TEST_F(SettingsBinaryFileTest, ReaderRoutesSourcesAndStopsAtUnknownBlocks) {
    env.activeSources = 3;
    live.value[{10009, 5, -1, -1}] = 55;
    live.value[{10011, 1, -1, -1}] = 11;
    {
        FilePtr f(std::fopen(path.c_str(), "wb"));
        index.Clear();
        writer.WriteBlock(f.get(), 10000, -1);
        writer.WriteBlock(f.get(), 10009, 5); // a source that is not active
        writer.WriteBlock(f.get(), 10011, 1); // source index at offset 24
        settings_binary::WriteBlockHeader(f.get(), 10070); // known to no reader
        writer.WriteBlock(f.get(), 10037, -1);
    }
    ReadFile();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].id, 10011);
    EXPECT_EQ(applied[0].source, 1);
    EXPECT_EQ(applied[0].value, 11);
    EXPECT_NE(readIndex.Find(10009, 5, -1, -1), nullptr); // read and indexed, not applied
    EXPECT_EQ(readIndex.Find(10037, -1, -1, -1), nullptr); // after the unknown block: not read
    EXPECT_EQ(reader.LastStatus(), BlockReadStatus::Unknown);

    // A block whose tag is not "KST_" stops the reading the same way.
    std::string bytes = test::ReadFileBytes(path);
    // 10011 is 0x271b, hence the bytes 1b 27 after the tag.
    const size_t tag11 = bytes.find(std::string("KST_\x1b\x27", 6));
    ASSERT_NE(tag11, std::string::npos);
    bytes[tag11] = 'X';
    test::WriteFileBytes(path, bytes);
    // ReadFile adds to the log, so the entry of the first pass has to go before the second one is
    // judged.
    applied.clear();
    ReadFile();
    // The reading now ends at the damaged 10011, and the 10009 before it belongs to source 5,
    // which is outside the three active ones, so nothing is left to apply.
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(reader.LastStatus(), BlockReadStatus::Unknown);
}

TEST_F(SettingsBinaryFileTest, CountsBeyondTheFileAreRejected) {
    // A freehand shape whose point count claims far more than the file holds, or is negative.
    for (int32_t count : {0x7fffffff, -1, 1000}) {
        live.freehandPoints = 2;
        {
            FilePtr f(std::fopen(path.c_str(), "wb"));
            index.Clear();
            writer.WriteBlock(f.get(), 10000, -1);
            writer.WriteBlock(f.get(), 10028, 0, -1, 0);
        }
        std::string bytes = test::ReadFileBytes(path);
        ByteWriter w;
        w.I32(count);
        // The count lies 32 bytes into the 10028 struct, behind the 55 bytes up to the end of
        // 10000 and the 6-byte block header.
        bytes.replace(55 + 6 + 32, 4, std::string(w.bytes().begin(), w.bytes().end()));
        test::WriteFileBytes(path, bytes);
        ReadFile();
        EXPECT_EQ(reader.LastStatus(), BlockReadStatus::Damaged) << count;
        SettingsChunkIndex scanned;
        EXPECT_TRUE(BuildChunkIndex(path, scanned));
        // A scan still succeeds on such a file, but it ends before the damaged block and keeps
        // just 10000.
        EXPECT_EQ(scanned.Entries().size(), 1u);
    }
}

TEST(SettingsChunkIndex, FindGivesTheFirstOfEqualKeysInSortedOrder) {
    SettingsChunkIndex index;
    // The fields are id, a, b, c, position and size. The equal keys are added with rising
    // positions, so the expected 500 is first both by position and by insertion.
    index.Add({10083, 0, 1, -1, 500, 200});
    index.Add({10004, 0, -1, -1, 100, 24});
    index.Add({10083, 0, 1, -1, 900, 200});
    index.Add({10083, -1, 1, -1, 50, 200});
    index.Sort();
    ASSERT_NE(index.Find(10083, 0, 1, -1), nullptr);
    EXPECT_EQ(index.Find(10083, 0, 1, -1)->position, 500);
    // A key part of -1 is matched as an ordinary value and not as a wildcard, so this entry is
    // distinct from the one with a = 0.
    EXPECT_EQ(index.Find(10083, -1, 1, -1)->position, 50);
    EXPECT_EQ(index.Find(10004, 0, -1, -1)->position, 100);
    EXPECT_EQ(index.Find(10004, 1, -1, -1), nullptr);
}

} // namespace
} // namespace kst

namespace kst {
namespace {

// Stands for the events currently set up: it reports four of them with three zones and records the
// calls made on it, whatever source is passed.
class FakeEventZones : public OverlayEventZoneTarget {
public:
    std::vector<int> targets{6, 0, 6, 6};
    std::vector<std::pair<int, int>> set;
    std::vector<bool> loading;
    int GetEventCount(int) const override { return static_cast<int>(targets.size()); }
    int GetEventTarget(int, int i) const override { return targets.at(static_cast<size_t>(i)); }
    int GetZoneCount(int) const override { return 3; }
    void SetEventZone(int, int i, int zone) override { set.emplace_back(i, zone); }
    void SetLoadingSettings(bool on) override { loading.push_back(on); }
};

TEST(SettingsChunkIndex, RestoresOnlyPhotometryEventZonesFromTheOverlay) {
    test::TempFolder tmp;
    const std::string path = tmp.File("overlay.vqst");
    ByteWriter w;
    std::string header(settings_binary::kHeaderText);
    header.resize(settings_binary::kHeaderSize, '\0');
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(header.data()), header.size()));
    auto block = [&](uint16_t id) {
        w.Bytes(std::span(reinterpret_cast<const uint8_t*>("KST_"), 4));
        w.U16(id);
    };
    block(10000);
    for (int v : {420, 1, 30, 1, 1}) w.I32(v);
    // event: source 1, index, target, zone
    for (auto [index, target, zone] : {std::tuple{0, 6, 2}, {1, 0, 1}, {2, 6, 99}}) {
        block(10083);
        w.I32(1);
        w.I32(index);
        // Puts the target at offset 80 and the zone at 84; the zeros after them fill the struct up
        // to 200 bytes.
        w.Zeros(72);
        w.I32(target);
        w.I32(zone);
        w.Zeros(200 - 88);
    }
    test::WriteFileBytes(path, std::string(w.bytes().begin(), w.bytes().end()));
    SettingsChunkIndex index; // not bound: the file is scanned first
    FakeEventZones events;
    EXPECT_EQ(index.RestoreOverlayEventZones(path, 1, events), 1);
    EXPECT_EQ(events.set, (std::vector<std::pair<int, int>>{{0, 2}}));
    // The loading flag is raised once and lowered again at the end, even though some events were
    // skipped.
    EXPECT_EQ(events.loading, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace kst
